#pragma once
// LABELLAYOUT, "Which labels are Unused?": the sheet drawn as two columns of seven framed cells,
// each with its check box "Label No. n" (positions 1-7 down the left column, 8-14 down the
// right), all ticked at opening. "Use the Ticked ones!" answers USELABELS ("T" for a ticked box,
// a blank for an unticked one, in position order) with OKFLG true; Quit (also Escape) answers
// OKFLG false and 14 blanks.

#include "reports/LabelSheet.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QPushButton;

namespace tarven {

struct Globals;
class QuitButton;

class LabelLayoutForm : public QDialog {
    Q_OBJECT
public:
    explicit LabelLayoutForm(QWidget* parent = nullptr);

    QCheckBox* box(int position) const;  // position 1-14; nullptr outside
    QPushButton* useButton() const { return use_; }
    QuitButton* quitButton() const { return quit_; }

    // The protocol variables as the form left them.
    bool okFlag() const { return ok_; }
    const QString& useLabels() const { return useLabels_; }
    // USELABELS of the boxes as they are ticked now.
    QString tickedLabels() const;

public slots:
    // "Use the Ticked ones!": OKFLG true, USELABELS from the boxes, close.
    void useTicked();
    // Quit and Escape: OKFLG false, USELABELS 14 blanks, close.
    void reject() override;

private:
    std::array<QCheckBox*, kLabelPositions> boxes_{};
    QPushButton* use_ = nullptr;
    QuitButton* quit_ = nullptr;
    bool ok_ = true;
    QString useLabels_;
};

// Opens LABELLAYOUT modally over `parent`: USELABELS, or none when the user quit.
std::optional<QString> askUnusedLabels(QWidget* parent);

}  // namespace tarven
