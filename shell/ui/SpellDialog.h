#pragma once
// The spelling dialog: shows each word the checker does not know in its context with the
// checker's suggestions, and answers it with Change, Change All, Ignore, Ignore All or Add.
// It is accepted when the walk reaches the end of the text and rejected by Cancel.

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tarven {

class SpellSession;

class SpellDialog : public QDialog {
    Q_OBJECT
public:
    SpellDialog(SpellSession& session, const QString& caption, QWidget* parent = nullptr);

    QLineEdit* changeToBox() const { return changeTo_; }
    QListWidget* suggestionList() const { return suggestions_; }
    QPlainTextEdit* contextView() const { return context_; }

public slots:
    void change();
    void changeAll();
    void ignore();
    void ignoreAll();
    void addWord();

private:
    void showCurrent();  // or accepts at the end of the text

    SpellSession& session_;
    QPlainTextEdit* context_;
    QLineEdit* changeTo_;
    QListWidget* suggestions_;
};

}  // namespace tarven
