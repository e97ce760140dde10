#pragma once
// The print preview: the pages of a layout as the printer will print them, one page at a time.
// A page is painted from the layout when it is shown and only its picture is kept, so that a
// report of thousands of pages opens at once and holds no more than the page on the screen.
//
// Keys: Page Down / Page Up the next and the previous page, Home and End (also with Ctrl) the
// first and the last; Ctrl++ / Ctrl+- zoom, Ctrl+0 the whole page; Ctrl+P prints; Escape closes.
// The page number box goes to the page typed. Tab reaches every button of the tool bar.

#include <QDialog>
#include <QImage>

#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace tarven {

class ReportLayout;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `layout` has been laid out for `printer` into `pages` pages. `print` prints on the printer
    // and answers the number of pages laid out for it, or a negative number when nothing was
    // printed (the user chose not to, or cancelled); after a print the preview closes.
    ReportPreview(ReportLayout& layout, QPrinter& printer, int pages, std::function<int()> print,
                  QWidget* parent = nullptr);

    int pageCount() const { return pages_; }
    int currentPage() const { return page_; }  // from 0
    void showPage(int page);                   // clamped to the pages there are

    // 1 shows the whole page in the window; 2 twice that size, and so on.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // The picture of the page shown, and how many pages have been painted since the preview
    // opened (each page shown, again after a zoom or a resize).
    const QImage& pageImage() const { return image_; }
    int paintedPages() const { return painted_; }

    QAction* printAction() const { return print_; }
    void setPrint(std::function<int()> print) { print_fn_ = std::move(print); }
    QSpinBox* pageBox() const { return pageBox_; }

    // A page of `layout` as `printer` prints it (the whole paper, the margins included), `width`
    // pixels wide.
    static QImage renderPage(ReportLayout& layout, QPrinter& printer, int page, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void printPages();

    ReportLayout& layout_;
    QPrinter& printer_;
    int pages_;
    std::function<int()> print_fn_;
    int page_ = 0;
    double zoom_ = 1;
    int painted_ = 0;
    QImage image_;
    QScrollArea* scroll_ = nullptr;
    QLabel* picture_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* ofPages_ = nullptr;
    QAction* print_ = nullptr;
};

}  // namespace tarven
