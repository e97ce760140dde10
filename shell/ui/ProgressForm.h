#pragma once
// PROGRESS: a small gauge window, caption "Progress", with a row of 20 numbered square cells
// that turn blue from the left as work proceeds. It is not modal (the forms below it stay
// usable) and has no window-close box.

#include <QColor>
#include <QWidget>
#include <vector>

class QLabel;

namespace tarven {

class ProgressForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCells = 20;

    explicit ProgressForm(QWidget* parent = nullptr);

    // Colours cells 1..n blue and the others white (n is clamped to 0..20).
    void setFilled(int n);
    int filled() const { return filled_; }

    // The colour of cell i (1..20), for tests.
    QColor cellColour(int i) const;
    QLabel* cell(int i) const;

private:
    std::vector<QLabel*> cells_;
    int filled_ = 0;
};

}  // namespace tarven
