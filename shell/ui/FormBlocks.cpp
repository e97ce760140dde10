#include "shell/ui/FormBlocks.h"
#include "shell/FieldText.h"

#include "platform/DbfTable.h"
#include "platform/Prompts.h"
#include "shell/ui/EditMenu.h"
#include "shell/ui/ShortcutPopup.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

#ifdef TARVEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tarven {

// Every change of an entry box's text, typed, pasted, dropped or set, passes the box's rules here.
class EntryValidator : public QValidator {
public:
    explicit EntryValidator(EntryBox* box) : QValidator(box), box_(box) {}
    State validate(QString& input, int& pos) const override {
        box_->keep(input, pos);
        return Acceptable;
    }

private:
    EntryBox* box_;
};

// The words beside a box that say what one attempt left out. They show below the box for a few
// seconds, or until the box is left; each attempt that leaves something out shows them once.
class LeftOutNotice : public QObject {
public:
    LeftOutNotice(QWidget* box, std::function<void(const QString&)> shown)
        : QObject(box), box_(box), shown_(std::move(shown)) {}

    // Gathers what one attempt left out; the words show when the attempt's event is done.
    void note(const KeptText& kept, int width, bool masked) {
        if (!kept.anyLeftOut()) return;
        pending_.refused += kept.refused;
        pending_.refusedUpper += kept.refusedUpper;
        pending_.cut = pending_.cut || kept.cut;
        width_ = width;
        masked_ = masked;
        if (!scheduled_) {
            // Edits that come from outside an event of the box (the Edit pad, the popup) show it
            // once the event loop is back.
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] { flush(); });
        }
    }

    // Shows the gathered words, if any; returns them.
    QString flush() {
        scheduled_ = false;
        if (!pending_.anyLeftOut()) return {};
        pending_.refused.removeDuplicates();
        pending_.refusedUpper.removeDuplicates();
        const QString words = leftOutNotice(pending_, width_, masked_);
        pending_ = KeptText{};
        show(words);
        shown_(words);
        return words;
    }

    void hide() {
        if (label_) label_->hide();
    }

private:
    void show(const QString& words) {
        if (!box_->isVisible()) return;
        if (!label_) {
            label_ = new QLabel(box_, Qt::ToolTip | Qt::FramelessWindowHint);
            label_->setObjectName(QStringLiteral("LeftOutNotice"));
            label_->setForegroundRole(QPalette::ToolTipText);
            label_->setBackgroundRole(QPalette::ToolTipBase);
            label_->setPalette(tipPalette());
            label_->setAutoFillBackground(true);
            label_->setFrameStyle(QFrame::Box | QFrame::Plain);
            label_->setMargin(4);
            label_->setWordWrap(true);
            label_->setMaximumWidth(420);
            timer_ = new QTimer(this);
            timer_->setSingleShot(true);
            connect(timer_, &QTimer::timeout, label_, &QWidget::hide);
        }
        label_->setText(words);
        label_->setAccessibleName(words);
        label_->adjustSize();
        label_->move(box_->mapToGlobal(QPoint(0, box_->height() + 2)));
        label_->show();
        label_->raise();
        timer_->start(6000);
        QApplication::beep();
    }

    static QPalette tipPalette() {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
        return p;
    }

    QWidget* box_;
    std::function<void(const QString&)> shown_;
    QPointer<QLabel> label_;
    QTimer* timer_ = nullptr;
    KeptText pending_;
    int width_ = 0;
    bool masked_ = false;
    bool scheduled_ = false;
};

namespace {

// A label's text as a screen reader says it: without the access-key marks.
QString spokenLabel(const QString& label) {
    QString t = label;
    t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t.trimmed();
}

// Names a box after its label: a screen reader finds a buddy label only among the box's
// siblings, and a box inside a compound control (or a label moved elsewhere) is not one.
void nameAfterLabel(QWidget* box, const QString& label) {
    if (box && box->accessibleName().isEmpty() && !spokenLabel(label).isEmpty())
        box->setAccessibleName(spokenLabel(label));
}

// Whether Windows-1252 holds `text` (one character, perhaps two code units).
bool codePageHolds(const QString& text) {
    const QByteArray bytes = encodeCp1252(text);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '?' && text.at(i) != QLatin1Char('?')) return false;
    return true;
}

// How a character is named in the notice: control codes and blanks by their number.
QString shownCharacter(const QString& c) {
    const char32_t code = c.toUcs4().value(0);
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
        return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\u201C") + c + QStringLiteral("\u201D");
}

// Shows the characters of a password box as its echo character.
class EchoStyle : public QProxyStyle {
public:
    explicit EchoStyle(QChar echo) : echo_(echo) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return echo_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar echo_;
};

}  // namespace

KeptText keepTyped(const QString& typed, const TypingRules& rules, int room) {
    KeptText kept;
    kept.text.reserve(typed.size());
    const qsizetype n = typed.size();
    for (qsizetype i = 0; i < n; ++i) {
        QString c(typed.at(i));
        if (typed.at(i).isHighSurrogate() && i + 1 < n && typed.at(i + 1).isLowSurrogate())
            c += typed.at(++i);
        const QChar first = c.at(0);
        QString keep;
        if (rules.singleLine && c.size() == 1 && first.isSpace()) {
            // A pasted line break, tab or other white space is a blank here; CR LF is one break.
            if (first == QLatin1Char('\r') && i + 1 < n && typed.at(i + 1) == QLatin1Char('\n')) ++i;
            keep = QStringLiteral(" ");
        } else if (!rules.singleLine && (first == QLatin1Char('\n') || first == QLatin1Char('\t'))) {
            keep = c;
        } else if (!rules.singleLine && first == QLatin1Char('\r')) {
            keep = QStringLiteral("\n");
            if (i + 1 < n && typed.at(i + 1) == QLatin1Char('\n')) ++i;
        } else if (c.size() == 1 && first.category() == QChar::Other_Control) {
            kept.refused << c;
            continue;
        } else {
            keep = rules.upperCase ? c.toUpper() : c;
            if (rules.codePage && !codePageHolds(keep)) {
                if (codePageHolds(c)) kept.refusedUpper << c;
                else kept.refused << c;
                continue;
            }
        }
        if (kept.cut || (room >= 0 && kept.text.size() + keep.size() > room)) {
            kept.cut = true;
            continue;
        }
        kept.text += keep;
    }
    kept.changed = kept.text != typed;
    return kept;
}

QString leftOutNotice(const KeptText& kept, int width, bool masked) {
    QStringList lines;
    auto named = [masked](const QStringList& chars) {
        if (masked) return QStringLiteral("A character");
        QStringList shown;
        for (const QString& c : chars) shown << shownCharacter(c);
        return shown.join(QStringLiteral(", "));
    };
    auto was = [masked](const QStringList& chars) {
        return chars.size() > 1 && !masked ? QStringLiteral("were") : QStringLiteral("was");
    };
    if (!kept.refused.isEmpty())
        lines << named(kept.refused) + QStringLiteral(" cannot be kept and ") + was(kept.refused) +
                     QStringLiteral(
                         " left out: only the letters and signs of Western European languages "
                         "(Windows-1252) travel in survey packages.");
    if (!kept.refusedUpper.isEmpty())
        lines << named(kept.refusedUpper) + QStringLiteral(" ") + was(kept.refusedUpper) +
                     QStringLiteral(
                         " left out: this box keeps capitals, and the capital letter cannot "
                         "travel in survey packages.");
    if (kept.cut)
        lines << (width > 0
                      ? QStringLiteral("The box is full: it holds %1 characters, so the rest was left out.")
                            .arg(width)
                      : QStringLiteral("The box is full, so the rest was left out."));
    return lines.join(QLatin1Char('\n'));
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
    notice_ = new LeftOutNotice(this, [this](const QString& words) { emit leftOut(words); });
    setObjectName(name);
    setMaxLength(kind == EntryKind::GeneratedCode ? kCodeWidth : qMax(1, width));
    setValidator(new EntryValidator(this));
    // Wide enough to show the whole field (up to 40 capitals; longer fields scroll).
    const int shown = std::min(maxLength(), 40);
    const int capital = fontMetrics().horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 26;
    setMinimumWidth(capital * shown + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) +
                    10);
    setBoxColour(this, unfocusedBoxColour());
    attachShortcutPopup(this);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
    // A typed or pasted text that the full box cannot take.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // (A validator of the form's own refusing a character is not the box being full.)
        if (text().size() < maxLength()) return;
        KeptText full;
        full.cut = true;
        notice_->note(full, fieldWidth(), echoMode() != QLineEdit::Normal);
    });
}

TypingRules EntryBox::typingRules() const {
    // Settings boxes (folders, mail settings, keys, passwords) never reach a table or a package.
    return TypingRules{upperCase_, true, kind_ != EntryKind::Plain};
}

void EntryBox::setUpperCase(bool on) { upperCase_ = on; }

void EntryBox::typeIn(int start, int end, const QString& typed) {
    const QString now = text();
    start = qBound(0, start, int(now.size()));
    end = qBound(start, end, int(now.size()));
    const QString head = now.left(start);
    const QString tail = now.mid(end);
    const KeptText kept = keepTyped(typed, typingRules(), fieldWidth() - int(head.size() + tail.size()));
    notice_->note(kept, fieldWidth(), echoMode() != QLineEdit::Normal);
    // What the rules kept is what the validator sees again: it passes unchanged.
    setText(head + kept.text + tail);
    setCursorPosition(int(head.size() + kept.text.size()));
}

void EntryBox::keep(QString& input, int& pos) {
    if (input == shown_) return;
    if (setting_) {
        // The program's own value: shown as it is stored, only in capitals.
        if (upperCase_) input = input.toUpper().left(fieldWidth());
        pos = qBound(0, pos, int(input.size()));
        return;
    }
    // What changed: the part between what stayed the same at both ends.
    const qsizetype oldSize = shown_.size();
    const qsizetype newSize = input.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && shown_.at(head) == input.at(head)) ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           shown_.at(oldSize - 1 - tail) == input.at(newSize - 1 - tail))
        ++tail;
    // Never split a pair of code units that stands for one character.
    if (head > 0 && input.at(head - 1).isHighSurrogate()) --head;
    if (tail > 0 && input.at(newSize - tail).isLowSurrogate()) --tail;
    const QString middle = input.mid(head, newSize - head - tail);
    const int room = fieldWidth() - int(head + tail);
    const KeptText kept = keepTyped(middle, typingRules(), room);
    notice_->note(kept, fieldWidth(), echoMode() != QLineEdit::Normal);
    if (!kept.changed) return;
    int newPos = pos;
    if (pos >= newSize - tail) newPos = int(pos - (middle.size() - kept.text.size()));
    else if (pos > head)
        newPos = int(head + keepTyped(middle.left(pos - head), typingRules(), room).text.size());
    input = input.left(head) + kept.text + input.right(tail);
    pos = qBound(0, newPos, int(input.size()));
}

bool EntryBox::event(QEvent* e) {
    const bool done = QLineEdit::event(e);
    if (notice_ && e->type() != QEvent::Timer) notice_->flush();
    return done;
}

void EntryBox::setValue(const QString& v) {
    QString shown = normaliseEntry(kind_, fieldWidth(), upperCase_ ? v.toUpper() : v);
    if (hasFocus() && kind_ == EntryKind::Text) shown = withoutTrailingBlanks(shown);
    setting_ = true;
    setText(shown);
    setting_ = false;
    // A box narrower than its padded value shows where the text begins, not its blanks.
    if (!hasFocus()) setCursorPosition(0);
}

void EntryBox::focusInEvent(QFocusEvent* e) {
    setBoxColour(this, focusedBoxColour());
    // The padding blanks would fill the box and stop typing at its end; they come back on leaving.
    if (kind_ == EntryKind::Text && text().endsWith(QLatin1Char(' '))) setText(withoutTrailingBlanks(text()));
    QLineEdit::focusInEvent(e);
}

void EntryBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A popup opening over the box (its own right-click popup) is not leaving it.
    if (e->reason() == Qt::PopupFocusReason) return;
    notice_->hide();
    setBoxColour(this, unfocusedBoxColour());
    const QString v = value();
    if (v != text()) setText(v);
    setCursorPosition(0);
}

MaskedBox::MaskedBox(const QString& name, QWidget* parent) : MaskedBox(name, Masking{}, parent) {}

MaskedBox::MaskedBox(const QString& name, const Masking& masking, QWidget* parent)
    : EntryBox(name, EntryKind::Plain, masking.maxLength, parent) {
    setUpperCase(masking.upperCase);
    auto* style = new EchoStyle(masking.echo);
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

MemoBox::MemoBox(const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
    notice_ = new LeftOutNotice(this, [this](const QString& words) { emit leftOut(words); });
    setObjectName(name);
    setTabChangesFocus(true);
    setBoxColour(this, unfocusedBoxColour());
    attachShortcutPopup(this);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { keepInserted(position, added); });
}

void MemoBox::setValue(const QString& v) {
    setting_ = true;
    setPlainText(v);
    setting_ = false;
}

void MemoBox::focusInEvent(QFocusEvent* e) {
    setBoxColour(this, focusedBoxColour());
    QPlainTextEdit::focusInEvent(e);
}

void MemoBox::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::PopupFocusReason) {
        setBoxColour(this, unfocusedBoxColour());
        notice_->hide();
    }
    QPlainTextEdit::focusOutEvent(e);
}

namespace {

// The rules of a several-line box: kept as typed, line breaks and tabs kept.
constexpr TypingRules kMemoRules{false, false, true};

}  // namespace

void MemoBox::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    // Keys that type no character (arrows, Return, Backspace, shortcuts) go as they are.
    bool types = !typed.isEmpty();
    for (const QChar c : typed)
        if (c.category() == QChar::Other_Control) types = false;
    if (!types || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const KeptText kept = keepTyped(typed, kMemoRules);
    notice_->note(kept, 0, false);
    if (!kept.changed) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    if (kept.text.isEmpty()) return;
    QKeyEvent keptKey(e->type(), e->key(), e->modifiers(), kept.text, e->isAutoRepeat(), ushort(e->count()));
    QPlainTextEdit::keyPressEvent(&keptKey);
}

void MemoBox::inputMethodEvent(QInputMethodEvent* e) {
    const KeptText kept = keepTyped(e->commitString(), kMemoRules);
    if (!kept.changed) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    notice_->note(kept, 0, false);
    QInputMethodEvent keptInput(e->preeditString(), e->attributes());
    keptInput.setCommitString(kept.text, e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&keptInput);
}

void MemoBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const KeptText kept = keepTyped(source->text(), kMemoRules);
    notice_->note(kept, 0, false);
    QMimeData plain;
    plain.setText(kept.text);
    QPlainTextEdit::insertFromMimeData(&plain);
}

void MemoBox::keepInserted(int position, int added) {
    if (setting_ || added <= 0) return;
    QTextCursor c(document());
    c.setPosition(position);
    c.setPosition(qMin(position + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = c.selectedText();
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    inserted.replace(QChar::LineSeparator, QLatin1Char('\n'));
    const KeptText kept = keepTyped(inserted, kMemoRules);
    if (!kept.changed) return;
    notice_->note(kept, 0, false);
    // Part of the same step for Undo as the insertion itself.
    setting_ = true;
    c.joinPreviousEditBlock();
    c.insertText(kept.text);
    c.endEditBlock();
    setting_ = false;
}

void MemoBox::typeOver(const QString& text) {
    const KeptText kept = keepTyped(text, kMemoRules);
    notice_->note(kept, 0, false);
    QTextCursor c = textCursor();
    c.select(QTextCursor::Document);
    c.insertText(kept.text);
    setTextCursor(c);
}

bool MemoBox::event(QEvent* e) {
    const bool done = QPlainTextEdit::event(e);
    if (notice_ && e->type() != QEvent::Timer) notice_->flush();
    return done;
}

namespace {

// F8: the start date typed into the focused box.
class F8Text : public QObject {
public:
    F8Text(QObject* parent, QString text) : QObject(parent), text_(std::move(text)) {
        setObjectName(QStringLiteral("tarvenF8Text"));
    }
    void setText(const QString& text) { text_ = text; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F8 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w != QApplication::focusWidget() || !takesText(w)) return false;
        // The date goes in as typed characters, through the box's own rules.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text_);
        QApplication::sendEvent(w, &typed);
        return true;
    }

private:
    static bool takesText(QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly() && line->isEnabled();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly() && plain->isEnabled();
        if (auto* rich = qobject_cast<QTextEdit*>(w)) return !rich->isReadOnly() && rich->isEnabled();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return !spin->isReadOnly() && spin->isEnabled();
        return false;
    }

    QString text_;
};

// Enter on a focused push button presses it, as Space does.
class EnterPresses : public QObject {
public:
    explicit EnterPresses(QPushButton* button) : QObject(button) {
        setObjectName(QStringLiteral("tarvenEnterPresses"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus()) return false;
        if (!key->isAutoRepeat()) button->animateClick();
        return true;
    }
};

}  // namespace

namespace {

const char* const kFormScrollName = "tarvenFormScroll";

// The scroll area a form too large for its screen is wrapped in: a part of the form itself.
bool isFormScroll(const QObject* o) {
    return o && o->objectName() == QLatin1String(kFormScrollName) && qobject_cast<const QScrollArea*>(o);
}

// A part of a composite control (a spin box's editor, a combo box's, a grid's viewport).
bool insideComposite(const QWidget* w, const QWidget* form) {
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (isFormScroll(p)) continue;
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QMenuBar*>(p))
            return true;
    }
    return false;
}

bool isPushButton(const QWidget* w) { return qobject_cast<const QPushButton*>(w) != nullptr; }

// The program's own forms (not the toolkit's message boxes, file and print dialogs).
bool isProgramForm(const QObject* o) {
    const auto* dialog = qobject_cast<const QDialog*>(o);
    return dialog && dialog->isWindow() &&
           QByteArray(dialog->metaObject()->className()).startsWith("tarven::");
}

// A text box that shows a value and takes none: read with the screen reader's review keys, it is
// no stop for Tab (it would stand between the user and the buttons).
bool isReadOnlyBox(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->isReadOnly();
    return false;
}

const char* const kTabStopBefore = "tarvenTabStop";

// Takes a read-only box out of the Tab order, and puts it back when it takes input again.
void placeReadOnlyBox(QWidget* w) {
    if (isReadOnlyBox(w)) {
        if (!(w->focusPolicy() & Qt::TabFocus)) return;
        w->setProperty(kTabStopBefore, int(w->focusPolicy()));
        w->setFocusPolicy(Qt::ClickFocus);
    } else if (const QVariant before = w->property(kTabStopBefore); before.isValid()) {
        w->setFocusPolicy(Qt::FocusPolicy(before.toInt()));
        w->setProperty(kTabStopBefore, QVariant());
    }
}

// The spoken name of a control: its accessible name, else its text.
QString spokenName(QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return spokenLabel(b->text());
    return {};
}

// Buttons that share a spoken name ("Pick", "Spellcheck", "Browse", "Clear") are named after
// what they act on: the box they were made for, else the nearest box to their left on their line.
void nameSharedButtons(QDialog* form) {
    QMap<QString, QList<QPushButton*>> byName;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->isVisibleTo(form) && !spokenName(b).isEmpty()) byName[spokenName(b)] << b;
    QList<QWidget*> boxes;
    for (QWidget* w : form->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
             qobject_cast<QAbstractItemView*>(w)) &&
            w->isVisibleTo(form) && !insideComposite(w, form))
            boxes << w;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.value().size() < 2) continue;
        for (QPushButton* b : it.value()) {
            QWidget* target = qobject_cast<QWidget*>(b->property("tarvenActsOn").value<QObject*>());
            if (!target) {
                const QRect br(b->mapTo(form, QPoint(0, 0)), b->size());
                int nearest = INT_MAX;
                for (QWidget* box : boxes) {
                    const QRect r(box->mapTo(form, QPoint(0, 0)), box->size());
                    const bool sameLine = r.top() <= br.center().y() && br.center().y() <= r.bottom();
                    const bool sameTop = qAbs(r.top() - br.top()) <= br.height() / 2;
                    if (!(sameLine || sameTop) || r.right() > br.left()) continue;
                    if (br.left() - r.right() < nearest) {
                        nearest = br.left() - r.right();
                        target = box;
                    }
                }
            }
            if (!target) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
            const QString what = iface ? iface->text(QAccessible::Name).trimmed() : QString();
            if (!what.isEmpty()) b->setAccessibleName(it.key() + QLatin1Char(' ') + what);
        }
    }
}

// Room a window manager's frame takes around a form (title bar and borders).
QSize frameAllowance(const QWidget* form) {
    if (form->isVisible() && form->frameGeometry().size() != form->size())
        return form->frameGeometry().size() - form->size();
    const int title = form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, form);
    return {12, qMax(title, 24) + 12};
}

// Wraps what `form` shows, all but its menu bar, in a scroll area.
void wrapInScrollArea(QWidget* form) {
    QLayout* layout = form->layout();
    if (!layout || form->findChild<QScrollArea*>(QLatin1String(kFormScrollName), Qt::FindDirectChildrenOnly))
        return;
    QWidget* bar = layout->menuBar();
    if (bar) layout->setMenuBar(nullptr);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tarvenFormContent"));
    content->setLayout(layout);  // takes the layout, and the widgets in it, from the form
    auto* area = new QScrollArea(form);
    area->setObjectName(QLatin1String(kFormScrollName));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(content);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (bar) outer->setMenuBar(bar);
    outer->addWidget(area);
    // The focused control is scrolled into view however it got the focus.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now, 8, 8);
    });
    // And the control the form opens on, once the form is laid out.
    QTimer::singleShot(0, area, [area] {
        QWidget* now = area->window()->focusWidget();
        if (now && area->widget() && area->widget()->isAncestorOf(now)) area->ensureWidgetVisible(now, 8, 8);
    });
}

}  // namespace

void fitToScreen(QWidget* form, const QRect& available) {
    if (!form || available.isEmpty()) return;
    const QSize room = available.size() - frameAllowance(form);
    if (QLayout* layout = form->layout()) layout->activate();
    QSize least = form->minimumSize().expandedTo(form->minimumSizeHint());
    if (least.width() > room.width() || least.height() > room.height()) {
        wrapInScrollArea(form);
        if (QLayout* layout = form->layout()) layout->activate();
    }
    // What cannot shrink now scrolls: the form may be as small as the screen.
    if (form->minimumWidth() > room.width() || form->minimumHeight() > room.height())
        form->setMinimumSize(qMin(form->minimumWidth(), room.width()),
                             qMin(form->minimumHeight(), room.height()));
    if (form->maximumWidth() < form->minimumWidth() || form->maximumHeight() < form->minimumHeight())
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize size = form->size().boundedTo(room).expandedTo(form->minimumSize());
    if (size != form->size()) form->resize(size);
    // Inside the screen, frame and all.
    const QSize outer = size + frameAllowance(form);
    QPoint at = form->pos();
    at.setX(qBound(available.left(), at.x(), qMax(available.left(), available.right() + 1 - outer.width())));
    at.setY(qBound(available.top(), at.y(), qMax(available.top(), available.bottom() + 1 - outer.height())));
    if (at != form->pos()) form->move(at);
}

namespace {

// Opens the focused control's right-click popup at its text cursor, as the Menu key does.
void openContextMenuByKey(QWidget* w) {
    QPoint pos = w->rect().center();
    const QRect cursor = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (cursor.isValid() && w->rect().contains(cursor.center())) pos = cursor.center();
    QContextMenuEvent e(QContextMenuEvent::Keyboard, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
}

class FormConventions : public QObject {
public:
    explicit FormConventions(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("tarvenFormConventions"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: return contextMenuKey(watched, static_cast<QKeyEvent*>(e));
        case QEvent::ReadOnlyChange: readOnlyChanged(watched); return false;
        case QEvent::Polish:
        case QEvent::Show: break;
        default: return false;
        }
        if (!isProgramForm(watched)) return false;
        auto* form = static_cast<QDialog*>(watched);
        if (e->type() == QEvent::Polish) {
            addEditPad(form);
            return false;
        }
        if (!form->property("tarvenConventions").toBool()) {
            form->setProperty("tarvenConventions", true);
            nameFromLabels(form);
            attachPopups(form);
            for (QWidget* w : form->findChildren<QWidget*>()) placeReadOnlyBox(w);
            nameSharedButtons(form);
            setReadingTabOrder(form);
            if (!(form->windowFlags() & Qt::WindowCloseButtonHint) &&
                (form->windowFlags() & Qt::CustomizeWindowHint))
                offerNoCloseButton(form);
        }
        if (QScreen* screen = form->screen()) fitToScreen(form, screen->availableGeometry());
        return false;
    }

private:
    // Shift+F10 opens the right-click popup, as the Menu key does.
    static bool contextMenuKey(QObject* watched, QKeyEvent* key) {
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w != QApplication::focusWidget()) return false;
        openContextMenuByKey(w);
        return true;
    }

    static void readOnlyChanged(QObject* watched) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !isProgramForm(w->window()) || !w->window()->property("tarvenConventions").toBool()) return;
        placeReadOnlyBox(w);
        setReadingTabOrder(w->window());
    }

    static void addEditPad(QDialog* form) {
        QLayout* layout = form->layout();
        if (!layout || layout->menuBar()) return;
        // A window of a fixed size (the progress window) has no boxes to edit and no room.
        if (form->minimumSize() == form->maximumSize()) return;
        auto* bar = new QMenuBar(form);
        bar->setObjectName(QStringLiteral("EditPadBar"));
        installEditMenu(bar);
        layout->setMenuBar(bar);
    }

    // Every box whose label was made without labelFor carries the label's text as its name.
    static void nameFromLabels(QDialog* form) {
        for (QLabel* label : form->findChildren<QLabel*>()) {
            QWidget* box = label->buddy();
            if (!box) continue;
            nameAfterLabel(box, label->text());
            if (QWidget* proxy = box->focusProxy()) nameAfterLabel(proxy, label->text());
        }
    }

    static void attachPopups(QDialog* form) {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->property("tarvenNoPopup").toBool() || insideComposite(w, form)) continue;
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QComboBox*>(w))
                attachShortcutPopup(w);
        }
    }
};

}  // namespace

namespace {

// A control made of parts whose focus goes to one of them (the look-up-or-add code box): it
// moves in the Tab order as one.
bool isCompound(const QWidget* w) {
    const QWidget* proxy = w->focusProxy();
    return proxy && w->isAncestorOf(proxy);
}

bool insideCompound(const QWidget* w, const QWidget* form) {
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (isCompound(p)) return true;
    return false;
}

}  // namespace

QList<QWidget*> readingOrder(QWidget* form) {
    struct Placed {
        QWidget* w;
        QRect r;
    };
    std::vector<Placed> placed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->window() != form || !w->isVisibleTo(form)) continue;
        if (insideComposite(w, form) || insideCompound(w, form)) continue;
        const QWidget* taker = w;
        if (w->focusProxy()) {
            if (!isCompound(w)) continue;
            taker = w->focusProxy();
            while (taker->focusProxy()) taker = taker->focusProxy();
        }
        if (!(taker->focusPolicy() & Qt::TabFocus)) continue;
        placed.push_back({w, QRect(w->mapTo(form, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.r.top() < b.r.top(); });
    std::vector<std::vector<Placed>> lines;
    for (const Placed& p : placed) {
        if (!lines.empty()) {
            const Placed& first = lines.back().front();
            const int tolerance = qMin(first.r.height(), p.r.height()) / 2;
            if (p.r.top() - first.r.top() <= tolerance) {
                lines.back().push_back(p);
                continue;
            }
        }
        lines.push_back({p});
    }
    // The boxes, lists and grids first, so that Tab from one box goes to the next box and never
    // to a button beside it ("Clear Entries" beside the name would wipe the form); then the
    // buttons, each in its place on the screen.
    QList<QWidget*> inputs;
    QList<QWidget*> buttons;
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Placed& a, const Placed& b) { return a.r.left() < b.r.left(); });
        for (const Placed& p : line) (isPushButton(p.w) ? buttons : inputs) << p.w;
    }
    return inputs + buttons;
}

void setReadingTabOrder(QWidget* form) {
    if (QLayout* layout = form->layout()) layout->activate();
    const QList<QWidget*> order = readingOrder(form);
    if (order.isEmpty()) return;
    // The chain starts right after the form itself, so that Tab from the last control comes back
    // round to the first.
    QWidget::setTabOrder(form, order.front());
    for (qsizetype i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void focusBox(QWidget* box) {
    if (!box) return;
    box->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
}

namespace {

// A drop-down list says its label as its name and its item as its value (the toolkit's own
// says the item for both on some desktops).
class LabelledComboAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Name) {
            if (!box->accessibleName().isEmpty()) return box->accessibleName();
            for (const QLabel* label : box->window()->findChildren<QLabel*>())
                if (label->buddy() == box) return spokenLabel(label->text());
            return box->currentText();
        }
        if (t == QAccessible::Value) return box->currentText();
        return QAccessibleWidget::text(t);
    }
};

// An entry box as a screen reader, an on-screen keyboard or a dictation tool sees it: its text
// with the cursor and selection, and insert, replace, delete and set calls that pass the box's
// rules as typing does (the toolkit's own put the text in unchecked and cut it at the box's
// width without a word).
class EntryBoxAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit EntryBoxAccessible(EntryBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        if (t == QAccessible::Name) {
            QString name = QAccessibleWidget::text(t);
            if (name.isEmpty()) name = box()->placeholderText();
            return name;
        }
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!box()->isReadOnly()) box()->typeIn(0, int(box()->text().size()), text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !box()->isReadOnly();
        s.readOnly = box()->isReadOnly();
        s.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        s.selectableText = true;
        return s;
    }

    // The text interface.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !box()->hasSelectedText()) return;
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(box()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString t = shown();
        const QFontMetrics fm = box()->fontMetrics();
        const QRect inside = box()->style()->subElementRect(QStyle::SE_LineEditContents, nullptr, box());
        const int x = inside.left() + fm.horizontalAdvance(t.left(offset));
        const int w = offset < t.size() ? fm.horizontalAdvance(t.at(offset)) : 1;
        const QRect r(x, inside.top() + (inside.height() - fm.height()) / 2, w, fm.height());
        return QRect(box()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // The editable text interface.
    void deleteText(int start, int end) override { typeIn(start, end, QString()); }
    void insertText(int offset, const QString& text) override { typeIn(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { typeIn(start, end, text); }

private:
    EntryBox* box() const { return static_cast<EntryBox*>(widget()); }
    void typeIn(int start, int end, const QString& text) {
        if (!box()->isReadOnly()) box()->typeIn(start, end, text);
    }
    // What the box shows: a masked box's characters are not told.
    QString shown() const {
        if (box()->echoMode() == QLineEdit::Normal) return box()->text();
        return QString(box()->text().size(), QLatin1Char('*'));
    }
};

// A grid as a screen reader sees it, the toolkit's own with one change: a cell says it has the
// focus only while its grid has it. (The toolkit's cell says so whenever it is the grid's current
// cell, so that a grid below an open form would be a second focus beside the box being typed in.)
class CellWithoutStrayFocus : public QAccessibleInterface {
public:
    CellWithoutStrayFocus(QAbstractItemView* view, QAccessible::Id cell) : view_(view), cell_(cell) {}

    QAccessibleInterface* cell() const { return QAccessible::accessibleInterface(cell_); }
    bool isValid() const override { return view_ && cell() && cell()->isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return cell() ? cell()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation r) const override {
        return cell() ? cell()->relations(r) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return cell() ? cell()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (cell()) cell()->setText(t, text);
    }
    QRect rect() const override { return cell() ? cell()->rect() : QRect(); }
    QAccessible::Role role() const override { return cell() ? cell()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State s = cell() ? cell()->state() : QAccessible::State();
        if (!view_ || !view_->hasFocus()) s.focused = false;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return cell() ? cell()->interface_cast(t) : nullptr;
    }

private:
    QPointer<QAbstractItemView> view_;
    QAccessible::Id cell_;
};

class GridWithoutStrayFocus : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    GridWithoutStrayFocus(QAbstractItemView* view, QAccessibleInterface* grid)
        : view_(view), grid_(QAccessible::uniqueId(grid)) {}
    ~GridWithoutStrayFocus() override {
        for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
        if (QAccessible::accessibleInterface(grid_)) QAccessible::deleteAccessibleInterface(grid_);
    }

    // The interface as the toolkit made it.
    QAccessibleInterface* grid() const { return QAccessible::accessibleInterface(grid_); }
    QAccessibleTableInterface* table() const { return grid() ? grid()->tableInterface() : nullptr; }
    // A cell of the toolkit's, as this grid shows it.
    QAccessibleInterface* shown(QAccessibleInterface* cell) const {
        if (!cell || cell->object()) return cell;  // (the headers' own objects pass as they are)
        const QAccessible::Id id = QAccessible::uniqueId(cell);
        if (const QAccessible::Id mine = cells_.value(id); mine && QAccessible::accessibleInterface(mine))
            return QAccessible::accessibleInterface(mine);
        auto* wrapped = new CellWithoutStrayFocus(view_, id);
        cells_.insert(id, QAccessible::registerAccessibleInterface(wrapped));
        return wrapped;
    }
    QAccessibleInterface* own(const QAccessibleInterface* wrapped) const {
        for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == wrapped)
                return QAccessible::accessibleInterface(it.key());
        return const_cast<QAccessibleInterface*>(wrapped);
    }

    bool isValid() const override { return view_ && grid() && grid()->isValid(); }
    QObject* object() const override { return view_; }
    QWindow* window() const override { return grid() ? grid()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation r) const override {
        return grid() ? grid()->relations(r) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override {
        return view_ && view_->hasFocus() && grid() ? shown(grid()->focusChild()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return grid() ? shown(grid()->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface* parent() const override { return grid() ? grid()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override {
        return grid() ? shown(grid()->child(index)) : nullptr;
    }
    int childCount() const override { return grid() ? grid()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return grid() ? grid()->indexOfChild(own(child)) : -1;
    }
    QString text(QAccessible::Text t) const override { return grid() ? grid()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString& text) override {
        if (grid()) grid()->setText(t, text);
    }
    QRect rect() const override { return grid() ? grid()->rect() : QRect(); }
    QAccessible::Role role() const override { return grid() ? grid()->role() : QAccessible::Table; }
    QAccessible::State state() const override { return grid() ? grid()->state() : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return grid() ? grid()->interface_cast(t) : nullptr;
    }

    // The table interface: the toolkit's, with its cells as this grid shows them.
    QAccessibleInterface* caption() const override { return table() ? table()->caption() : nullptr; }
    QAccessibleInterface* summary() const override { return table() ? table()->summary() : nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return table() ? shown(table()->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override { return table() ? table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (table())
            for (QAccessibleInterface* c : table()->selectedCells()) cells << shown(c);
        return cells;
    }
    QString columnDescription(int column) const override {
        return table() ? table()->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override {
        return table() ? table()->rowDescription(row) : QString();
    }
    int selectedColumnCount() const override { return table() ? table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return table() ? table()->selectedRowCount() : 0; }
    int columnCount() const override { return table() ? table()->columnCount() : 0; }
    int rowCount() const override { return table() ? table()->rowCount() : 0; }
    QList<int> selectedColumns() const override {
        return table() ? table()->selectedColumns() : QList<int>();
    }
    QList<int> selectedRows() const override { return table() ? table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return table() && table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table() && table()->isRowSelected(row); }
    bool selectRow(int row) override { return table() && table()->selectRow(row); }
    bool selectColumn(int column) override { return table() && table()->selectColumn(column); }
    bool unselectRow(int row) override { return table() && table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table() && table()->unselectColumn(column); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (table()) table()->modelChange(event);
        // The toolkit lets go of its cells on a change of the model: so do the wrappers of them.
        for (auto it = cells_.begin(); it != cells_.end();) {
            if (QAccessible::accessibleInterface(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = cells_.erase(it);
        }
    }

private:
    QPointer<QAbstractItemView> view_;
    QAccessible::Id grid_;
    mutable QHash<QAccessible::Id, QAccessible::Id> cells_;  // the toolkit's cell, its wrapper
};

// While the toolkit's own interface of a grid is made, the factory stands aside.
bool g_makingToolkitGrid = false;

QAccessibleInterface* gridWithoutStrayFocus(QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (!view || qobject_cast<QTreeView*>(view) || !isProgramForm(view->window())) return nullptr;
    if (!qobject_cast<QTableView*>(view) && !qobject_cast<QListView*>(view)) return nullptr;
    g_makingToolkitGrid = true;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
    g_makingToolkitGrid = false;
    if (!grid || !grid->tableInterface()) return nullptr;
    return new GridWithoutStrayFocus(view, grid);
}

// The application as a screen reader walks it: its windows, and the right-click popup while it
// is open (the toolkit leaves popups out, so the popup could not be found from the top).
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QObject*> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index))
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(children().indexOf(child->object())) : -1;
    }

private:
    QList<QObject*> children() const {
        QList<QObject*> all;
        const int windows = QAccessibleApplication::childCount();
        for (int i = 0; i < windows; ++i)
            if (QAccessibleInterface* w = QAccessibleApplication::child(i)) all << w->object();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowType() != Qt::Popup || !w->isVisible() || !qobject_cast<QMenu*>(w)) continue;
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w);
            QAccessibleInterface* parent = menu ? menu->parent() : nullptr;
            if (parent && parent->object() == qApp && !all.contains(w)) all << w;
        }
        return all;
    }
};

QAccessibleInterface* formsAccessibleFactory(const QString& className, QObject* object) {
    if (g_makingToolkitGrid) return nullptr;
    if (QAccessibleInterface* grid = gridWithoutStrayFocus(object)) return grid;
    if (object == qApp && className == QLatin1String(qApp->metaObject()->className()))
        return new ApplicationWithPopups;
    if (auto* entry = qobject_cast<EntryBox*>(object)) return new EntryBoxAccessible(entry);
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    if (!box || (box->accessibleName().isEmpty() && !isProgramForm(box->window()))) return nullptr;
    return new LabelledComboAccessible(box);
}

}  // namespace

void installFormConventions(QCoreApplication* app) {
    if (formConventionsInstalled(app)) return;
    app->installEventFilter(new FormConventions(app));
    QAccessible::installFactory(formsAccessibleFactory);
}

bool formConventionsInstalled(const QCoreApplication* app) {
    return app &&
           app->findChild<QObject*>(QStringLiteral("tarvenFormConventions"), Qt::FindDirectChildrenOnly);
}

void offerNoCloseButton(QWidget* window) {
#ifdef TARVEN_HAVE_XCB
    // An X11 window manager draws the buttons the window's Motif hints allow; the toolkit allows
    // every function when a window asks for none of the buttons, close included. Some window
    // managers draw a close box on any title bar whatever the hints say: the window is framed by
    // a border alone (the form shows its own caption), and closing is not among its functions.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xcb_connection_t* c = x11->connection();
    if (!c) return;
    static const QByteArray name("_MOTIF_WM_HINTS");
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply) return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    enum : uint32_t { Functions = 1, Decorations = 2 };
    enum : uint32_t { Resize = 2, Move = 4 };
    enum : uint32_t { Border = 2 };
    const uint32_t hints[5] = {Functions | Decorations, Resize | Move, Border, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32, 5, hints);
    xcb_flush(c);
#else
    // Elsewhere the toolkit leaves the close box off a window that does not ask for it.
    (void)window;
#endif
}

void installF8Text(QCoreApplication* app, const QString& text) {
    if (auto* existing =
            app->findChild<F8Text*>(QStringLiteral("tarvenF8Text"), Qt::FindDirectChildrenOnly)) {
        existing->setText(text);
        return;
    }
    app->installEventFilter(new F8Text(app, text));
}

void pressOnEnter(QPushButton* button) {
    if (!button ||
        button->findChild<EnterPresses*>(QStringLiteral("tarvenEnterPresses"), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new EnterPresses(button));
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    pressOnEnter(b);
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
    setShortcut(QKeySequence(Qt::Key_Escape));
    pressOnEnter(this);
    connect(this, &QPushButton::clicked, form, &QDialog::reject);
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons, bool alignRight) {
    auto* row = new QHBoxLayout;
    if (alignRight) row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

QLineEdit* messageLine(const QString& text, QWidget* parent) {
    auto* line = new QLineEdit(text, parent);
    line->setObjectName(QStringLiteral("MessageLine"));
    line->setAccessibleName(QStringLiteral("Message"));
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::NoFocus);
    return line;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* labelFor(QWidget* box, const QString& label, QWidget* parent) {
    auto* l = new QLabel(label, parent);
    l->setBuddy(box);
    nameAfterLabel(box, label);
    return l;
}

QLabel* addLabelledRow(QFormLayout* form, const QString& label, QWidget* box) {
    QLabel* l = labelFor(box, label, form->parentWidget());
    form->addRow(l, box);
    return l;
}

namespace {

// A small picture drawn in code where the desktop theme has none.
QIcon drawnPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon printerPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));  // the paper going in
        p.setBrush(QColor(120, 120, 120));
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // the body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 20, 16, 9));  // the paper coming out
        p.drawLine(QPointF(11, 24), QPointF(21, 24));
    });
}

QIcon previewPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 18, 24));  // the page
        for (int y = 7; y <= 15; y += 4) p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QPointF(19, 19), 6, 6);  // the lens
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(23.5, 23.5), QPointF(29, 29));  // its handle
    });
}

QIcon spellPicture() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("tools-check-spelling"));
    if (!themed.isNull()) return themed;
    return drawnPicture([](QPainter& p) {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 1, 32, 16), Qt::AlignCenter, QStringLiteral("abc"));
        p.setPen(QPen(QColor(0, 140, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8, 23), QPointF(14, 29), QPointF(26, 17)}));  // the tick
    });
}

}  // namespace tarven
