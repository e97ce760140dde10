#pragma once
// What a button whose screen or operation is not there shows: Information, OK, titled with the
// button's caption.

#include "platform/Prompts.h"

#include <QString>

namespace tarven {

inline QString screenNotAvailableText(const QString& caption) {
    return QStringLiteral("The '%1' screen is not yet available.").arg(caption);
}

inline void showScreenNotAvailable(Prompts& prompts, const QString& caption) {
    prompts.message(screenNotAvailableText(caption), caption, Icon::Information);
}

}  // namespace tarven
