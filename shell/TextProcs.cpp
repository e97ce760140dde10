#include "shell/TextProcs.h"

#include <algorithm>

namespace tarven {

namespace {

const QString kCr = QStringLiteral("\r");
const QString kLf = QStringLiteral("\n");

}  // namespace

QStringList memoLines(const QString& text, int width) {
    QStringList lines;
    if (text.isEmpty()) return lines;
    // A width below 1 would never shorten the line, and the loop below would not end.
    width = std::max(width, 1);
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), kLf).replace(kCr, kLf);
    for (QString line : normal.split(kLf)) {
        bool wrapped = false;
        while (line.size() > width) {
            wrapped = true;
            // The search starts at index width, one past the last character that fits, so a word
            // that fills the width exactly stays whole: at width 5, "hello you" gives "hello" and
            // "you". A blank at index 0 counts as none, since cutting there would add an empty
            // line.
            int cut = line.lastIndexOf(QLatin1Char(' '), width);
            if (cut <= 0) {
                lines << line.left(width);
                line = line.mid(width);
            } else {
                lines << line.left(cut);
                line = line.mid(cut + 1);
            }
        }
        // A wrap may use up the whole line, as "hello " does at width 5, and that leaves no extra
        // empty line. A line that was empty from the start is kept.
        if (!wrapped || !line.isEmpty()) lines << line;
    }
    // A final line break ends the last line; it starts no further one.
    if (normal.endsWith(kLf)) lines.removeLast();
    return lines;
}

QString justPast(const QString& text) {
    if (text.isEmpty()) return text;
    QString r = text;
    const char16_t last = r.back().unicode();
    if (last != 0xFFFF) r.back() = QChar(char16_t(last + 1));
    return r;
}

QString q(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString backwards(const QString& text) {
    QString r = text;
    std::reverse(r.begin(), r.end());
    return r;
}

QString yes_(const QString& text) { return text.startsWith(QLatin1Char('Y')) ? text : QStringLiteral("N"); }

QString no_(const QString& text) {
    return text.startsWith(QLatin1Char('Y')) ? QStringLiteral("N") : QStringLiteral("Y");
}

QString encodeText(const QString& text) {
    // memoTrim ends each line with CR LF, so "it's" becomes "it%/L%s%/C%%/N%".
    QString r = memoTrim(text);
    r.replace(kCr, QStringLiteral("%/C%"))
        .replace(kLf, QStringLiteral("%/N%"))
        .replace(QLatin1Char('\''), QStringLiteral("%/L%"))
        .replace(QLatin1Char('"'), QStringLiteral("%/Q%"));
    return r;
}

QString uncodeText(const QString& text) {
    QString r = text;
    r.replace(QLatin1String("%/C%"), kCr, Qt::CaseInsensitive)
        .replace(QLatin1String("%/N%"), kLf, Qt::CaseInsensitive)
        .replace(QLatin1String("%/L%"), QStringLiteral("'"), Qt::CaseInsensitive)
        .replace(QLatin1String("%/Q%"), QStringLiteral("\""), Qt::CaseInsensitive);
    return r;
}

QString htmlCodeText(const QString& text) {
    const QString br = QStringLiteral("<BR>");
    QString r = text;
    // This must come before uncodeText, which would turn "%/C%" into a bare CR. An LF after the CR
    // stays in the result.
    r.replace(kCr, br).replace(QLatin1String("%/C%"), br);
    return uncodeText(r);
}

QString memoTrim(const QString& text) {
    // The default width applies, so a line longer than kMemoLineWidth comes back with real line
    // breaks where it was wrapped.
    QStringList lines = memoLines(uncodeText(text));
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    QString r;
    for (const QString& line : lines) r += line + QLatin1String("\r\n");
    return r;
}

}  // namespace tarven
