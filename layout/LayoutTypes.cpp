// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutTypes.h"

namespace parlivox {

const char* rawValue(CurrentLayout layout) {
    switch (layout) {
        case CurrentLayout::english:
            return "English";
        case CurrentLayout::russian:
            return "Russian";
        case CurrentLayout::unknown:
            break;
    }
    return "Unknown";
}

std::optional<CurrentLayout> currentLayoutFromRawValue(std::string_view raw) {
    for (const auto layout : {CurrentLayout::english, CurrentLayout::russian, CurrentLayout::unknown})
        if (raw == rawValue(layout)) return layout;
    return std::nullopt;
}

const char* name(ConversionDirection direction) {
    return direction == ConversionDirection::toEnglish ? "toEnglish" : "toRussian";
}

CurrentLayout layoutOf(ConversionDirection direction) {
    return direction == ConversionDirection::toRussian ? CurrentLayout::russian : CurrentLayout::english;
}

}  // namespace parlivox
