// The office marker's content: the date, then the time, sixteen characters.

#include "setup/OfficeMode.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tarven;

TEST(OfficeMarker, DateThenTimeSixteenCharacters) {
    const QByteArray content = officeMarkerContent(QDateTime(QDate(2024, 1, 31), QTime(7, 5, 9)));
    EXPECT_EQ(content, "2024013107:05:09");
    EXPECT_EQ(content.size(), 16);
    EXPECT_EQ(officeMarkerContent(QDateTime(QDate(1999, 12, 5), QTime(23, 59, 58))), "1999120523:59:58");
}
