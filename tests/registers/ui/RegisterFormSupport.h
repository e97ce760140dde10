#pragma once
// The register fixture and its records, with the helpers that drive the register forms as a user
// does.

#include "common/ui/FormTestSupport.h"
#include "registers/RegisterData.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace tarven::test {

// Types `text` into a box as the user would (a line end as the Return key), after emptying it.
inline void type(QWidget* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(box)) e->clear();
    if (auto* m = qobject_cast<QPlainTextEdit*>(box)) m->clear();
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, lines[i]);
    }
}

}  // namespace tarven::test
