// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/AtspiAccessibility.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace parlivox::atspi {
namespace {

using namespace std::chrono_literals;
namespace AX = platform::AXAttribute;
namespace AXError = platform::AXError;
using xsession::TestWindowDriver;
using xsession::TestWindowOptions;

/// The service in this process, on one private desktop with the accessibility bus for the whole
/// suite: libatspi connects once per process.
class AtspiAccessibilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new xsession::PrivateDesktop({.bus = xsession::Bus::accessibility});
        setenv("DBUS_SESSION_BUS_ADDRESS", desktop_->sessionBusAddress().c_str(), 1);
        setenv("DISPLAY", desktop_->display().c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        service_ = new AtspiAccessibility({.trusted = [] { return true; }});
    }

    static void TearDownTestSuite() {
        delete service_;
        delete desktop_;
    }

    /// Runs what the bus delivered (focus reports) until `condition` holds or the time is up.
    static bool dispatchUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return xsession::waitUntil(
            [&] {
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                return condition();
            },
            timeout, 1ms);
    }

    /// The focused element of a window's process.
    platform::AccessibilityElementRef focusedIn(TestWindowDriver& window) {
        platform::AccessibilityElementRef focused;
        dispatchUntil(
            [&] {
                const auto result =
                    service_->applicationElement(window.process().pid())->copyAttributeValue(AX::focusedUIElement);
                const auto* element =
                    result.value ? std::get_if<platform::AccessibilityElementRef>(&*result.value) : nullptr;
                if (element) focused = *element;
                return focused != nullptr;
            },
            5s);
        return focused;
    }

    static std::string text(const platform::AttributeResult& result) {
        EXPECT_EQ(result.error, AXError::success);
        const auto* value = result.value ? std::get_if<std::string>(&*result.value) : nullptr;
        return value ? *value : "(none)";
    }

    static inline xsession::PrivateDesktop* desktop_ = nullptr;
    static inline AtspiAccessibility* service_ = nullptr;
};

TEST_F(AtspiAccessibilityTest, ASelectionIsCountedInCharactersWhateverTheToolkitCounts) {
    for (const auto field : {TestWindowOptions::Field::line, TestWindowOptions::Field::multiline}) {
        TestWindowDriver window(*desktop_, PARLIVOX_TESTWINDOW_PATH, {.field = field});
        // Qt counts UTF-16 units: the emoji is two of them, the decomposed é two more.
        window.command("text x ghbdtn😀e\u0301 y");
        window.command("select 2 10");
        const auto focused = focusedIn(window);
        ASSERT_TRUE(focused);
        EXPECT_EQ(text(focused->copyAttributeValue(AX::role)), "text");
        EXPECT_EQ(text(focused->copyAttributeValue(AX::selectedText)), "ghbdtn😀e\u0301");
        const auto range = focused->copyAttributeValue(AX::selectedTextRange);
        ASSERT_TRUE(range.value);
        EXPECT_EQ(std::get<platform::TextRange>(*range.value), (platform::TextRange{2, 8}));
        EXPECT_EQ(text(focused->copyAttributeValue(AX::value)), "x ghbdtn😀e\u0301 y");

        window.command("caret 10");
        EXPECT_EQ(text(focused->copyAttributeValue(AX::selectedText)), "");
        const auto caret = focused->copyAttributeValue(AX::selectedTextRange);
        ASSERT_TRUE(caret.value);
        EXPECT_EQ(std::get<platform::TextRange>(*caret.value), (platform::TextRange{9, 0}));
    }
}

TEST_F(AtspiAccessibilityTest, APasswordFieldIsKnownAndNeverRead) {
    TestWindowDriver window(*desktop_, PARLIVOX_TESTWINDOW_PATH, {.field = TestWindowOptions::Field::password});
    window.command("text secret");
    const auto focused = focusedIn(window);
    ASSERT_TRUE(focused);
    EXPECT_EQ(text(focused->copyAttributeValue(AX::role)), "password text");
    for (const char* attribute : {AX::value, AX::selectedText, AX::selectedTextRange})
        EXPECT_EQ(focused->copyAttributeValue(attribute).error, AXError::attributeUnsupported) << attribute;
}

TEST_F(AtspiAccessibilityTest, TheFocusIsFollowedFromTheReports) {
    auto focusIs = [](TestWindowDriver& window, bool password) {
        return [&window, password] {
            const auto focus = service_->focus();
            return focus && focus->processIdentifier == window.process().pid() && focus->isPasswordField == password;
        };
    };
    TestWindowDriver password(*desktop_, PARLIVOX_TESTWINDOW_PATH,
                              {.field = TestWindowOptions::Field::password, .title = "Password"});
    ASSERT_TRUE(dispatchUntil(focusIs(password, true), 10s));
    TestWindowDriver plain(*desktop_, PARLIVOX_TESTWINDOW_PATH, {.title = "Plain", .text = "the plain one"});
    ASSERT_TRUE(dispatchUntil(focusIs(plain, false), 10s));
    // The system-wide focus is the plain window's field, not the password field reported before it.
    const auto focused = service_->systemWideElement()->copyAttributeValue(AX::focusedUIElement);
    const auto* field = focused.value ? std::get_if<platform::AccessibilityElementRef>(&*focused.value) : nullptr;
    ASSERT_TRUE(field && *field);
    EXPECT_EQ(text((*field)->copyAttributeValue(AX::role)), "text");
    EXPECT_EQ(text((*field)->copyAttributeValue(AX::value)), "the plain one");
    // Back to the first window: Qt reports nothing when a window comes back, so the desktop tells
    // which process is in front, and its field is the one it reported last.
    xsession::XUser user(desktop_->display());
    ASSERT_TRUE(user.activate(password.window()));
    service_->findFocus(password.process().pid());
    EXPECT_TRUE(focusIs(password, true)());
}

TEST_F(AtspiAccessibilityTest, AFocusReportWhoseFieldCannotBeAskedLeavesTheFocusUnknown) {
    TestWindowDriver password(*desktop_, PARLIVOX_TESTWINDOW_PATH,
                              {.field = TestWindowOptions::Field::password, .title = "Busy"});
    const auto pid = password.process().pid();
    // Its report of the focus is read only now, when the window cannot say what the field is.
    password.command("freeze 1500");
    ASSERT_TRUE(dispatchUntil(
        [&] {
            const auto focus = service_->focus();
            return service_->isFocusUnknown() || (focus && focus->processIdentifier == pid);
        },
        5s));
    const auto focus = service_->focus();
    EXPECT_TRUE(service_->isFocusUnknown()) << "taken for " << (focus && focus->isPasswordField ? "" : "not ")
                                            << "a password field while the window could not tell";
    // Asked again once it answers, it says.
    EXPECT_TRUE(dispatchUntil(
        [&] {
            service_->findFocus(pid);
            const auto known = service_->focus();
            return !service_->isFocusUnknown() && known && known->processIdentifier == pid && known->isPasswordField;
        },
        10s));
}

TEST_F(AtspiAccessibilityTest, AStuckApplicationMissesOneDeadlineAndIsLeftAloneAfter) {
    TestWindowDriver window(*desktop_, PARLIVOX_TESTWINDOW_PATH, {.text = "ghbdtn"});
    const auto focused = focusedIn(window);
    ASSERT_TRUE(focused);
    window.command("freeze 1500");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(focused->copyAttributeValue(AX::value).error, AXError::cannotComplete);
    const auto first = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(focused->copyAttributeValue(AX::selectedText).error, AXError::cannotComplete);
    const auto second = std::chrono::steady_clock::now() - started - first;
    EXPECT_GE(first, 100ms) << "the request gave up before its deadline";
    EXPECT_LT(first, 1s) << "the request outlasted its deadline";
    EXPECT_LT(second, 50ms) << "the stuck application was asked again";
}

}  // namespace
}  // namespace parlivox::atspi
