#include "backends/xkb/XkbKeyTranslationService.h"

#include "backends/xkb/XkbLayout.h"

namespace parlivox::xkb {

platform::TranslationResult XkbKeyTranslationService::translate(
    const platform::LayoutData& layout, std::uint16_t keyCode, std::uint16_t /*keyAction*/, std::uint32_t modifierState,
    std::uint32_t /*keyboardType*/, std::uint32_t /*options*/, std::uint32_t& deadKeyState) {
    deadKeyState = 0;
    // Both key tables of the layout cover every keyboard type, so the type changes nothing here.
    const auto* data = dynamic_cast<const XkbLayoutData*>(&layout);
    if (data == nullptr) return {invalidParameter, 0, {}};
    const auto* translation = data->translation(keyCode, modifierState);
    if (translation == nullptr) return {invalidParameter, 0, {}};
    return {0, translation->length, translation->units};
}

}  // namespace parlivox::xkb
