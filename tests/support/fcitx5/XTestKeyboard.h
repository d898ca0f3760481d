// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/TestKeyboard.h"
#include "tools/xsession/XUser.h"

#include <string>

namespace parlivox::fcitx5::testing {

/// Keys typed through XTest on an X display.
class XTestKeyboard final : public TestKeyboard {
public:
    explicit XTestKeyboard(const std::string& display) : user_(display) {}
    void press(std::uint8_t keycode) override { user_.press(keycode); }
    void release(std::uint8_t keycode) override { user_.release(keycode); }

private:
    xsession::XUser user_;
};

}  // namespace parlivox::fcitx5::testing
