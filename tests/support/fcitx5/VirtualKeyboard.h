#pragma once

#include "support/fcitx5/TestKeyboard.h"
#include "tools/xsession/Process.h"

#include <memory>
#include <string>

namespace parlivox::fcitx5::testing {

/// Keys typed through the project's virtual keyboard on a Wayland compositor: on sway one keyboard
/// with a fixed us keymap for the whole test, on KWin its fake input device, which types through
/// KWin's own keymap; each key acknowledged once the compositor has it.
class VirtualKeyboard final : public TestKeyboard {
public:
    /// Throws std::runtime_error when the keyboard cannot be made.
    VirtualKeyboard(const std::string& program, const xsession::Environment& environment);
    ~VirtualKeyboard() override;

    void press(std::uint8_t keycode) override { send("press", keycode); }
    void release(std::uint8_t keycode) override { send("release", keycode); }

private:
    void send(const char* command, std::uint8_t keycode);

    std::unique_ptr<xsession::Process> process_;
};

}  // namespace parlivox::fcitx5::testing
