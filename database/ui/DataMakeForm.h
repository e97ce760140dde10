#pragma once
// DATAMAKE: asks whether a new database is to be created in the data folder. The answer comes
// back in WARNING (the caller sets it true before opening the form): true = create it.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarven {

struct Globals;

class DataMakeForm : public QDialog {
    Q_OBJECT
public:
    explicit DataMakeForm(Globals& g, QWidget* parent = nullptr);

    QPushButton* okButton() const { return ok_; }
    QPushButton* noButton() const { return no_; }
    QLabel* explanation() const { return explanation_; }
    QLineEdit* messageLineBox() const { return message_; }

public slots:
    void ok();               // WARNING true, close
    void reject() override;  // "No" and the Escape key: WARNING false, close

private:
    Globals& g_;
    QLineEdit* message_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* no_ = nullptr;
};

// Opens DATAMAKE modally; the answer is in g.warning afterwards.
void runDataMakeForm(Globals& g, QWidget* parent = nullptr);

}  // namespace tarven
