// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/xkb/XkbComposeTable.h"
#include "platform/KeyTranslation.h"

#include <memory>

namespace parlivox::xkb {

/// Key translation over XKB layout data. Dead keys compose with the keys after them through a
/// Compose table, as X applications join them; the dead-key state names the sequence waiting.
/// Without a table, or when the caller asks for no dead keys, a dead key gives its spacing
/// character and the state comes back as zero.
class XkbKeyTranslationService final : public platform::KeyTranslationService {
public:
    /// The status for a key code the backend does not know or layout data of another backend.
    static constexpr std::int32_t invalidParameter = -50;

    XkbKeyTranslationService() = default;
    explicit XkbKeyTranslationService(std::shared_ptr<const XkbComposeTable> compose) : compose_(std::move(compose)) {}

    /// A dead key waits (no units, a non-zero state); the key after it types the composed
    /// character, or, when the two do not compose, the accent followed by what the key types.
    /// A key that types no text (Return, Escape, an arrow) drops the accent. A state this
    /// service did not give is taken for none; a failure leaves it as it was.
    platform::TranslationResult translate(const platform::LayoutData& layout, std::uint16_t keyCode,
                                          std::uint16_t keyAction, std::uint32_t modifierState,
                                          std::uint32_t keyboardType, std::uint32_t options,
                                          std::uint32_t& deadKeyState) override;

private:
    std::shared_ptr<const XkbComposeTable> compose_;
};

}  // namespace parlivox::xkb
