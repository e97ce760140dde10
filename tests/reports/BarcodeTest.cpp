/*
 * Checks Code 39 output by drawing it on an image and reading one pixel row back through a pattern
 * table kept here. Other tests look at the bar list of code39Bars directly and at input that must
 * be refused without painting anything. The reader finds its scale from the narrowest run, so it
 * does not depend on the size the bars are drawn at.
 */
#include "reports/Barcode.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tarven;

namespace {

// Code 39: nine elements per character, bar first, 1 for a wide element.
const QMap<QString, QChar>& code39Table() {
    // Built once, on first use. Elements alternate bar and space, so 000110100 for 0 has its
    // fourth (space), fifth (bar) and seventh (bar) elements wide.
    static const QMap<QString, QChar> t = [] {
        const char* rows[][2] = {
            {"000110100", "0"}, {"100100001", "1"}, {"001100001", "2"}, {"101100000", "3"},
            {"000110001", "4"}, {"100110000", "5"}, {"001110000", "6"}, {"000100101", "7"},
            {"100100100", "8"}, {"001100100", "9"}, {"100001001", "A"}, {"001001001", "B"},
            {"101001000", "C"}, {"000011001", "D"}, {"100011000", "E"}, {"001011000", "F"},
            {"000001101", "G"}, {"100001100", "H"}, {"001001100", "I"}, {"000011100", "J"},
            {"100000011", "K"}, {"001000011", "L"}, {"101000010", "M"}, {"000010011", "N"},
            {"100010010", "O"}, {"001010010", "P"}, {"000000111", "Q"}, {"100000110", "R"},
            {"001000110", "S"}, {"000010110", "T"}, {"110000001", "U"}, {"011000001", "V"},
            {"111000000", "W"}, {"010010001", "X"}, {"110010000", "Y"}, {"011010000", "Z"},
            {"010000101", "-"}, {"110000100", "."}, {"011000100", " "}, {"010010100", "*"},
            {"010101000", "$"}, {"010100010", "/"}, {"010001010", "+"}, {"000101010", "%"},
        };
        QMap<QString, QChar> m;
        // The pattern is the key, so a pattern entered twice would silently drop the earlier
        // character.
        for (const auto& r : rows) m.insert(r[0], QChar(r[1][0]));
        return m;
    }();
    return t;
}

// Reads the bars back off one row of the picture: run lengths, narrow or wide, then characters.
QString decodeRow(const QImage& image, int y) {
    auto dark = [&](int x) { return qGray(image.pixel(x, y)) < 128; };
    // The first and last dark pixels cut off the white margins, which would otherwise count as
    // runs.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (!dark(x)) continue;
        if (first < 0) first = x;
        last = x;
    }
    if (first < 0) return {};
    // Starts at 1 for the first dark pixel. Runs then alternate from dark to dark, so those at
    // even indexes are bars.
    std::vector<int> runs{1};
    for (int x = first + 1; x <= last; ++x) {
        if (dark(x) == dark(x - 1)) ++runs.back();
        else runs.push_back(1);
    }
    // The narrowest run stands for one module. If it is 4 pixels, the limit is 6, and a wide run
    // of about 8 lies clearly above it.
    const int narrow = *std::min_element(runs.begin(), runs.end());
    QString decoded;
    // Ten characters give 99 runs, as no gap follows the last; i ends at 90, where 90 + 9 just
    // fits.
    for (size_t i = 0; i + 9 <= runs.size(); i += 10) {  // nine elements, then a narrow gap
        QString pattern;
        for (size_t k = i; k < i + 9; ++k) pattern += runs[k] > narrow * 1.5 ? '1' : '0';
        const auto it = code39Table().find(pattern);
        if (it == code39Table().end()) return QStringLiteral("?") + pattern;
        decoded += *it;
    }
    return decoded;
}

}  // namespace

TEST(Barcode, DrawnCode39DecodesBack) {
    // The lower-case xyz has to come back as XYZ, between the asterisks that mark start and stop.
    for (const QString& code :
         {QStringLiteral("00001020"), QStringLiteral("AB-12 $/+%."), QStringLiteral("xyz")}) {
        SCOPED_TRACE(code.toStdString());
        QImage image(1600, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            ASSERT_TRUE(drawCode39(p, QRectF(100, 10, 1400, 100), code));
        }
        EXPECT_EQ(decodeRow(image, 60), "*" + code.toUpper() + "*");
        // The bars fill the rectangle's height and stay inside it.
        EXPECT_EQ(qGray(image.pixel(100, 5)), 255);
        // The rectangle covers x 100 to 1500 and y 10 to 110, so rows 11 and 108 lie just inside
        // it and 5 and 112 just outside.
        EXPECT_LT(qGray(image.pixel(101, 11)), 128);
        EXPECT_LT(qGray(image.pixel(101, 108)), 128);
        EXPECT_EQ(qGray(image.pixel(101, 112)), 255);
        EXPECT_EQ(qGray(image.pixel(99, 60)), 255);
        EXPECT_EQ(qGray(image.pixel(1501, 60)), 255);
    }
}

TEST(Barcode, BarsHaveTheCode39Shape) {
    const auto bars = code39Bars("00001020");
    ASSERT_TRUE(bars.has_value());
    // Ten characters with the start and stop, each of five bars and four spaces, three of the
    // nine wide at twice the narrow width (12 modules), and a one-module gap between characters.
    EXPECT_EQ(bars->bars.size(), 50u);
    // Ten characters of 12 modules and nine gaps make 129; no gap follows the stop character.
    EXPECT_DOUBLE_EQ(bars->modules, 10 * 12 + 9);
    EXPECT_DOUBLE_EQ(bars->bars.back().x + bars->bars.back().width, bars->modules);
    EXPECT_DOUBLE_EQ(bars->bars.front().x, 0);
}

TEST(Barcode, RefusesWhatCode39CannotCarry) {
    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QString error;
    // An asterisk inside the text is refused because it is the start and stop character.
    for (const QString& bad :
         {QString(), QStringLiteral("AB!"), QStringLiteral("Ä1"), QStringLiteral("A*B")}) {
        EXPECT_FALSE(code39Bars(bad, &error).has_value()) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(drawCode39(p, QRectF(0, 0, 200, 50), bad));
    }
    // The text is valid here; the rectangle without width is the reason for refusal.
    EXPECT_FALSE(drawCode39(p, QRectF(0, 0, 0, 50), "123"));
    p.end();
    // One row across the whole width is enough to catch a bar, since bars run the full height.
    for (int x = 0; x < 200; ++x) ASSERT_EQ(qGray(image.pixel(x, 25)), 255);
}
