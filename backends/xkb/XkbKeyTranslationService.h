#pragma once

#include "platform/KeyTranslation.h"

namespace parlivox::xkb {

/// Key translation over XKB layout data. Dead keys always give their spacing character, so the
/// dead-key state is never carried and comes back as zero.
class XkbKeyTranslationService final : public platform::KeyTranslationService {
public:
    /// The status for a key code the backend does not know or layout data of another backend.
    static constexpr std::int32_t invalidParameter = -50;

    platform::TranslationResult translate(const platform::LayoutData& layout, std::uint16_t keyCode,
                                          std::uint16_t keyAction, std::uint32_t modifierState,
                                          std::uint32_t keyboardType, std::uint32_t options,
                                          std::uint32_t& deadKeyState) override;
};

}  // namespace parlivox::xkb
