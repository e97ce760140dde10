// The Tab order of a form: reading order, boxes before buttons (see readingOrder in FormBlocks.h).
#include "shell/ui/FormBlocks.h"
#include "shell/ui/FormBlocksShared.h"

#include <QLayout>

#include <algorithm>
#include <vector>

namespace tarven {

namespace {

bool isPushButton(const QWidget* w) { return qobject_cast<const QPushButton*>(w) != nullptr; }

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

}  // namespace tarven
