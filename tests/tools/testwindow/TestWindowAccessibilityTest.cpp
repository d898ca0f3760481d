// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/Glib.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XConnection.h"
#include "tools/xsession/XUser.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace parlivox::xsession {
namespace {

const std::string testWindowProgram = PARLIVOX_TESTWINDOW_PATH;

std::string taken(gchar* text) {
    const auto owned = atspi::takeString(text);
    return owned ? *owned : "";
}

/// AT-SPI as an assistive program sees it, through libatspi in this process. libatspi serves one
/// accessibility bus per process and cannot start over on another, so the tests of this suite share
/// one desktop (ctest still runs each test in a process of its own).
class TestWindowAccessibilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            desktop_ = new PrivateDesktop({.bus = Bus::accessibility});
        } catch (const std::exception& error) {
            startFailure_ = error.what();
            return;
        }
        // libatspi finds the bus as programs do: AT_SPI_BUS_ADDRESS, else the root window of
        // DISPLAY, else the session bus. Without its cache every question reaches the application.
        environment_ = {{"DBUS_SESSION_BUS_ADDRESS", desktop_->sessionBusAddress()},
                        {"DISPLAY", desktop_->display()},
                        {"AT_SPI_BUS_ADDRESS", std::nullopt},
                        {"ATSPI_NO_CACHE", "1"}};
        for (auto& [name, value] : environment_) {
            const char* old = std::getenv(name.c_str());
            std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
            value = std::move(previous);
        }
        if (atspi_init() != 0) startFailure_ = "libatspi did not connect to the accessibility bus";
        // No longer wait for applications that started lately: a request waits this long, no more.
        atspi_set_timeout(requestTimeout, 0);
    }

    static void TearDownTestSuite() {
        atspi_exit();
        for (const auto& [name, value] : environment_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override {
        if (!startFailure_.empty()) GTEST_FAIL() << startFailure_;
    }

    PrivateDesktop& desktop() { return *desktop_; }
    XUser& user() {
        if (!user_) user_.emplace(desktop_->display());
        return *user_;
    }

    /// Runs what libatspi has received, such as applications coming and going.
    static void dispatch() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    /// The AT-SPI application of the process; null when the desktop lists none.
    static atspi::ObjectPtr<AtspiAccessible> applicationOf(pid_t pid) {
        dispatch();
        atspi::ObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
        const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (gint i = 0; i < count; ++i) {
            atspi::ObjectPtr<AtspiAccessible> application(
                atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            GError* error = nullptr;
            if (application && atspi_accessible_get_process_id(application.get(), &error) == static_cast<guint>(pid)) {
                return application;
            }
            atspi::ErrorPtr ignored(error);
        }
        return nullptr;
    }

    /// The object with the focus at or under `object`; null when none has it.
    static atspi::ObjectPtr<AtspiAccessible> focusedIn(AtspiAccessible* object, int depth = 0) {
        atspi::ObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object));
        if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
            return atspi::retained(object);
        }
        if (depth == 20) return nullptr;
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint i = 0; i < count; ++i) {
            atspi::ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, nullptr));
            if (!child) continue;
            if (auto focused = focusedIn(child.get(), depth + 1)) return focused;
        }
        return nullptr;
    }

    /// The focused object of the process's application, once AT-SPI shows one.
    static atspi::ObjectPtr<AtspiAccessible> waitForFocus(pid_t pid, std::chrono::milliseconds timeout = 5s) {
        atspi::ObjectPtr<AtspiAccessible> focused;
        waitUntil(
            [&] {
                if (auto application = applicationOf(pid)) focused = focusedIn(application.get());
                return focused != nullptr;
            },
            timeout, 20ms);
        return focused;
    }

    static std::string roleOf(AtspiAccessible* object) {
        return taken(atspi_accessible_get_role_name(object, nullptr));
    }

    /// The whole text; nullopt, and the error, when the request fails.
    static std::optional<std::string> textOf(AtspiText* text, atspi::ErrorPtr* failure = nullptr) {
        GError* error = nullptr;
        const auto value = atspi::takeString(atspi_text_get_text(text, 0, -1, &error));
        atspi::ErrorPtr owned(error);
        if (owned) {
            if (failure) *failure = std::move(owned);
            return std::nullopt;
        }
        return value ? *value : "";
    }

    static std::optional<std::string> textOf(AtspiAccessible* object) {
        atspi::ObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object));
        if (!text) return std::nullopt;
        return textOf(text.get());
    }

    static constexpr gint requestTimeout = 2000;

private:
    static inline PrivateDesktop* desktop_ = nullptr;
    static inline std::string startFailure_;
    /// The variables this suite set, with the values they had before.
    static inline Environment environment_;
    std::optional<XUser> user_;
};

TEST_F(TestWindowAccessibilityTest, FocusedTextFieldIsFoundByProcess) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "один two"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field) << "no focused object for the window on AT-SPI";
    EXPECT_EQ(roleOf(field.get()), "text");
    EXPECT_EQ(textOf(field.get()), "один two");

    user().type(" 3");
    ASSERT_TRUE(window.waitForText("один two 3"));
    EXPECT_EQ(textOf(field.get()), "один two 3");
}

TEST_F(TestWindowAccessibilityTest, MultilineFieldIsTextToo) {
    TestWindowDriver window(desktop(), testWindowProgram,
                            {.field = TestWindowOptions::Field::multiline, .text = "one\ntwo"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(roleOf(field.get()), "text");
    EXPECT_EQ(textOf(field.get()), "one\ntwo");
}

TEST_F(TestWindowAccessibilityTest, PasswordFieldIsPasswordText) {
    TestWindowDriver window(desktop(), testWindowProgram,
                            {.field = TestWindowOptions::Field::password, .text = "secret"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(roleOf(field.get()), "password text");
    EXPECT_EQ(textOf(field.get()).value_or("").find("secret"), std::string::npos);
}

TEST_F(TestWindowAccessibilityTest, WindowWithoutAccessibilityStaysOff) {
    // Qt would follow the address on the root window even without the session bus's word.
    XConnection connection(desktop().display());
    ASSERT_EQ(connection.textProperty(connection.root(), "AT_SPI_BUS"), desktop().accessibilityBusAddress());

    TestWindowDriver hidden(desktop(), testWindowProgram, {.title = "hidden", .accessible = false});
    TestWindowDriver shown(desktop(), testWindowProgram, {.title = "shown"});
    // The window started later is there: the earlier one had as long to show up.
    ASSERT_TRUE(waitForFocus(shown.process().pid()));
    EXPECT_FALSE(applicationOf(hidden.process().pid()));
    // It is there all the same, focused and typed into.
    ASSERT_TRUE(user().activate(hidden.window()));
    user().type("abc");
    EXPECT_TRUE(hidden.waitForText("abc"));
    EXPECT_FALSE(applicationOf(hidden.process().pid()));
}

TEST_F(TestWindowAccessibilityTest, FrozenWindowLetsRequestsTimeOut) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "before"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    ASSERT_EQ(textOf(field.get()), "before");

    // Asked before the freeze: finding the interface is a request too.
    atspi::ObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(field.get()));
    ASSERT_TRUE(text);
    constexpr gint shortTimeout = 300;
    window.command("freeze 2000");
    atspi_set_timeout(shortTimeout, 0);
    const auto asked = std::chrono::steady_clock::now();
    atspi::ErrorPtr error;
    const auto value = textOf(text.get(), &error);
    const auto waited = std::chrono::steady_clock::now() - asked;
    atspi_set_timeout(requestTimeout, 0);

    EXPECT_EQ(value, std::nullopt);
    EXPECT_TRUE(error);
    EXPECT_GE(waited, std::chrono::milliseconds(shortTimeout) - 50ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_TRUE(window.process().isRunning());

    // Thawed, it answers again.
    EXPECT_EQ(window.command("text after", 5s).back(), "ok text");
    EXPECT_EQ(textOf(text.get()), "after");
}

}  // namespace
}  // namespace parlivox::xsession
