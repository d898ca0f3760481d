// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyTranslation.h"

namespace parlivox::sim {

/// The simulated physical keyboard: ANSI unless set otherwise.
class SimKeyboardType final : public platform::KeyboardTypeService {
public:
    explicit SimKeyboardType(std::uint8_t type = platform::KeyboardTypes::ansi) : type_(type) {}

    std::uint8_t keyboardType() override { return type_; }
    bool isISO(std::uint32_t keyboardType) override;

    void setKeyboardType(std::uint8_t type) { type_ = type; }

private:
    std::uint8_t type_;
};

}  // namespace parlivox::sim
