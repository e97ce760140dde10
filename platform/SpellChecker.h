#pragma once
// The spell checker: Hunspell with the British English dictionary, plus a user dictionary file
// holding the words the user added, one per line. The user dictionary is loaded when the checker
// is made; a word added is written to it at once.

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

namespace tarven {

class SpellChecker {
public:
    struct Paths {
        QString aff;             // the dictionary's affix file (en_GB.aff)
        QString dic;             // the dictionary's word file (en_GB.dic)
        QString userDictionary;  // the user's own words; created when the first word is added

        // en_GB beside the program (dictionaries/), else the system's hunspell folders; the user
        // dictionary in the user's configuration folder.
        static Paths defaults();
    };

    explicit SpellChecker(const Paths& paths);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Whether the dictionary was loaded; when not, error() says why and check() accepts nothing.
    bool isValid() const { return bool(hunspell_); }
    QString error() const { return error_; }

    bool check(const QString& word) const;
    QStringList suggest(const QString& word) const;

    // Accepts `word` from now on and appends it to the user dictionary file. Returns false when
    // the file could not be written (the word is still accepted while this checker lives).
    bool addToUserDictionary(const QString& word);

    const Paths& paths() const { return paths_; }

private:
    std::string encode(const QString& s) const;
    QString decode(const std::string& s) const;

    Paths paths_;
    std::unique_ptr<Hunspell> hunspell_;
    bool utf8_ = true;
    QString error_;
};

}  // namespace tarven
