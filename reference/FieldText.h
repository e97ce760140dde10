#pragma once
// Small text rules the list machinery shares: blank-padded field values (shell/FieldText.h) and
// button captions.

#include "shell/FieldText.h"

#include <QString>

namespace tarven {

// A button caption shown as written: "Save & Continue" has no access key.
inline QString literalCaption(const QString& caption) {
    QString s = caption;
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

}  // namespace tarven
