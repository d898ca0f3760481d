// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual keyboard of the tests on wlroots compositors, with no input method: its keys, Shift
// included, reach a Wayland window on a headless sway as the US keys they name.

#include "support/fcitx5/ImWindow.h"
#include "support/fcitx5/SwaySession.h"
#include "support/fcitx5/VirtualKeyboard.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace parlivox::fcitx5::testing {
namespace {

namespace fs = std::filesystem;

class VirtualKeyboardTest : public ::testing::Test {
protected:
    VirtualKeyboardTest() {
        char name[] = "/tmp/parlivox-vkbd-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a runtime directory");
        runtime_ = name;
        environment_ = {{"WAYLAND_DISPLAY", sway_.socket()},
                        {"XDG_RUNTIME_DIR", runtime_.string()},
                        {"DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    }
    ~VirtualKeyboardTest() override {
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }

    std::unique_ptr<ImWindow> openWindow() {
        auto environment = environment_;
        environment["GDK_BACKEND"] = "wayland";
        environment["GTK_IM_MODULE"] = "gtk-im-context-simple";
        environment["NO_AT_BRIDGE"] = "1";
        return std::make_unique<ImWindow>(xsession::ProcessOptions{{PARLIVOX_IMWINDOW_GTK3_PATH}, environment});
    }

    SwaySession sway_;
    fs::path runtime_;
    xsession::Environment environment_;
};

TEST_F(VirtualKeyboardTest, TypesTheUsKeysWithShiftIntoTheFocusedWindow) {
    // First: a seat without a keyboard focuses no window.
    VirtualKeyboard keyboard(PARLIVOX_VKBD_PATH, environment_);
    auto window = openWindow();
    keyboard.type("Hello, World! 42");
    EXPECT_TRUE(window->waitForText("Hello, World! 42")) << window->text();
}

TEST_F(VirtualKeyboardTest, AKeyHeldDownStaysDownUntilReleased) {
    VirtualKeyboard keyboard(PARLIVOX_VKBD_PATH, environment_);
    auto window = openWindow();
    // Shift held across two keys shifts both; after its release the next key is plain.
    keyboard.press(TestKeyboard::leftShift());
    keyboard.type("ab");
    keyboard.release(TestKeyboard::leftShift());
    keyboard.type("c");
    EXPECT_TRUE(window->waitForText("ABc")) << window->text();
}

}  // namespace
}  // namespace parlivox::fcitx5::testing
