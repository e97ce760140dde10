#pragma once
// The package fixture with the receive's real pick list (RECEIVEPICK) in place of the test's
// stand-in: hooks that open it, and steps that act on it once it is up.

#include "common/ui/FormTestSupport.h"
#include "reference/ui/ReferenceTestSupport.h"  // whenModal, caption
#include "surveys/PackageTestSupport.h"
#include "surveys/ui/ReceivePickForm.h"
#include "surveys/ui/SurveysForm.h"

#include <functional>
#include <utility>

namespace tarven::test {

// `hooks` with the surveys screen's real receive pick list where they have none.
inline SurveyScreenHooks withPickListForm(FormContext& ctx, SurveyScreenHooks hooks = {}) {
    if (!hooks.pickReceivedSurvey)
        hooks.pickReceivedSurvey = surveyScreenHooks(ctx, nullptr).pickReceivedSurvey;
    return hooks;
}

// Runs `step` on the pick list as soon as it is up, or gives up.
inline void onPickListForm(std::function<void(ReceivePickForm*)> step) {
    whenModal<ReceivePickForm>(std::move(step));
}

// Highlights the candidate of that survey code in the pick list and presses "Select Survey".
inline void chooseInPickListForm(const QString& code) {
    onPickListForm([code](ReceivePickForm* f) {
        for (int row = 0; row < f->grid().records().rowCount(); ++row)
            if (f->grid().records().rowAt(row)->text("CODE") == code) f->grid().highlightRow(row);
        f->selectButton()->click();
    });
}

}  // namespace tarven::test
