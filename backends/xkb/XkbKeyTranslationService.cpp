// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbKeyTranslationService.h"

#include "backends/xkb/XkbLayout.h"
#include "text/Character.h"

#include <string>

namespace parlivox::xkb {

namespace {

platform::TranslationResult typed(const XkbLayoutData::Translation& translation) {
    return {0, translation.length, translation.units};
}

/// The text in UTF-16, whole scalars only, as far as four units hold it.
platform::TranslationResult typed(std::string_view utf8) {
    XkbLayoutData::Translation translation;
    translation.appendUtf8(utf8);
    return typed(translation);
}

std::string utf8Of(const XkbLayoutData::Translation& translation) {
    return text::fromUtf16(std::u16string_view(translation.units.data(), translation.length));
}

bool typesText(const XkbLayoutData::Translation& translation) {
    return translation.length > 0 && translation.units[0] >= 0x20 && translation.units[0] != 0x7F;
}

}  // namespace

platform::TranslationResult XkbKeyTranslationService::translate(const platform::LayoutData& layout,
                                                                std::uint16_t keyCode, std::uint16_t /*keyAction*/,
                                                                std::uint32_t modifierState,
                                                                std::uint32_t /*keyboardType*/, std::uint32_t options,
                                                                std::uint32_t& deadKeyState) {
    const bool composes = !(options & platform::translateNoDeadKeys) && compose_;
    if (!composes) deadKeyState = 0;
    // Both key tables of the layout cover every keyboard type, so the type changes nothing here.
    const auto* data = dynamic_cast<const XkbLayoutData*>(&layout);
    if (data == nullptr) return {invalidParameter, 0, {}};
    const auto* translation = data->translation(keyCode, modifierState);
    if (translation == nullptr) return {invalidParameter, 0, {}};
    if (!composes) return typed(*translation);
    // The common key: nothing waits and it begins nothing, so the table is not consulted.
    if (deadKeyState == 0 && !XkbComposeTable::mayBegin(translation->keysym)) return typed(*translation);

    const auto step = compose_->feed(deadKeyState, translation->keysym);
    switch (step.status) {
        case XkbComposeTable::Status::ignored:
            deadKeyState = step.sequence;
            return typed(*translation);
        case XkbComposeTable::Status::nothing:
            deadKeyState = 0;
            return typed(*translation);
        case XkbComposeTable::Status::composing:
            deadKeyState = step.sequence;
            return {0, 0, {}};
        case XkbComposeTable::Status::composed:
            deadKeyState = 0;
            return typed(step.text);
        case XkbComposeTable::Status::cancelled:
            break;
    }
    deadKeyState = 0;
    if (!typesText(*translation)) return typed(*translation);
    // The accents come out, then the key, which may itself begin a sequence.
    std::string text = step.text;
    const auto next = XkbComposeTable::mayBegin(translation->keysym) ? compose_->feed(0, translation->keysym)
                                                                     : XkbComposeTable::Step{};
    if (next.status == XkbComposeTable::Status::composing) {
        deadKeyState = next.sequence;
    } else if (next.status == XkbComposeTable::Status::composed) {
        text += next.text;
    } else {
        text += utf8Of(*translation);
    }
    return typed(text);
}

}  // namespace parlivox::xkb
