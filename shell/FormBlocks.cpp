/*
 * Builds the widgets that forms are put together from: entry, password and memo boxes, buttons,
 * labels and drawn icons. Text set by code passes through normaliseEntry, which cuts, pads or
 * zero-fills it by kind; a Text box sheds its padding while it has the focus. The focus events
 * also switch the background between yellow and white, except that a popup opening over a box
 * leaves it yellow. PromptsParent lends a form to the prompts as their parent for as long as the
 * object lives.
 */
#include "shell/FormBlocks.h"
#include "shell/FieldText.h"

#include "platform/Prompts.h"
#include "shell/ShortcutPopup.h"

#include <QDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QValidator>

#include <functional>

namespace tarven {

namespace {

// Turns whatever reaches the box, typed or pasted, to upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Every input is Acceptable, so nothing typed is refused; the change is made in `input`
    // itself, which QLineEdit takes back as its text.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Shows the characters of a password box as its echo character.
class EchoStyle : public QProxyStyle {
public:
    explicit EchoStyle(QChar echo) : echo_(echo) {}
    // QLineEdit asks its style which character to draw for hidden text. Other hints go on to the
    // application's style, since no base style is named.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return echo_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar echo_;
};

}  // namespace

// Text is trimmed before it is cut, so trimmed blanks use up none of the width: "AB" at width 5
// becomes "AB" and three blanks. A width of 0 or less sets no limit for Plain and Text;
// GeneratedCode ignores `width`.
QString normaliseEntry(EntryKind kind, int width, const QString& text) {
    switch (kind) {
    case EntryKind::Plain:
        return width > 0 ? text.left(width) : text;
    case EntryKind::Text: {
        const QString t = trimBlanks(text);
        return width > 0 ? t.left(width).leftJustified(width, QLatin1Char(' ')) : t;
    }
    case EntryKind::GeneratedCode: {
        const QString t = trimBlanks(text);
        // An empty code stays empty; padding it would turn a blank box into a code of zeros.
        if (t.isEmpty()) return t;
        return t.left(kCodeWidth).rightJustified(kCodeWidth, QLatin1Char('0'));
    }
    }
    return text;
}

QColor focusedBoxColour() { return QColor(Qt::yellow); }
QColor unfocusedBoxColour() { return QColor(Qt::white); }

void setBoxColour(QWidget* box, const QColor& c) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, c);
    box->setPalette(p);
}

EntryBox::EntryBox(const QString& name, EntryKind kind, int width, QWidget* parent)
    : QLineEdit(parent), kind_(kind) {
    setObjectName(name);
    setMaxLength(kind == EntryKind::GeneratedCode ? kCodeWidth : qMax(1, width));
    // QLineEdit does not own its validator, so the box is made its parent and deletes it.
    setValidator(new UpperCaseValidator(this));
    setBoxColour(this, unfocusedBoxColour());
    attachShortcutPopup(this);
}

void EntryBox::setUpperCase(bool on) {
    if (on == upperCase_) return;
    upperCase_ = on;
    if (on) {
        setValidator(new UpperCaseValidator(this));
    } else {
        const QValidator* old = validator();
        // Detached before it is deleted, so that the box never holds a dangling validator.
        setValidator(nullptr);
        delete old;
    }
}

void EntryBox::setValue(const QString& v) {
    // Upper-casing comes before the cut because it can lengthen the text ("ß" becomes "SS"); the
    // other way round the result could exceed the width.
    QString shown = normaliseEntry(kind_, fieldWidth(), upperCase_ ? v.toUpper() : v);
    if (hasFocus() && kind_ == EntryKind::Text) shown = withoutTrailingBlanks(shown);
    setText(shown);
    // A box narrower than its padded value shows where the text begins, not its blanks.
    if (!hasFocus()) setCursorPosition(0);
}

void EntryBox::focusInEvent(QFocusEvent* e) {
    setBoxColour(this, focusedBoxColour());
    // The padding blanks would fill the box and stop typing at its end; they come back on leaving.
    if (kind_ == EntryKind::Text && text().endsWith(QLatin1Char(' ')))
        setText(withoutTrailingBlanks(text()));
    // Comes after setText: QLineEdit selects the whole text when the focus arrives by Tab, and a
    // later setText would drop that selection.
    QLineEdit::focusInEvent(e);
}

void EntryBox::focusOutEvent(QFocusEvent* e) {
    // The base class emits editingFinished in here, so a slot that reads text() then sees it as
    // typed, before the box tidies it below.
    QLineEdit::focusOutEvent(e);
    // A popup opening over the box (its own right-click popup) is not leaving it.
    if (e->reason() == Qt::PopupFocusReason) return;
    setBoxColour(this, unfocusedBoxColour());
    const QString v = value();
    if (v != text()) setText(v);
    setCursorPosition(0);
}

MaskedBox::MaskedBox(const QString& name, QWidget* parent) : MaskedBox(name, Masking{}, parent) {}

MaskedBox::MaskedBox(const QString& name, const Masking& masking, QWidget* parent)
    : EntryBox(name, EntryKind::Plain, masking.maxLength, parent) {
    // The EntryBox constructor has installed the upper-case validator; a masking that keeps case
    // has it removed here, or passwords would change as they are typed.
    setUpperCase(masking.upperCase);
    auto* style = new EchoStyle(masking.echo);
    // setStyle does not take ownership, so the style is tied to the box's lifetime here.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

MemoBox::MemoBox(const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(name);
    // Tab moves to the next field instead of going into the memo as a character.
    setTabChangesFocus(true);
    setBoxColour(this, unfocusedBoxColour());
    attachShortcutPopup(this);
}

void MemoBox::focusInEvent(QFocusEvent* e) {
    setBoxColour(this, focusedBoxColour());
    QPlainTextEdit::focusInEvent(e);
}

void MemoBox::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::PopupFocusReason) setBoxColour(this, unfocusedBoxColour());
    QPlainTextEdit::focusOutEvent(e);
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an entry box
    // could then press one.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QuitButton::QuitButton(QDialog* form) : QPushButton(form) {
    setObjectName(QStringLiteral("Quit"));
    setAutoDefault(false);
    setDefault(false);
    const QIcon icon = style()->standardIcon(QStyle::SP_DialogCloseButton);
    if (icon.isNull()) setText(QStringLiteral("Quit"));
    else setIcon(icon);
    setAccessibleName(QStringLiteral("Quit"));
    setToolTip(QStringLiteral("Quit"));
    // Must follow setText, which resets a button's shortcut to the one its caption marks. Escape
    // thus takes the same path as a click: clicked, then reject.
    setShortcut(QKeySequence(Qt::Key_Escape));
    connect(this, &QPushButton::clicked, form, &QDialog::reject);
}

// The row has no parent; the caller must add it to a layout or a widget, which then takes it over.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons, bool alignRight) {
    auto* row = new QHBoxLayout;
    if (alignRight) row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

QLineEdit* messageLine(const QString& text, QWidget* parent) {
    auto* line = new QLineEdit(text, parent);
    line->setObjectName(QStringLiteral("MessageLine"));
    line->setReadOnly(true);
    // Tab and mouse clicks pass the line by, so it is never a stop between the entry boxes.
    line->setFocusPolicy(Qt::NoFocus);
    return line;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    // Scales the inherited size, so a 10-point font gives a 14-point heading.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* labelFor(QWidget* box, const QString& label, QWidget* parent) {
    auto* l = new QLabel(label, parent);
    // An "&" shortcut in the label's text now moves the focus to `box`.
    l->setBuddy(box);
    return l;
}

QLabel* addLabelledRow(QFormLayout* form, const QString& label, QWidget* box) {
    // A layout not yet set on a widget gives no parent here; Qt then parents the label when the
    // layout is installed.
    QLabel* l = labelFor(box, label, form->parentWidget());
    form->addRow(l, box);
    return l;
}

// The old parent is read before the new one is set, so nested objects restore correctly provided
// they end in reverse order. `prompts` must outlive this object.
PromptsParent::PromptsParent(Prompts& prompts, QWidget* form)
    : prompts_(prompts), previous_(prompts.parent()) {
    prompts_.setParent(form);
}

PromptsParent::~PromptsParent() { prompts_.setParent(previous_); }

namespace {

// A small picture drawn in code where the desktop theme has none.
QIcon drawnPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon printerPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    // Order matters, as later shapes cover earlier ones: the body (y 12 to 24) hides the foot of
    // the upper sheet, which ends at 13, and the lower sheet, from y 20, lies over the body.
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));   // the paper going in
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // the body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 20, 16, 9));   // the paper coming out
        p.drawLine(QPointF(11, 24), QPointF(21, 24));
    });
}

QIcon previewPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 18, 24));   // the page
        // Three lines of text, at y 7, 11 and 15.
        for (int y = 7; y <= 15; y += 4) p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QPointF(19, 19), 6, 6);  // the lens
        p.setPen(QPen(Qt::black, 3));
        // Starts just outside the lens: on the diagonal its rim lies at about 19 + 4.2 = 23.2.
        p.drawLine(QPointF(23.5, 23.5), QPointF(29, 29));  // its handle
    });
}

}  // namespace tarven
