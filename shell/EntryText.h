#pragma once
// How a typed value is normalised when the user leaves its box: the rule the entry boxes apply,
// which the procedures that take codes apply the same way.

#include <QString>

namespace tarven {

// How an entry box normalises its value when the focus leaves it.
enum class EntryKind {
    Text,           // typed codes and texts: trimmed, then padded with blanks to the width
    GeneratedCode,  // generated codes: trimmed, then padded on the left with zeros to 8 digits
    Plain,          // kept as typed (passwords, folder paths)
};

// The width of generated codes.
inline constexpr int kCodeWidth = 8;

// The normalised form of `text` for a box of `kind` and `width` (width cuts longer text; a
// generated code is cut to 8). An empty or blank generated code stays empty.
QString normaliseEntry(EntryKind kind, int width, const QString& text);

}  // namespace tarven
