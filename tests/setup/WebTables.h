#pragma once
// The web side's tables as the web side makes them, for the tests of its rules and forms.

#include "platform/TableStore.h"

namespace tarven::test {

inline TableLayout adminsLayout() {
    return {"VORADMINS",
            {{"USERNAME", FieldType::Character, 8},
             {"STATUS", FieldType::Character, 3},
             {"PASSWORD", FieldType::Character, 20},
             {"NOTES", FieldType::Memo, 0}},
            {{"VORADMINS", {"USERNAME"}}}};
}

inline TableLayout ordersLayout() {
    return {"GBLORDERS", {{"PREFIX", FieldType::Character, 8}, {"LASTNO", FieldType::Character, 8}}, {}};
}

}  // namespace tarven::test
