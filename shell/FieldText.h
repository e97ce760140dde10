#pragma once
// Blank-padded field values: the store keeps character fields padded with blanks, and forms
// show and compare them without that padding.

#include <QString>

namespace tarven {

// Without blanks at both ends (only blanks: tabs and other white space are data).
inline QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' ')) ++b;
    while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

// Without white space at both ends (blanks, tabs, line breaks, no-break spaces): what is left of
// an entered value, so that two values that look alike are alike.
inline QString trimWhiteSpace(const QString& s) { return s.trimmed(); }

// Whether a value holds nothing but blanks (an empty value included).
inline bool isBlank(const QString& s) {
    for (const QChar c : s)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

// Without the padding blanks at the end.
inline QString withoutTrailingBlanks(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

// A button caption shown as written: "Save & Continue" has no access key.
inline QString literalCaption(const QString& caption) {
    QString s = caption;
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

}  // namespace tarven
