// The barcode display form: its band decodes back to the value with a real decoder.
#include "common/ui/FormTestSupport.h"
#include "reports/ui/BarcodeForm.h"
#include "shell/ui/FormBlocks.h"

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tarven;
using namespace tarven::test;

// Checks the form's texts first, so they are tested even where zbarimg is absent and the rest is
// skipped, then saves a grab of the band as a picture and decodes it. The second test closes the
// modal form from a delayed call.
TEST(BarcodeForm, ShowsTheValueAsABarcodeAndAsText) {
    BarcodeForm form(QStringLiteral("00001234"));
    EXPECT_EQ(form.windowTitle(), "BARCODE");
    auto* plain = form.findChild<QLabel*>("plainValue");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text(), "00001234");
    EXPECT_NE(form.findChild<QuitButton*>(), nullptr);

    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QWidget* band = form.findChild<QWidget*>("barcodeBand");
    ASSERT_NE(band, nullptr);
    // The form is never shown, so the band gets its size here, wide enough for the bars to be
    // read.
    band->resize(600, 160);
    TempFolder tmp;
    const QString png = tmp.file("band.png");
    ASSERT_TRUE(band->grab().toImage().save(png));
    QProcess p;
    p.start(zbar, {"-q", "--raw", "-Sdisable", "-Scode39.enable", png});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), "00001234");
}

TEST(BarcodeForm, OpensModalUntilClosed) {
    ModalWatchdog watchdog;
    bool closed = false;
    // Queued beforehand, because runBarcodeForm returns only after the form is closed.
    later(
        [&] {
            if (auto* f = activeModal<BarcodeForm>()) {
                f->reject();
                closed = true;
            }
        },
        50);
    runBarcodeForm(QStringLiteral("ABC"));
    EXPECT_TRUE(closed);
}
