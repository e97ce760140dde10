#include "reports/ui/ReportPrinter.h"

#include "common/ui/FormTestSupport.h"
#include "shell/Globals.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tarven;
using tarven::test::TempFolder;

namespace {

// A plain list: a heading with the page number on every page, then as many lines as fit.
class ListLayout : public ReportLayout {
public:
    explicit ListLayout(int lines, bool withText = true) : withText_(withText) {
        for (int i = 1; i <= lines; ++i) lines_ << QStringLiteral("Line %1 of the list").arg(i);
    }

    QString documentName() const override { return QStringLiteral("Test List"); }

    int paginate(QPaintDevice& device, const PageArea& area) override {
        ++paginations;
        const QFontMetricsF fm(font(), &device);
        lineHeight_ = fm.lineSpacing();
        perPage_ = std::max(1, int(area.rect.height() / lineHeight_) - 2);
        pages_ = std::max(1, int((lines_.size() + perPage_ - 1) / perPage_));
        return pages_;
    }

    void paintPage(QPainter& painter, int page, const PageArea& area) override {
        ++pagesPainted;
        if (!changeFolderTo.isEmpty()) QDir::setCurrent(changeFolderTo);
        painter.setFont(font());
        qreal y = lineHeight_;
        painter.drawText(QPointF(0, y), QStringLiteral("Test List Page %1 of %2").arg(page + 1).arg(pages_));
        y += lineHeight_ * 2;
        for (int i = page * perPage_; i < std::min(int(lines_.size()), (page + 1) * perPage_); ++i) {
            painter.drawText(QPointF(area.mm(5), y), lines_[i]);
            y += lineHeight_;
        }
    }

    bool hasPlainText() const override { return withText_; }
    QString plainText() override { return lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

    int paginations = 0;
    int pagesPainted = 0;
    QString changeFolderTo;

private:
    static QFont font() {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(24);
        return f;
    }

    QStringList lines_;
    bool withText_;
    qreal lineHeight_ = 10;
    int perPage_ = 1;
    int pages_ = 1;
};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QString withoutSeparator(QString folder) {
    while (folder.endsWith(QDir::separator()) && folder.size() > 1) folder.chop(1);
    return QDir::fromNativeSeparators(folder);
}

// A runner over a data folder, recording the printer errors it reports; the current folder is
// elsewhere when a test starts, so that a run must set it back.
struct RunnerFixture : ::testing::Test {
    void SetUp() override {
        globals.dataLocation = data.path();
        globals.printerName = QString();
        QDir::setCurrent(elsewhere.path());
    }
    void TearDown() override { QDir::setCurrent(QDir::tempPath()); }

    bool inDataFolder() const { return QDir::currentPath() == withoutSeparator(data.path()); }

    TempFolder data, elsewhere;
    Globals globals;
    QStringList errors;
    ReportPrinter runner{globals, [this](const QString& e) { errors << e; }};
};

}  // namespace

TEST_F(RunnerFixture, PdfHoldsEveryPageAndTheCurrentFolderIsReset) {
    ListLayout layout(60);
    layout.changeFolderTo = elsewhere.path();  // a layout may move about while it works
    const QString pdf = data.file("list.pdf");
    ASSERT_TRUE(runner.exportPdf(layout, pdf));
    EXPECT_TRUE(inDataFolder());
    EXPECT_TRUE(errors.isEmpty());

    const int pages = pdfPages(pdf);
    ASSERT_GE(pages, 2) << "60 lines at 24 points need more than one A4 page";
    EXPECT_EQ(layout.pagesPainted, pages);
    const QString text = pdfText(pdf);
    EXPECT_EQ(text.count('\f'), pages);  // pdftotext ends every page with a form feed
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("Test List Page %1 of %2").arg(p).arg(pages))) << p;
    for (int i : {1, 30, 60}) EXPECT_TRUE(text.contains(QStringLiteral("Line %1 of the list").arg(i))) << i;
    EXPECT_FALSE(text.contains("Line 61"));
    // The first page holds the first lines, the last page the last.
    EXPECT_LT(text.indexOf("Line 1 of"), text.indexOf('\f'));
    EXPECT_GT(text.indexOf("Line 60 of"), text.lastIndexOf('\f', text.size() - 2));
}

TEST_F(RunnerFixture, EmptyLayoutStillPrintsOnePage) {
    ListLayout layout(0);
    const QString pdf = data.file("empty.pdf");
    ASSERT_TRUE(runner.exportPdf(layout, pdf));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(pdfText(pdf).contains("Test List Page 1 of 1"));
}

TEST_F(RunnerFixture, PdfIntoAMissingFolderFailsQuietly) {
    ListLayout layout(3);
    test::ExpectedQtWarning painterRefused("QPainter::begin(): Returned false");
    EXPECT_FALSE(runner.exportPdf(layout, data.file("no-such-folder/x.pdf")));
    EXPECT_TRUE(inDataFolder());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RunnerFixture, PlainText) {
    ListLayout layout(3);
    const QString file = data.file("REPORT.TXT");
    ASSERT_TRUE(test::writeAll(file, "an older report that is much longer than the new one"));
    ASSERT_TRUE(runner.writeText(layout, file));
    EXPECT_EQ(test::readAll(file), "Line 1 of the list\r\nLine 2 of the list\r\nLine 3 of the list\r\n");
    EXPECT_TRUE(inDataFolder());
    EXPECT_EQ(layout.paginations, 0);  // nothing is shown or printed

    ListLayout noText(3, false);
    EXPECT_FALSE(runner.writeText(noText, data.file("none.txt")));
    EXPECT_FALSE(QFile::exists(data.file("none.txt")));

    QDir::setCurrent(elsewhere.path());
    EXPECT_FALSE(runner.writeText(layout, data.file("no-such-folder/REPORT.TXT")));
    EXPECT_TRUE(inDataFolder());
}

TEST_F(RunnerFixture, PrintsTheChosenPageRange) {
    ListLayout layout(60);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(data.file("range.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    ASSERT_TRUE(runner.print(layout, printer));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(pdfPages(data.file("range.pdf")), 1);
    const QString text = pdfText(data.file("range.pdf"));
    EXPECT_TRUE(text.contains("Test List Page 2 of ")) << text.toStdString();
    EXPECT_FALSE(text.contains("Line 1 of the list"));
}

TEST_F(RunnerFixture, PrinterErrorsGoToTheHandlerAndTheCallerGoesOn) {
    ListLayout layout(3);

    // A printer that cannot be opened.
    test::ExpectedQtWarning painterRefused("QPainter::begin(): Returned false");
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(data.file("no-such-folder/out.pdf"));
    EXPECT_FALSE(runner.print(layout, broken));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].toUpper().startsWith("ERROR ACCESSING PRINTER")) << errors[0].toStdString();
    EXPECT_TRUE(inDataFolder());

    // A printer name that names no installed printer: no preview opens.
    errors.clear();
    QDir::setCurrent(elsewhere.path());
    globals.printerName = "No Such Printer 4711";
    test::ModalWatchdog watchdog;
    bool dialogShown = false;
    test::later([&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            dialogShown = true;
            w->close();
        }
    });
    EXPECT_FALSE(runner.preview(layout));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].toUpper().startsWith("ERROR LOADING PRINTER")) << errors[0].toStdString();
    EXPECT_EQ(layout.paginations, 0);
    EXPECT_TRUE(inDataFolder());

    // Without a handler the error is dropped, not a crash.
    ReportPrinter silent(globals, {});
    EXPECT_FALSE(silent.preview(layout));
}

TEST(ReportRunnerPrinter, ChoosesTheDefaultOrANamedPrinter) {
    QPrinter printer;
    QString error;
    EXPECT_TRUE(ReportPrinter::choosePrinter(printer, "", &error));
    EXPECT_TRUE(ReportPrinter::choosePrinter(printer, "DEFAULT", &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(ReportPrinter::choosePrinter(printer, "No Such Printer 4711", &error));
    EXPECT_EQ(error, "Error loading printer driver: No Such Printer 4711");
}

TEST_F(RunnerFixture, PreviewOpensMaximisedAndShowsTheLayout) {
    ListLayout layout(60);
    test::ModalWatchdog watchdog;
    bool maximised = false, seen = false;
    QString title;
    test::later(
        [&] {
            auto* dialog = test::activeModal<QPrintPreviewDialog>();
            if (!dialog) return;
            seen = true;
            maximised = dialog->windowState() & Qt::WindowMaximized;
            title = dialog->windowTitle();
            dialog->reject();
        },
        50);
    EXPECT_TRUE(runner.preview(layout));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(title, "Test List");
    EXPECT_GE(layout.paginations, 1);
    EXPECT_GE(layout.pagesPainted, 2);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(inDataFolder());
}

// The preview from the keyboard alone: Tab reaches its Print button, and Ctrl+P prints (the
// print dialog comes up over the preview).
TEST_F(RunnerFixture, PreviewPrintsFromTheKeyboard) {
    ListLayout layout(3);
    test::ModalWatchdog watchdog;
    bool reached = false, printDialog = false;
    std::function<void()> inPrintDialog;
    std::function<void()> inPreview = [&] {
        auto* dialog = test::activeModal<QPrintPreviewDialog>();
        if (!dialog) {
            test::later(inPreview, 20);
            return;
        }
        (void)QTest::qWaitForWindowActive(dialog, 2000);
        QWidget* start = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QTest::keyClick(start, Qt::Key_Tab);
        for (int i = 0; i < 40 && !reached; ++i) {
            QWidget* w = QApplication::focusWidget();
            if (!w) break;
            if (auto* b = qobject_cast<QToolButton*>(w);
                b && b->defaultAction() && b->defaultAction()->shortcut() == QKeySequence::Print)
                reached = true;
            else QTest::keyClick(w, Qt::Key_Tab);
        }
        // The print dialog runs inside the key press; it is looked for until it is up.
        inPrintDialog = [&] {
            auto* print = test::activeModal<QPrintDialog>();
            if (!print) {
                test::later(inPrintDialog, 20);
                return;
            }
            printDialog = true;
            print->reject();
            test::later([] {
                if (auto* preview = test::activeModal<QPrintPreviewDialog>()) preview->reject();
            });
        };
        test::later(inPrintDialog, 20);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_P,
                        Qt::ControlModifier);
    };
    test::later(inPreview, 20);
    runner.preview(layout);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(printDialog);
}
