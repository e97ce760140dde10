#include "shell/RunTime.h"

#include "shell/Globals.h"

#include <QRegularExpression>

namespace tarven {

QString dateText(const QDate& date) {
    if (!date.isValid()) return QString::fromLatin1(blankDateText);
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QDate readDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return {};
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const QString yearText = m.captured(3);
    int year = yearText.toInt();
    if (yearText.size() == 2) year += year >= 60 ? 1900 : 2000;
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

QString f8Text(const Globals& g) { return dateText(g.startDate); }

bool textEquals(const QString& left, const QString& right) {
    return left.startsWith(right, Qt::CaseSensitive);
}

}  // namespace tarven
