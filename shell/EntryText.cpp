/*
 * Cuts, trims and pads a typed value by the kind of its box, so that codes typed with different
 * outer blanks come out alike.
 */
#include "shell/EntryText.h"

#include "shell/FieldText.h"

namespace tarven {

QString normaliseEntry(EntryKind kind, int width, const QString& text) {
    switch (kind) {
    case EntryKind::Plain: return width > 0 ? text.left(width) : text;
    case EntryKind::Text: {
        const QString t = trimWhiteSpace(text);
        return width > 0 ? t.left(width).leftJustified(width, QLatin1Char(' ')) : t;
    }
    case EntryKind::GeneratedCode: {
        const QString t = trimWhiteSpace(text);
        // Without this test an empty code would be filled up to "00000000".
        if (t.isEmpty()) return t;
        return t.left(kCodeWidth).rightJustified(kCodeWidth, QLatin1Char('0'));
    }
    }
    return text;
}

}  // namespace tarven
