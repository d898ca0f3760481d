// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ConversionKey.h"

namespace parlivox {

std::string_view rawValue(ConversionKey key) {
    switch (key) {
        case ConversionKey::doubleShift:
            return "doubleShift";
        case ConversionKey::pause:
            return "pause";
        case ConversionKey::scrollLock:
            return "scrollLock";
        case ConversionKey::rightControl:
            return "rightControl";
        case ConversionKey::doubleRightControl:
            return "doubleRightControl";
    }
    return "doubleShift";
}

std::optional<ConversionKey> conversionKeyFromRawValue(std::string_view raw) {
    for (const auto key : allConversionKeys)
        if (rawValue(key) == raw) return key;
    return std::nullopt;
}

std::string_view displayName(ConversionKey key) {
    switch (key) {
        case ConversionKey::doubleShift:
            return "Double Shift";
        case ConversionKey::pause:
            return "Pause";
        case ConversionKey::scrollLock:
            return "Scroll Lock";
        case ConversionKey::rightControl:
            return "Right Ctrl";
        case ConversionKey::doubleRightControl:
            return "Right Ctrl twice";
    }
    return "Double Shift";
}

}  // namespace parlivox
