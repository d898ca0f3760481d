// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InputSources.h"

#include <algorithm>

namespace parlivox::platform {

bool matchesFilter(const InputSourceFilter& filter,
                   const std::function<std::optional<PropertyValue>(InputSourceProperty)>& property) {
    for (const auto& [key, wanted] : filter) {
        const auto value = property(key);
        if (!value) return false;
        if (const auto* text = std::get_if<std::string>(&*value)) {
            if (*text != wanted) return false;
        } else if (const auto* flag = std::get_if<bool>(&*value)) {
            if ((*flag ? "true" : "false") != wanted) return false;
        } else if (const auto* list = std::get_if<std::vector<std::string>>(&*value)) {
            if (std::find(list->begin(), list->end(), wanted) == list->end()) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace parlivox::platform
