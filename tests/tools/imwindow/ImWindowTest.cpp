// SPDX-License-Identifier: GPL-3.0-or-later
// The text windows of the input method's tests, with no input method: what their fields hold
// reaches standard output, and their commands do what they say, in each toolkit.

#include "support/fcitx5/FcitxSession.h"
#include "support/fcitx5/ImWindow.h"
#include "support/fcitx5/XTestKeyboard.h"
#include "tools/xsession/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

class ImWindowTest : public ::testing::TestWithParam<Toolkit> {
protected:
    static void SetUpTestSuite() {
        desktop_ = std::make_unique<xsession::PrivateDesktop>(xsession::PrivateDesktopOptions{.layouts = "us"});
        keyboard_ = std::make_unique<XTestKeyboard>(desktop_->display());
    }
    static void TearDownTestSuite() {
        keyboard_.reset();
        desktop_.reset();
    }

    std::unique_ptr<ImWindow> open(std::vector<std::string> arguments = {}) {
        auto environment = desktop_->environment();
        std::string program;
        switch (GetParam()) {
            case Toolkit::qt:
                program = PARLIVOX_IMWINDOW_QT_PATH;
                environment["QT_QPA_PLATFORM"] = "xcb";
                environment["QT_IM_MODULE"] = std::nullopt;
                break;
            case Toolkit::gtk3:
            case Toolkit::gtk3IBus:
            case Toolkit::gtk4:
                program = GetParam() == Toolkit::gtk4 ? PARLIVOX_IMWINDOW_GTK4_PATH : PARLIVOX_IMWINDOW_GTK3_PATH;
                environment["GDK_BACKEND"] = "x11";
                environment["NO_AT_BRIDGE"] = "1";
                break;
        }
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ImWindow>(xsession::ProcessOptions{argv, environment});
    }

    static TestKeyboard& keyboard() { return *keyboard_; }

private:
    static inline std::unique_ptr<xsession::PrivateDesktop> desktop_;
    static inline std::unique_ptr<XTestKeyboard> keyboard_;
};

TEST_P(ImWindowTest, ReportsTheTypedTextAndTheTextItWasGiven) {
    auto window = open();
    keyboard().type("ab");
    ASSERT_TRUE(window->waitForText("ab")) << window->text();
    window->command("text Hello, \\\\world");
    ASSERT_TRUE(window->waitForText("Hello, \\world")) << window->text();
    // The caret is at the end of the text given.
    keyboard().type("!");
    EXPECT_TRUE(window->waitForText("Hello, \\world!")) << window->text();
}

TEST_P(ImWindowTest, TypingReplacesTheSelectionCountedInCharacters) {
    auto window = open();
    window->command("text привет мир");
    window->command("select 7 3");
    keyboard().type("x");
    EXPECT_TRUE(window->waitForText("привет x")) << window->text();
}

TEST_P(ImWindowTest, TypingGoesToTheFocusedField) {
    auto window = open({"--fields", "2"});
    window->command("focus 1");
    keyboard().type("x");
    EXPECT_TRUE(window->waitForText("x", 10s, 1)) << window->text(1);
    EXPECT_EQ(window->text(0), "");
}

TEST_P(ImWindowTest, RefusesACommandItCannotDo) {
    auto window = open();
    EXPECT_THROW(window->command("select five"), std::runtime_error);
    EXPECT_THROW(window->command("focus 1"), std::runtime_error);
    EXPECT_THROW(window->command("paint"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(X11, ImWindowTest, ::testing::Values(Toolkit::qt, Toolkit::gtk3, Toolkit::gtk4),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace parlivox::fcitx5::testing
