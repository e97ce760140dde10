#include "reports/ui/ReportPrinter.h"

#include "platform/Prompts.h"
#include "reports/ui/ReportPreview.h"

#include "common/ui/FormTestSupport.h"
#include "shell/Globals.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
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
        if (!progress(0, lines_.size())) return -1;
        const QFontMetricsF fm(font(), &device);
        lineHeight_ = fm.lineSpacing();
        perPage_ = std::max(1, int(area.rect.height() / lineHeight_) - 2);
        pages_ = std::max(1, int((lines_.size() + perPage_ - 1) / perPage_));
        if (!progress(lines_.size(), lines_.size())) return -1;
        return pages_;
    }

    void paintPage(QPainter& painter, int page, const PageArea& area) override {
        ++pagesPainted;
        painted << page;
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
    QList<int> painted;  // the pages painted, in order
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

// Gives an empty string when the program cannot be started or takes longer than 30 seconds, so a
// missing tool shows up as a failed expectation and not as a hang.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The result is -1 when pdfinfo reports no page count, for instance because the file is missing,
// so it cannot be mistaken for a real number of pages.
int pdfPages(const QString& path) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& path) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Brings a folder into the form QDir::currentPath() uses, with forward slashes and no separator at
// the end. The size check leaves a lone root separator in place.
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
    // Runs before the members are destroyed, so the process has left the test's own folders by
    // then.
    void TearDown() override { QDir::setCurrent(QDir::tempPath()); }

    bool inDataFolder() const { return QDir::currentPath() == withoutSeparator(data.path()); }

    // The order matters: members are built from top to bottom, and the runner is given globals and
    // a handler that writes to errors.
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
    // Equal counts mean that no page was painted twice or left out.
    EXPECT_EQ(layout.pagesPainted, pages);
    const QString text = pdfText(pdf);
    EXPECT_EQ(text.count('\f'), pages);  // pdftotext ends every page with a form feed
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("Test List Page %1 of %2").arg(p).arg(pages))) << p;
    for (int i : {1, 30, 60}) EXPECT_TRUE(text.contains(QStringLiteral("Line %1 of the list").arg(i))) << i;
    EXPECT_FALSE(text.contains("Line 61"));
    // The first page holds the first lines, the last page the last.
    EXPECT_LT(text.indexOf("Line 1 of"), text.indexOf('\f'));
    // The text ends with a form feed, so the backward search starts one character before it and
    // finds the one that closes the page before the last.
    EXPECT_GT(text.indexOf("Line 60 of"), text.lastIndexOf('\f', text.size() - 2));
}

TEST_F(RunnerFixture, EmptyLayoutStillPrintsOnePage) {
    ListLayout layout(0);
    const QString pdf = data.file("empty.pdf");
    ASSERT_TRUE(runner.exportPdf(layout, pdf));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(pdfText(pdf).contains("Test List Page 1 of 1"));
}

// A failed export is told by the return value alone; the error handler stays unused, unlike in a
// failed print.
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
    // The old content is longer than the new, so a write that did not cut the file first would
    // leave a tail behind.
    ASSERT_TRUE(test::writeAll(file, "an older report that is much longer than the new one"));
    ASSERT_TRUE(runner.writeText(layout, file));
    EXPECT_EQ(test::readAll(file), "Line 1 of the list\r\nLine 2 of the list\r\nLine 3 of the list\r\n");
    EXPECT_TRUE(inDataFolder());
    EXPECT_EQ(layout.paginations, 0);  // nothing is shown or printed

    ListLayout noText(3, false);
    EXPECT_FALSE(runner.writeText(noText, data.file("none.txt")));
    EXPECT_FALSE(QFile::exists(data.file("none.txt")));

    // The call above left the process in the data folder, so it is moved away again; otherwise the
    // next check would hold even if the failing call did nothing.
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
    // The range counts from 1 and includes both ends, so 2 to 2 is a single page. Its heading
    // still carries its number in the whole list.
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
    // If a dialog did open, this would note it and close it, so the test fails instead of waiting
    // for a user.
    test::later([&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            dialogShown = true;
            w->close();
        }
    });
    EXPECT_FALSE(runner.preview(layout));
    // Lets the waiting callback run before dialogShown is read; otherwise false might only mean
    // that it had not had its turn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].toUpper().startsWith("ERROR LOADING PRINTER")) << errors[0].toStdString();
    // The layout was not asked for anything, so the printer name is checked before any page is
    // worked out.
    EXPECT_EQ(layout.paginations, 0);
    EXPECT_TRUE(inDataFolder());

    // Without a handler the error is dropped, not a crash.
    ReportPrinter silent(globals, {});
    EXPECT_FALSE(silent.preview(layout));
}

// An empty name and DEFAULT both succeed and leave the error text empty, while an unknown name
// fails and is quoted in the message.
TEST(ReportRunnerPrinter, ChoosesTheDefaultOrANamedPrinter) {
    QPrinter printer;
    QString error;
    EXPECT_TRUE(ReportPrinter::choosePrinter(printer, "", &error));
    EXPECT_TRUE(ReportPrinter::choosePrinter(printer, "DEFAULT", &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(ReportPrinter::choosePrinter(printer, "No Such Printer 4711", &error));
    EXPECT_EQ(error, "Error loading printer driver: No Such Printer 4711");
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods), up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
}

// The preview lays the pages out once and paints a page only when it is shown: opening it on a
// long layout paints the first page, the keys move through the pages, and every page shown is
// the layout's own page for the printer.
TEST_F(RunnerFixture, PreviewOpensMaximisedAndPaintsOnlyThePageShown) {
    ListLayout layout(200);
    test::ModalWatchdog watchdog;
    bool maximised = false, seen = false;
    QString title;
    int pages = 0, paintedAtOpening = 0;
    QList<int> shownPages;
    QString pageBoxText;
    bool sameAsPrinted = false, printKeys = false, printReachable = false;
    std::function<void()> inPreview = [&] {
        auto* dialog = test::activeModal<ReportPreview>();
        if (!dialog) {
            test::later(inPreview, 20);  // looked for until it is up
            return;
        }
        seen = true;
        // The keys reach the active window: wait until the preview is it.
        (void)QTest::qWaitForWindowActive(dialog, 5000);
        maximised = dialog->windowState() & Qt::WindowMaximized;
        title = dialog->windowTitle();
        pages = dialog->pageCount();
        paintedAtOpening = layout.pagesPainted;
        shownPages << dialog->currentPage();
        for (const auto& [key, mods] : {std::pair{int(Qt::Key_PageDown), Qt::KeyboardModifiers()},
                                        {int(Qt::Key_End), Qt::ControlModifier},
                                        {int(Qt::Key_PageUp), Qt::KeyboardModifiers()},
                                        {int(Qt::Key_Home), Qt::KeyboardModifiers()}}) {
            press(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key, mods);
            shownPages << dialog->currentPage();
        }
        // Print is on Ctrl+P and, like every button of the bar, reached by Tab and named.
        printKeys = dialog->printAction()->shortcuts().contains(QKeySequence(QKeySequence::Print));
        for (QToolButton* b : dialog->findChildren<QToolButton*>())
            if (b->defaultAction() == dialog->printAction())
                printReachable = b->focusPolicy() & Qt::TabFocus && b->accessibleName() == "Print";
        dialog->pageBox()->setValue(3);
        shownPages << dialog->currentPage();
        pageBoxText = dialog->pageBox()->text();
        // The picture shown is the page as the printer gets it, drawn afresh.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(layout.pageLayout());
        const QImage again = ReportPreview::renderPage(layout, printer, 2, dialog->pageImage().width());
        sameAsPrinted = !again.isNull() && again == dialog->pageImage();
        dialog->reject();
    };
    test::later(inPreview, 20);
    EXPECT_TRUE(runner.preview(layout));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(title, "Test List");
    EXPECT_EQ(layout.paginations, 1);
    ASSERT_GE(pages, 5) << "200 lines at 24 points fill several pages";
    EXPECT_EQ(shownPages, (QList<int>{0, 1, pages - 1, pages - 2, 0, 2}));
    EXPECT_EQ(pageBoxText, "3");
    // Opening painted the first page alone (again as the window took its size), never the rest.
    EXPECT_GE(paintedAtOpening, 1);
    for (int i = 0; i < paintedAtOpening; ++i) EXPECT_EQ(layout.painted[i], 0);
    EXPECT_LT(layout.pagesPainted, 4 * 6 + 2) << "no more than the pages shown are painted";
    EXPECT_TRUE(sameAsPrinted);
    EXPECT_TRUE(printKeys);
    EXPECT_TRUE(printReachable);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(inDataFolder());
}

// A run reports its progress with Cancel; Cancel at any point leaves the file that was there
// before (or none), and no part-written file beside it.
TEST_F(RunnerFixture, CancelLeavesNoHalfWrittenFile) {
    struct Case {
        const char* name;
        bool toPrinter;  // print to a file through the printer, or export the PDF
        bool earlierFile;
        int cancelAt;  // the progress report at which Cancel is pressed: 1 laying out, 3 printing
        QString step;
    };
    const QString layingOut = "Laying out the report", printing = "Printing the pages";
    for (const Case& c : {Case{"export, laying out", false, true, 1, layingOut},
                          Case{"export, printing", false, false, 3, printing},
                          Case{"printer, laying out", true, false, 1, layingOut},
                          Case{"printer, printing", true, true, 3, printing}}) {
        SCOPED_TRACE(c.name);
        TempFolder out;
        const QString file = out.file("report.pdf");
        if (c.earlierFile) {
            ASSERT_TRUE(test::writeAll(file, "the report printed last week"));
        }
        ScriptedPrompts prompts;
        prompts.cancelProgressAt(c.cancelAt);
        ReportPrinter cancelling(globals, [this](const QString& e) { errors << e; });
        cancelling.showProgress(prompts);
        ListLayout layout(200);
        if (c.toPrinter) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            EXPECT_FALSE(cancelling.print(layout, printer));
            EXPECT_EQ(printer.outputFileName(), file);
        } else {
            EXPECT_FALSE(cancelling.exportPdf(layout, file));
        }
        EXPECT_TRUE(cancelling.cancelled());
        EXPECT_TRUE(errors.isEmpty()) << "a cancelled run is no printer error";
        EXPECT_EQ(layout.pagesPainted, 0);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files),
                  c.earlierFile ? QStringList{"report.pdf"} : QStringList{});
        if (c.earlierFile) {
            EXPECT_EQ(test::readAll(file), "the report printed last week");
        }
        ASSERT_EQ(int(prompts.progressShown().size()), c.cancelAt);
        EXPECT_EQ(prompts.progressShown().back().text, c.step);
        EXPECT_EQ(prompts.progressShown().back().done, 0);
        EXPECT_EQ(prompts.progressEnds(), 1);
    }

    // Not cancelled, the same run writes every page and reports the last.
    ScriptedPrompts prompts;
    ReportPrinter going(globals, {});
    going.showProgress(prompts);
    ListLayout layout(200);
    const QString file = data.file("whole.pdf");
    ASSERT_TRUE(going.exportPdf(layout, file));
    EXPECT_FALSE(going.cancelled());
    EXPECT_EQ(pdfPages(file), layout.pagesPainted);
    ASSERT_FALSE(prompts.progressShown().empty());
    EXPECT_EQ(prompts.progressShown().back().done, layout.pagesPainted);
    EXPECT_EQ(prompts.progressShown().back().total, layout.pagesPainted);
    EXPECT_EQ(prompts.progressEnds(), 1);
}

// The preview from the keyboard alone: Tab reaches its Print button, and Ctrl+P prints (the
// print dialog comes up over the preview).
TEST_F(RunnerFixture, PreviewPrintsFromTheKeyboard) {
    ListLayout layout(3);
    test::ModalWatchdog watchdog;
    bool reached = false, printDialog = false;
    std::function<void()> inPrintDialog;
    std::function<void()> inPreview = [&] {
        auto* dialog = test::activeModal<ReportPreview>();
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
                if (auto* preview = test::activeModal<ReportPreview>()) preview->reject();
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
