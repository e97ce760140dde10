#pragma once
// The online update's test bench: a real loopback web server (Python's http.server serving a
// temporary folder), a program folder with the running program and the updater start-up wrote,
// the installation settings with a key pair made in the test, builders for the information page
// and the update zip, and the real updater program.

#include "common/TestSupport.h"
#include "platform/LoopbackPeers.h"
#include "platform/Os.h"
#include "platform/Prompts.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"
#include "setup/OnlineUpdate.h"
#include "shell/Globals.h"
#include "shell/InstallSettings.h"
#include "shell/Startup.h"
#include "shell/SupportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace tarven::test {

const QString crlf = QStringLiteral("\r\n");
const QString kNotVerified = QStringLiteral(
    "The downloaded update could not be verified as coming from the publisher and has not been "
    "installed.");
const QByteArray kNewProgram = "#!/bin/sh\nexit 0\n# the program at 1.01D\n";

inline QByteArray page(const QString& product, const QString& version, const QString& subVer) {
    return QStringLiteral("<html>\r\nPRODUCT: %1\r\nVERSION: %2\r\nSUBVER : %3\r\n</html>\r\n")
        .arg(product, version, subVer)
        .toUtf8();
}

// An archive holding `entries` (name, bytes) under exactly the names given, folder parts and
// all (the writer of the program's own stores bare names only).
inline bool writeRawZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    std::vector<QByteArray> keep;  // the buffers must live until the archive is closed
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* src =
            zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src || zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

class OnlineUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.valid() && web.valid());
        ASSERT_TRUE(QDir(web.path()).mkdir("shdata"));
        ASSERT_TRUE(server.start(web.path())) << "http.server did not start";

        const QString sep = QDir::separator();
        const QString prog = root.path() + "prog" + sep;
        ASSERT_TRUE(QDir().mkpath(prog));
        setStartupGlobals(g, prog + programFileName("Tarven"), QProcessEnvironment());
        g.tempDir = root.path() + "temp" + sep;
        g.incoming = root.path() + "incoming" + sep;
        g.docLocation = root.path() + "work" + sep;
        g.updateFolder = root.path() + "updates" + sep;
        ASSERT_TRUE(QDir().mkpath(g.tempDir));

        keys = signature::generateKeyPair();
        writeInstallSettings(keys.publicKey, server.baseUrl());
        // The running program and the updater start-up wrote beside it.
        ASSERT_TRUE(writeAll(programFile(), "the program at 1.01B"));
        ASSERT_TRUE(writeAll(updaterFile(), "updater"));

        seams.os = &os;
        seams.endProgram = [this] { ++ended; };
        seams.settings.keyFile = root.file("secret.key");
        seams.settings.printers = QStringList{};
    }

    void writeInstallSettings(const QByteArray& publicKey, const QString& baseUrl) {
        const QByteArray ini =
            "[Update]\nPublicKey=" + publicKey.toHex() + "\nBaseUrl=" + baseUrl.toUtf8() + "\n";
        ASSERT_TRUE(writeAll(g.whereAmI + installSettingsFileName, ini));
        install = readInstallSettings(g.whereAmI);
        ASSERT_EQ(install.publisherKey, publicKey);
    }

    QString programFile() const { return g.whereAmI + programFileName("Tarven"); }
    QString updaterFile() const { return g.whereAmI + updaterFileName("Tarven"); }
    QString programName() const { return programFileName("Tarven"); }
    QString signatureName() const { return signature::signatureFileOf(programName()); }

    void servePage(const QByteArray& text) { ASSERT_TRUE(writeAll(web.file("TarvenLatest.html"), text)); }

    // The update zip for 1.01D, built with the program's zip writer: the program file and its
    // signature under `secretKey` (none when empty) at the top of the zip.
    void serveSignedZip(const QByteArray& program, const QByteArray& secretKey,
                        const QString& zipName = QStringLiteral("Tarven101D.zip")) {
        TempFolder staging;
        ASSERT_TRUE(writeAll(staging.file(programName()), program));
        ZipWriter zip;
        ASSERT_TRUE(zip.create(web.path() + "shdata" + QDir::separator() + zipName));
        ASSERT_TRUE(zip.addFile(staging.file(programName())));
        if (!secretKey.isEmpty()) {
            ASSERT_TRUE(writeAll(staging.file(signatureName()), test::signedAsRelease(program, secretKey)));
            ASSERT_TRUE(zip.addFile(staging.file(signatureName())));
        }
        ASSERT_TRUE(zip.close()) << zip.error().toStdString();
    }

    // The real updater program put beside the program, as start-up writes it, and started the way
    // the program starts it: its exit code.
    int runRealUpdater() {
        QFile::remove(updaterFile());
        if (!QFile::copy(QStringLiteral(TARVEN_UPDATER), updaterFile())) return -1;
        QProcess updater;
        updater.setWorkingDirectory(g.whereAmI);
        updater.start(updaterFile(), {});
        if (!updater.waitForFinished(60000)) return -1;
        const QByteArray err = updater.readAllStandardError();
        if (updater.exitCode() != 0) std::fprintf(stderr, "%s", err.constData());
        return updater.exitCode();
    }

    UpdateEnd runUpdate(std::initializer_list<Answer> answers = {Answer::Yes}) {
        prompts.clear();
        prompts.answers(answers);
        OnlineUpdate update(g, prompts, install, seams);
        return update.run();
    }

    QStringList iniLines() const { return QString::fromUtf8(readAll(g.iniFile)).split(crlf); }

    // Nothing outside the temporary folder was touched.
    void expectNothingChanged(const QString& updateFolderBefore) {
        EXPECT_EQ(g.updateFolder, updateFolderBefore);
        EXPECT_FALSE(QFileInfo::exists(g.iniFile));
        EXPECT_FALSE(QFileInfo::exists(g.whereAmI + "Tarven.PAR"));
        EXPECT_FALSE(QFileInfo::exists(g.updateFolder + programName()));
        EXPECT_FALSE(QFileInfo::exists(g.incoming));
        EXPECT_TRUE(os.calls().empty());
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(readAll(programFile()), QByteArray("the program at 1.01B"));
    }

    TempFolder root;
    TempFolder web;
    test::HttpPeer server;
    Globals g;
    InstallSettings install;
    signature::KeyPair keys;
    ScriptedPrompts prompts;
    RecordingOs os;
    int ended = 0;
    OnlineUpdateSeams seams;
};

}  // namespace tarven::test
