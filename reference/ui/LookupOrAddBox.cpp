/*
 * Resolves a typed or picked code to its description and offers to add a code the table lacks.
 * lookUpOrAdd() does the work without knowing the box; LookupOrAddBox runs it through resolve(),
 * either shortly after the focus leaves or straight after a pick. The flag resolving_ keeps the
 * windows opened on the way from starting a second run.
 */
#include "reference/ui/LookupOrAddBox.h"

#include "platform/Prompts.h"
#include "reference/CodeLookup.h"
#include "shell/FieldText.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace tarven {

namespace {

constexpr int kCodeBoxWidth = 8;

CodeTable codeTableOf(const LookupOrAddSpec& s) {
    return {s.table, s.codeTag, s.codeField, s.descriptionField};
}

}  // namespace

QString lookUpOrAdd(FormContext& ctx, const LookupOrAddSpec& desc, QString& code, QWidget* parent) {
    // A code of blanks only counts as none: it comes back empty and no question is asked.
    if (trimBlanks(code).isEmpty()) {
        code.clear();
        return {};
    }
    // Done before the lookup, so that "abc" and "ABC" find the same row, and the caller gets this
    // form back.
    code = normaliseEntry(EntryKind::Text, kCodeBoxWidth, code.toUpper());
    const CodeTable t = codeTableOf(desc);
    if (!codeHeld(ctx.store, t, code)) {
        const QString question =
            QStringLiteral("[") + code + QStringLiteral("] does not exist, do you want to add them?");
        if (ctx.prompts.yesNo(question, desc.questionTitle)) {
            // The row must exist before the edit form opens, since that form is given only the
            // code.
            addCodeIfMissing(ctx.store, t, code);
            if (desc.edit) desc.edit(ctx, code, parent);
        }
    }
    // Read last, so that a description just typed in the edit form is shown. After "No" the code
    // is still not held and the text is empty.
    return codeDescription(ctx.store, t, code);
}

LookupOrAddBox::LookupOrAddBox(FormContext& ctx, LookupOrAddSpec desc, QWidget* parent)
    : QWidget(parent), ctx_(ctx), spec_(std::move(desc)) {
    box_ = new EntryBox(spec_.name, EntryKind::Text, kCodeBoxWidth, this);
    pick_ = new QPushButton(this);
    // In a dialog, push buttons are auto-default, so Enter in the code box could otherwise open
    // the pick list.
    pick_->setAutoDefault(false);
    pick_->setDefault(false);
    pressOnEnter(pick_);
    QIcon icon = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    pick_->setIcon(icon);
    pick_->setAccessibleName(QStringLiteral("Pick"));
    pick_->setToolTip(QStringLiteral("Pick"));
    label_ = new QLabel(this);
    label_->setObjectName(spec_.name + QStringLiteral("DESC"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(box_);
    row->addWidget(pick_);
    row->addWidget(label_, 1);
    setFocusProxy(box_);
    box_->installEventFilter(this);
    connect(pick_, &QPushButton::clicked, this, [this] { pickCode(); });
}

QString LookupOrAddBox::code() const {
    const QString v = box_->value();
    return trimBlanks(v).isEmpty() ? QString() : v;
}

void LookupOrAddBox::setCode(const QString& code) {
    box_->setValue(code);
    // The parameter hides the method of the same name; `this->code()` reads the value back as the
    // box holds it.
    label_->setText(codeDescription(ctx_.store, codeTableOf(spec_), this->code()));
}

QString LookupOrAddBox::description() const { return label_->text(); }

void LookupOrAddBox::resolve() {
    // The question and the edit form take the focus from the box, which would otherwise start the
    // same question again.
    if (resolving_) return;
    resolving_ = true;
    QString c = box_->value();
    const QString desc = lookUpOrAdd(ctx_, spec_, c, window());
    box_->setValue(c);
    label_->setText(desc);
    // Cleared before the signal, so a slot may call resolve() again.
    resolving_ = false;
    emit resolved();
}

void LookupOrAddBox::pickCode() {
    if (!spec_.pick) return;
    const std::optional<QString> chosen = spec_.pick(ctx_, code(), window());
    if (!chosen) return;
    box_->setValue(*chosen);
    // A picked code takes the same path as a typed one, including the question if the table does
    // not hold it.
    resolve();
    box_->setFocus(Qt::OtherFocusReason);
}

bool LookupOrAddBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Its own popup opening, or the window losing the focus, is not leaving the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !resolving_)
            QTimer::singleShot(0, this, [this] {
                // Runs from the event loop, once the focus change is complete. By then the form
                // may have been closed, and a hidden box must not ask anything.
                if (isVisible()) resolve();
            });
    }
    // The event is only watched, so the box still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarven
