// TarvenPublish: the publisher's command for program updates. See usage() and Publisher.h.
#include "publish/Publisher.h"

#include "shell/Globals.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

using namespace tarven;

// The text is passed as an argument, not as the format, so a percent sign in a path prints as it
// stands. It is converted to the local 8-bit encoding for the console.
void say(FILE* to, const QString& text) { std::fprintf(to, "%s\n", text.toLocal8Bit().constData()); }

// Exit code 2 means the command line was not understood, against 1 for a command that failed. Both
// kinds of message go to stderr, so stdout carries only results.
int usage() {
    say(stderr,
        QStringLiteral(
            "Usage:\n"
            "  TarvenPublish keygen KEYFILE\n"
            "      makes a signing key pair, writes its secret key to KEYFILE (a new file, readable by\n"
            "      you alone) and prints the line for the [Update] section of TarvenInstall.ini\n"
            "  TarvenPublish publickey KEYFILE\n"
            "      prints that line again for the key in KEYFILE\n"
            "  TarvenPublish sign KEYFILE PROGRAM VERSION SUBVER\n"
            "      signs PROGRAM as release VERSION - SUBVER, writing PROGRAM.sig beside it\n"
            "  TarvenPublish zip KEYFILE PROGRAM VERSION SUBVER FOLDER\n"
            "      signs PROGRAM likewise and writes the update zip into FOLDER, named as the update\n"
            "      server serves it, with the program file and its signature at its top"));
    return 2;
}

int fail(const QString& error) {
    say(stderr, QStringLiteral("TarvenPublish: ") + error);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, which matches no command and
    // ends in usage().
    const QString command = args.value(0);
    // The product name is not an argument: the signed release and the names in the zip take it
    // from the program's own globals.
    const QString system = Globals().systemName;

    // Each command needs its exact number of arguments, the command word included. "keygen"
    // without a file has size 1, matches nothing below and falls through to usage().
    if (command == QLatin1String("keygen") && args.size() == 2) {
        QByteArray publicKey;
        const publish::Outcome out = publish::makeKey(args[1], &publicKey);
        if (!out.ok()) return fail(out.error);
        say(stdout, publish::installLine(publicKey));
        return 0;
    }
    if (command == QLatin1String("publickey") && args.size() == 2) {
        QString error;
        // The public key is taken from the secret key file, so the line can be printed again at
        // any time without making a new pair.
        const std::optional<QByteArray> secretKey = publish::readSecretKey(args[1], &error);
        if (!secretKey) return fail(error);
        say(stdout, publish::installLine(publish::publicKeyOf(*secretKey)));
        return 0;
    }
    if (command == QLatin1String("sign") && args.size() == 5) {
        // The braces fill a Release in the order product, version, sub-version.
        const publish::Outcome out = publish::signProgram(args[1], args[2], {system, args[3], args[4]});
        if (!out.ok()) return fail(out.error);
        say(stdout, signature::signatureFileOf(args[2]));
        return 0;
    }
    if (command == QLatin1String("zip") && args.size() == 6) {
        QString zipFile;
        const publish::Outcome out =
            publish::makeUpdateZip(args[1], args[2], {system, args[3], args[4]}, args[5], &zipFile);
        if (!out.ok()) return fail(out.error);
        say(stdout, zipFile);
        return 0;
    }
    return usage();
}
