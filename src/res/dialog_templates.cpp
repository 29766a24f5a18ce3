#include <algorithm>
#include <cctype>

#include "res/dialog_template.h"
#include "res/templates.h"

namespace velk::res {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

const DialogTemplate* FindDialogTemplate(std::string_view name) {
    for (const DialogTemplate* t : AllDialogTemplates()) {
        if (t && SameName(t->name, name)) return t;
    }
    return nullptr;
}

}  // namespace velk::res
