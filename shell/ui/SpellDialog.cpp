/*
 * Shows the word at which a SpellSession has stopped and turns the user's answer into a call on
 * that session. Each answer slot changes or advances the session and then calls showCurrent(),
 * which displays the next word or accepts the dialog when none is left. The dialog keeps no
 * corrections of its own: the session holds the text, and the caller reads it from there after
 * acceptance.
 */
#include "shell/ui/SpellDialog.h"

#include "shell/ui/FormBlocks.h"
#include "shell/ui/SpellCheck.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace tarven {

// The session is kept by reference and must outlive the dialog. It should be stopped at a word on
// entry, as spellCheck() ensures, because the constructor already shows the current one.
SpellDialog::SpellDialog(SpellSession& session, const QString& caption, QWidget* parent)
    : QDialog(parent), session_(session) {
    setModal(true);
    if (!caption.isEmpty()) setWindowTitle(caption);

    context_ = new QPlainTextEdit(this);
    context_->setObjectName(QStringLiteral("NotInDictionary"));
    context_->setReadOnly(true);
    // Kept out of the focus order, so the keyboard stays with the correction box, the list and the
    // buttons.
    context_->setFocusPolicy(Qt::NoFocus);
    context_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    context_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    context_->setMinimumWidth(context_->fontMetrics().averageCharWidth() * 50);
    context_->setMaximumHeight(context_->fontMetrics().lineSpacing() * 7);
    context_->setPlainText(session_.text());
    changeTo_ = new QLineEdit(this);
    changeTo_->setObjectName(QStringLiteral("ChangeTo"));
    suggestions_ = new QListWidget(this);
    suggestions_->setObjectName(QStringLiteral("Suggestions"));
    suggestions_->setMaximumHeight(suggestions_->fontMetrics().lineSpacing() * 8);

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(context_, QStringLiteral("Not in Dictionary:"), this), 0, 0);
    grid->addWidget(context_, 1, 0);
    grid->addWidget(labelFor(changeTo_, QStringLiteral("Change &To:"), this), 2, 0);
    grid->addWidget(changeTo_, 3, 0);
    grid->addWidget(labelFor(suggestions_, QStringLiteral("&Suggestions:"), this), 4, 0);
    grid->addWidget(suggestions_, 5, 0);

    QPushButton* change = makeButton(QStringLiteral("&Change"), this);
    QPushButton* changeAll = makeButton(QStringLiteral("Change A&ll"), this);
    QPushButton* ignore = makeButton(QStringLiteral("&Ignore"), this);
    QPushButton* ignoreAll = makeButton(QStringLiteral("I&gnore All"), this);
    QPushButton* add = makeButton(QStringLiteral("&Add"), this);
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ignore, ignoreAll, add, change, changeAll}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cancel);
    // Spans rows 1 to 5, which sets the buttons beside everything below the first label.
    grid->addLayout(buttons, 1, 1, 5, 1);
    setLayout(grid);

    connect(change, &QPushButton::clicked, this, &SpellDialog::change);
    connect(changeAll, &QPushButton::clicked, this, &SpellDialog::changeAll);
    connect(ignore, &QPushButton::clicked, this, &SpellDialog::ignore);
    connect(ignoreAll, &QPushButton::clicked, this, &SpellDialog::ignoreAll);
    connect(add, &QPushButton::clicked, this, &SpellDialog::addWord);
    // Corrections already made stay in the session's text, but spellCheck() does not copy them to
    // its caller after a rejection.
    connect(cancel, &QPushButton::clicked, this, &SpellDialog::reject);
    // The change slots read only the Change To box, so a picked suggestion has to be copied there
    // first.
    connect(suggestions_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);
    connect(suggestions_, &QListWidget::itemDoubleClicked, this, &SpellDialog::change);

    showCurrent();
    changeTo_->setFocus();
}

void SpellDialog::showCurrent() {
    if (session_.done()) {
        accept();
        return;
    }
    // After an ignored word the text is the same, and setting it again would needlessly reset the
    // view.
    if (context_->toPlainText() != session_.text()) context_->setPlainText(session_.text());
    const WordSpan span = session_.span();
    QTextCursor cursor(context_->document());
    // The span's offsets serve directly as document positions: start 8 and length 3 put the anchor
    // at 8 and the cursor at 11.
    cursor.setPosition(span.start);
    cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
    // An extra selection colours the word in the view without formatting the document, and setting
    // a new one replaces the mark on the previous word.
    QTextEdit::ExtraSelection mark;
    mark.cursor = cursor;
    mark.format.setForeground(Qt::red);
    mark.format.setFontWeight(QFont::Bold);
    context_->setExtraSelections({mark});
    context_->setTextCursor(cursor);
    context_->ensureCursorVisible();

    const QStringList found = session_.suggestions();
    // Filling the list changes its current row, which would write into the Change To box through
    // currentTextChanged; the box is set once below instead.
    suggestions_->blockSignals(true);
    suggestions_->clear();
    suggestions_->addItems(found);
    if (!found.isEmpty()) suggestions_->setCurrentRow(0);
    suggestions_->blockSignals(false);
    // With no suggestion the word itself is offered for editing, so pressing Change at once leaves
    // it as it stands.
    changeTo_->setText(found.isEmpty() ? session_.word() : found.first());
    changeTo_->selectAll();
}

void SpellDialog::change() {
    session_.change(changeTo_->text());
    showCurrent();
}

void SpellDialog::changeAll() {
    session_.changeAll(changeTo_->text());
    showCurrent();
}

void SpellDialog::ignore() {
    session_.ignore();
    showCurrent();
}

void SpellDialog::ignoreAll() {
    session_.ignoreAll();
    showCurrent();
}

void SpellDialog::addWord() {
    session_.add();
    showCurrent();
}

}  // namespace tarven
