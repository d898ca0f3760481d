// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/TestWindowDriver.h"

#include "backends/x11/Xcb.h"
#include "support/desktop/OnPrivateDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::xsession {
namespace {

const std::string testWindowProgram = PARLIVOX_TESTWINDOW_PATH;

std::string fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

/// "format MIME SIZE HASH" lines by MIME type, as "SIZE HASH".
std::map<std::string, std::string> formatsIn(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> formats;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word, mime, size, hash;
        if (in >> word >> mime >> size >> hash && word == "format") formats[mime] = size + " " + hash;
    }
    return formats;
}

using TestWindowDriverTest = test::OnPrivateDesktop;

TEST_F(TestWindowDriverTest, WindowCommandsMoveTheCaretAndSelection) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "один два"});
    EXPECT_EQ(window.text(), "один два");
    window.command("select 5 3");
    EXPECT_EQ(window.cursor(), (FieldCursor{8, 5, 3}));
    window.command("caret 2");
    EXPECT_EQ(window.cursor(), (FieldCursor{2, 2, 0}));
    EXPECT_THROW(window.command("select 5 4"), std::runtime_error);

    // The caret stays where the command put it, so typing lands in the middle.
    user().type("ab");
    EXPECT_TRUE(window.waitForText("одabин два")) << window.text().value_or("(none)");
}

TEST_F(TestWindowDriverTest, RichClipboardReachesAnotherProgramByteForByte) {
    TestWindowDriver owner(desktop(), testWindowProgram, {.title = "owner"});
    const auto put = formatsIn(owner.command("clipboard-set-rich"));
    TestWindowDriver reader(desktop(), testWindowProgram, {.title = "reader"});
    const auto read = formatsIn(reader.command("clipboard-dump"));

    EXPECT_EQ(put.at("text/plain"), "9 " + fnv1a("rich text"));
    EXPECT_EQ(put.at("text/uri-list"), "19 " + fnv1a("file:///tmp/a.txt\r\n"));
    for (const std::string mime : {"text/plain", "text/html", "image/png", "text/uri-list"}) {
        ASSERT_TRUE(put.count(mime)) << mime;
        EXPECT_EQ(read.count(mime) ? read.at(mime) : "(missing)", put.at(mime)) << mime;
    }
}

TEST_F(TestWindowDriverTest, GrabbedKeyboardKeepsKeysFromTheField) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_EQ(window.command("grab").back(), "ok grab 0");
    // Held as a screen locker holds it: no other client gets the keyboard meanwhile.
    xcb_connection_t* other = user().connection().get();
    const auto attempt =
        x11::own(xcb_grab_keyboard_reply(other,
                                         xcb_grab_keyboard(other, 0, user().connection().root(), XCB_CURRENT_TIME,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                         nullptr));
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->status, XCB_GRAB_STATUS_ALREADY_GRABBED);

    user().type("a");
    EXPECT_EQ(window.command("ungrab").back(), "ok ungrab");
    user().type("b");
    // Keys reach the window in order: had "a" reached the field, the text would never be "b" alone.
    EXPECT_TRUE(window.waitForText("b")) << window.text().value_or("(none)");
}

TEST_F(TestWindowDriverTest, FrozenWindowHandlesNothingUntilItThaws) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_THROW(window.command("freeze -1"), std::runtime_error);
    EXPECT_THROW(window.command("freeze soon"), std::runtime_error);

    const auto frozenAt = std::chrono::steady_clock::now();
    EXPECT_EQ(window.command("freeze 700").back(), "ok freeze");
    user().type("x");
    EXPECT_EQ(window.text(), "");
    // Commands wait for the thaw like everything else; the key was kept and comes through after.
    EXPECT_EQ(window.command("caret 0", 5s).back(), "ok caret");
    EXPECT_GE(std::chrono::steady_clock::now() - frozenAt, 700ms);
    EXPECT_TRUE(window.waitForText("x")) << window.text().value_or("(none)");
}

}  // namespace
}  // namespace parlivox::xsession
