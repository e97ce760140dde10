/*
 * Finds the dictionary files, loads them into Hunspell together with the user's saved words, and
 * answers spelling questions from memory. Text crosses into and out of Hunspell through encode()
 * and decode(), which follow the encoding the dictionary declares, so that is settled before the
 * first user word is added. If the dictionary files are missing, no Hunspell object exists and the
 * methods that need one test for that.
 */
#include "platform/SpellChecker.h"

#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <hunspell/hunspell.hxx>

namespace tarven {

SpellChecker::Paths SpellChecker::Paths::defaults() {
    Paths p;
    const QStringList folders = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/dictionaries"),
        QCoreApplication::applicationDirPath(),
        QStringLiteral("/usr/share/hunspell"),
        QStringLiteral("/usr/share/myspell/dicts"),
        QStringLiteral("/usr/share/myspell"),
    };
    // The first folder holding both files wins; a folder with only one is passed over, so the pair
    // never comes from two places.
    for (const QString& folder : folders) {
        const QString base = folder + QStringLiteral("/en_GB");
        if (QFileInfo::exists(base + QStringLiteral(".aff")) &&
            QFileInfo::exists(base + QStringLiteral(".dic"))) {
            p.aff = base + QStringLiteral(".aff");
            p.dic = base + QStringLiteral(".dic");
            break;
        }
    }
    if (p.aff.isEmpty()) {  // named anyway, so that the error says what was looked for
        p.aff = QStringLiteral("/usr/share/hunspell/en_GB.aff");
        p.dic = QStringLiteral("/usr/share/hunspell/en_GB.dic");
    }
    p.userDictionary = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                       QStringLiteral("/UserDictionary.txt");
    return p;
}

SpellChecker::SpellChecker(const Paths& paths) : paths_(paths) {
    // Checked here so that a missing file gives a readable error; the early return leaves
    // `hunspell_` null, which is what isValid() reports.
    if (!QFileInfo(paths.aff).isFile() || !QFileInfo(paths.dic).isFile()) {
        error_ =
            QStringLiteral("The spelling dictionary was not found: ") + QDir::toNativeSeparators(paths.dic);
        return;
    }
    hunspell_ = std::make_unique<Hunspell>(nativepath::encoded(paths.aff).constData(),
                                           nativepath::encoded(paths.dic).constData());
    const QString encoding = QString::fromStdString(hunspell_->get_dict_encoding()).toUpper();
    utf8_ = encoding.isEmpty() || encoding == QLatin1String("UTF-8");

    QFile user(paths.userDictionary);
    // A user dictionary that cannot be opened is no error: none exists until a word has been
    // added.
    if (!paths.userDictionary.isEmpty() && user.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&user);
        in.setEncoding(QStringConverter::Utf8);
        QString line;
        while (in.readLineInto(&line)) {
            const QString word = line.trimmed();
            if (!word.isEmpty()) hunspell_->add(encode(word));
        }
    }
}

// Defined here because the header only forward-declares Hunspell, and unique_ptr needs the full
// type to delete it.
SpellChecker::~SpellChecker() = default;

std::string SpellChecker::encode(const QString& s) const {
    return utf8_ ? s.toStdString() : s.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string& s) const {
    return utf8_ ? QString::fromStdString(s) : QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool SpellChecker::check(const QString& word) const {
    if (!hunspell_) return false;
    if (!utf8_) {  // a character the dictionary's code page cannot hold cannot be in it
        for (QChar c : word)
            if (c.unicode() > 0xFF) return false;
    }
    return hunspell_->spell(encode(word));
}

QStringList SpellChecker::suggest(const QString& word) const {
    QStringList out;
    if (!hunspell_) return out;
    for (const std::string& s : hunspell_->suggest(encode(word))) out << decode(s);
    return out;
}

bool SpellChecker::addToUserDictionary(const QString& word) {
    const QString w = word.trimmed();
    if (w.isEmpty()) return false;
    // Done before the file is touched, so the word counts at once even if saving fails. Without a
    // loaded dictionary the word is still saved, for a later checker to load.
    if (hunspell_) hunspell_->add(encode(w));
    if (paths_.userDictionary.isEmpty()) return false;
    // On first use the configuration folder may not exist yet, and opening the file would not
    // create it.
    QDir().mkpath(QFileInfo(paths_.userDictionary).absolutePath());
    QFile user(paths_.userDictionary);
    if (!user.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    // Always UTF-8, whatever the dictionary's encoding, because the constructor reads the file
    // back as UTF-8.
    const QByteArray line = w.toUtf8() + '\n';
    return user.write(line) == line.size();
}

}  // namespace tarven
