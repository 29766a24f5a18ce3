/*
 * Finds a dialog template by a linear scan, using the name comparison that the menu and
 * accelerator lookups share.
 */
#include <algorithm>
#include <cctype>

#include "res/dialog_template.h"
#include "res/templates.h"

namespace velk::res {

bool SameResourceName(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads b for a's whole length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

const DialogTemplate* FindDialogTemplate(std::string_view name) {
    for (const DialogTemplate* t : AllDialogTemplates()) {
        // Null entries are skipped; the first match wins.
        if (t && SameResourceName(t->name, name))
            return t;
    }
    return nullptr;
}

}  // namespace velk::res
