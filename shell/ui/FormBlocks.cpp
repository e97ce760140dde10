// The boxes and buttons every form is built from (see FormBlocks.h); the conventions applied to
// every form, the Tab order, the screen reader's view and the drawn pictures are beside this file.
#include "shell/ui/FormBlocks.h"
#include "shell/FieldText.h"

#include "platform/DbfTable.h"
#include "shell/ui/FormBlocksShared.h"
#include "shell/ui/ShortcutPopup.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <functional>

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

namespace {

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
        int width = fieldWidth();
        const QValidator* own = validator();
        if (!own || dynamic_cast<const EntryValidator*>(own)) {
            if (text().size() < maxLength()) return;
        } else if (shown_.size() < maxLength()) {
            // A validator of the form's own (a number of at most three digits) refusing a
            // character is the box being full only when it takes nothing more at the end of
            // what the box shows; any other refusal is the form's own rule.
            for (const QChar more : {QLatin1Char('0'), QLatin1Char('A')}) {
                QString longer = shown_ + more;
                int pos = int(longer.size());
                if (own->validate(longer, pos) != QValidator::Invalid) return;
            }
            width = int(shown_.size());
        }
        KeptText full;
        full.cut = true;
        notice_->note(full, width, echoMode() != QLineEdit::Normal);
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

void focusBox(QWidget* box) {
    if (!box) return;
    box->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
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

}  // namespace tarven
