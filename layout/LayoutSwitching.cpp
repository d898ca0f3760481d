// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "logging/Logger.h"
#include "platform/Platform.h"

namespace parlivox {

using platform::InputSourceProperty;

void LayoutMapping::switchKeyboardLayout(ConversionDirection direction) {
    const CurrentLayout target = layoutOf(direction);
    // Only a source the user enabled is ever selected; the built-in fallbacks serve the maps alone.
    const auto source = selectableSource(target);
    auto* service = platform::services().inputSources;
    if (!source || service == nullptr) {
        Logger::shared().log(std::string("Layout: no enabled ") + rawValue(target) + " input source to switch to");
        return;
    }
    const std::string displayName =
        property<std::string>(source, InputSourceProperty::localizedName)
            .value_or(property<std::string>(source, InputSourceProperty::identifier).value_or("?"));
    const std::int32_t status = service->select(source);
    if (status != 0) {
        Logger::shared().log("Layout: failed to switch to \"" + displayName + "\" (status " + std::to_string(status) +
                             ")");
        return;
    }
    // Adopted now, so the engine sees the new class before the system's notice arrives.
    adopt(source);
    Logger::shared().log("Layout: switched to \"" + displayName + "\"");
}

}  // namespace parlivox
