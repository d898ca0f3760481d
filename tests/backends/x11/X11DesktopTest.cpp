// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRuntime.h"
#include "backends/x11/X11Desktop.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "support/desktop/QtWait.h"
#include "text/Character.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace parlivox::x11 {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;
namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;

constexpr std::uint64_t everything = ~std::uint64_t{0} >> 1;

struct Seen {
    std::uint32_t type;
    std::int64_t keyCode;
    std::uint64_t flags;
    bool tagged;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{type " << seen.type << ", key " << seen.keyCode << ", flags 0x" << std::hex << seen.flags
               << std::dec << (seen.tagged ? ", ours}" : "}");
}

X11Desktop::Options options(const std::string& display) {
    X11Desktop::Options options;
    options.display = display;
    return options;
}

/// The backend in this process on `display`, and a tap that records everything.
class RecordedDesktop {
public:
    explicit RecordedDesktop(const std::string& display) : desktop{options(display), runtime} {
        tap = desktop.events().createTap(
            platform::TapPlacement::headInsert, platform::TapOptions::listenOnly,
            everything, [this](std::uint32_t, platform::Event& event) -> platform::Event& {
                seen.push_back({event.type(), event.integerValueField(platform::keyboardEventKeycode), event.flags(),
                                event.integerValueField(platform::eventSourceUserData) == platform::syntheticEventTag});
                return event;
            });
        source = desktop.events().createRunLoopSource(tap);
        desktop.events().addToMainLoop(source);
        tap->enable(true);
    }

    /// Posts a key-down carrying text and its key-up, as the key simulator does.
    void postText(const std::string& text) {
        platform::Event down(platform::keyDown, K::a);
        down.setUnicodeString(text::toUtf16(text));
        desktop.events().post(down);
        desktop.events().post(platform::Event(platform::keyUp, K::a));
    }

    void postKey(std::uint16_t keyCode, std::uint64_t flags = 0) {
        for (const auto type : {platform::keyDown, platform::keyUp})
            desktop.events().post(platform::Event(type, keyCode, flags));
    }

    std::vector<Seen> seenKeys(bool tagged) const {
        std::vector<Seen> keys;
        for (const auto& event : seen)
            if (event.tagged == tagged && event.type != platform::flagsChanged) keys.push_back(event);
        return keys;
    }

    app::QtRuntime runtime;
    X11Desktop desktop;
    std::vector<Seen> seen;
    std::shared_ptr<platform::EventTap> tap;
    std::shared_ptr<platform::RunLoopSource> source;
};

/// A private X server with a text window in front.
struct DesktopWithWindow {
    xsession::PrivateDesktop session;
    xsession::XUser user{session.display()};
    xsession::TestWindowDriver window{session, PARLIVOX_TESTWINDOW_PATH};
};

/// The backend there, started after the window.
class X11DesktopTest : public ::testing::Test, protected DesktopWithWindow, protected RecordedDesktop {
protected:
    X11DesktopTest() : RecordedDesktop(session.display()) {}
};

TEST_F(X11DesktopTest, TheUsersKeysArriveInOrderWithTheirFlags) {
    user.type("aB");
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 6; }, 10s));
    EXPECT_EQ(seen, (std::vector<Seen>{
                        {platform::keyDown, K::a, 0, false},
                        {platform::keyUp, K::a, 0, false},
                        {platform::flagsChanged, K::leftShift, F::shift, false},
                        {platform::keyDown, K::b, F::shift, false},
                        {platform::keyUp, K::b, F::shift, false},
                        {platform::flagsChanged, K::leftShift, 0, false},
                    }));
}

TEST_F(X11DesktopTest, ItsOwnKeysComeBackTaggedAndTheUsersStayTheUsers) {
    postKey(K::deleteKey);
    user.type("x");
    ASSERT_TRUE(spinUntil([&] { return seenKeys(false).size() >= 2 && seenKeys(true).size() >= 2; }, 10s));
    EXPECT_EQ(seenKeys(true), (std::vector<Seen>{{platform::keyDown, K::deleteKey, 0, true},
                                                 {platform::keyUp, K::deleteKey, 0, true}}));
    EXPECT_EQ(seenKeys(false),
              (std::vector<Seen>{{platform::keyDown, K::x, 0, false}, {platform::keyUp, K::x, 0, false}}));
}

TEST_F(X11DesktopTest, TypesTextWithTheKeysOfTheCurrentGroupAndSpareKeysForTheRest) {
    postText("Hi");
    ASSERT_TRUE(window.waitForText("Hi"));
    user.lockGroup(1);
    ASSERT_TRUE(spinUntil([&] { return desktop.inputSources().currentGroup() == 1; }, 10s));
    for (const char* character : {"П", "р", "ё", " "}) postText(character);
    ASSERT_TRUE(window.waitForText("HiПрё "));
    // Neither layout has these: they go through spare keys, bound until the typing has long stopped
    // (a busy application reads a binding late) and put back when the program ends.
    for (const char* character : {"é", "€", "😀", "ü", "é"}) postText(character);
    EXPECT_TRUE(window.waitForText("HiПрё é€😀üé")) << window.text().value_or("(none)");
    EXPECT_EQ(desktop.typer().boundSpareKeys(), 4u);
    desktop.typer().shutDown();
    EXPECT_EQ(desktop.typer().boundSpareKeys(), 0u);
}

TEST_F(X11DesktopTest, ACharacterFoundOnlyOnADeadKeyIsTypedWholeNotJoinedToTheNext) {
    auto& setxkbmap = session.spawn({"setxkbmap", "-layout", "de"});
    ASSERT_TRUE(setxkbmap.waitForExit(5s));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto sources = desktop.inputSources().createInputSourceList({}, false);
            return sources && sources->size() == 1 &&
                   std::get<std::string>(*desktop.inputSources().property(
                       sources->front(), platform::InputSourceProperty::identifier)) == "de";
        },
        10s));
    postText("^");
    postText("a");
    EXPECT_TRUE(window.waitForText("^a")) << window.text().value_or("(none)");
}

TEST_F(X11DesktopTest, DeleteErasesOneCharacter) {
    postText("ab");
    ASSERT_TRUE(window.waitForText("ab"));
    postKey(K::deleteKey);
    EXPECT_TRUE(window.waitForText("a"));
}

TEST_F(X11DesktopTest, AModifierTheUserHoldsDoesNotLeakIntoTheTyping) {
    const auto control = user.keyNamed("LCTL");
    user.press(control);
    ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }, 10s));
    // With Control leaking, the backspace would erase a word and the letters would be shortcuts.
    postText("one two");
    postKey(K::deleteKey);
    ASSERT_TRUE(window.waitForText("one tw")) << window.text().value_or("(none)");
    // The user still holds Control afterwards.
    user.tapKeyNamed("AC01");  // Control+A selects all in a line edit
    ASSERT_TRUE(spinUntil([&] { return window.cursor() && window.cursor()->selectionLength == 6; }, 10s))
        << "Control is no longer held";
    user.release(control);
}

TEST_F(X11DesktopTest, CommandShortcutsBecomeControlShortcuts) {
    postText("abc");
    ASSERT_TRUE(window.waitForText("abc"));
    postKey(K::a, F::command);  // select all
    postKey(K::deleteKey);
    EXPECT_TRUE(window.waitForText(""));
}

TEST_F(X11DesktopTest, SelectingASourceLocksItsGroupAndOutsideChangesAreAnnounced) {
    int notices = 0;
    const auto subscription = platform::services().distributedNotifications->addObserver(
        platform::selectedInputSourcesChangedNotification, [&] { ++notices; });
    auto& sources = desktop.inputSources();
    const auto list = sources.createInputSourceList({}, false);
    ASSERT_TRUE(list && list->size() == 2);
    EXPECT_EQ(sources.select(list->at(1)), 0);
    EXPECT_EQ(user.lockedGroup(), 1u);
    EXPECT_EQ(sources.currentKeyboardInputSource(), list->at(1));

    user.lockGroup(0);
    ASSERT_TRUE(spinUntil([&] { return notices == 1; }, 10s));
    EXPECT_EQ(sources.currentKeyboardInputSource(), list->at(0));
    const auto identifier = sources.property(list->at(0), platform::InputSourceProperty::identifier);
    EXPECT_EQ(std::get<std::string>(*identifier), "us");
}

TEST_F(X11DesktopTest, AGroupChangeIsToldBeforeTheKeysTypedAfterIt) {
    // The keys that come after a switch are read in its layout: the notice may not trail them.
    std::vector<std::size_t> keysBeforeNotice;
    const auto subscription = platform::services().distributedNotifications->addObserver(
        platform::selectedInputSourcesChangedNotification, [&] { keysBeforeNotice.push_back(seenKeys(false).size()); });
    // A user switching with a key and typing at once, while the program is busy for a moment.
    user.lockGroup(1);
    user.tapKeyNamed("AC04");
    ASSERT_TRUE(window.waitForText("а")) << window.text().value_or("(none)");
    ASSERT_TRUE(spinUntil([&] { return seenKeys(false).size() >= 2 && !keysBeforeNotice.empty(); }, 10s));
    EXPECT_EQ(keysBeforeNotice.front(), 0u);
}

TEST_F(X11DesktopTest, ANewKeymapIsPickedUpWithoutRestart) {
    int notices = 0;
    const auto subscription = platform::services().distributedNotifications->addObserver(
        platform::selectedInputSourcesChangedNotification, [&] { ++notices; });
    auto& setxkbmap = session.spawn({"setxkbmap", "-layout", "us,de"});
    ASSERT_TRUE(setxkbmap.waitForExit(5s));
    auto identifiers = [&] {
        std::vector<std::string> names;
        const auto sources = desktop.inputSources().createInputSourceList({}, false);
        for (const auto& source : *sources)
            names.push_back(std::get<std::string>(
                *desktop.inputSources().property(source, platform::InputSourceProperty::identifier)));
        return names;
    };
    EXPECT_TRUE(spinUntil([&] { return identifiers() == std::vector<std::string>{"us", "de"}; }, 10s));
    EXPECT_TRUE(spinUntil([&] { return notices >= 1; }, 10s));
    // The typing follows the new keymap too.
    user.lockGroup(1);
    ASSERT_TRUE(spinUntil([&] { return desktop.inputSources().currentGroup() == 1; }, 10s));
    postText("zä");
    EXPECT_TRUE(window.waitForText("zä"));
}

TEST_F(X11DesktopTest, AnActivationNoticeOnlyWhenAnotherApplicationComesToTheFront) {
    int notices = 0;
    const auto subscription = desktop.workspace().addActivationObserver([&] { ++notices; });
    xsession::TestWindowDriver other(session, PARLIVOX_TESTWINDOW_PATH, {.title = "Other"});
    ASSERT_TRUE(spinUntil([&] { return notices == 1; }, 10s));
    const auto front = desktop.workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, other.process().pid());
    EXPECT_EQ(front->localizedName, "parlivox-testwindow");

    ASSERT_TRUE(user.activate(window.window()));
    ASSERT_TRUE(spinUntil([&] { return notices == 2; }, 10s));
    EXPECT_EQ(desktop.workspace().frontmostApplication()->processIdentifier, window.process().pid());
}

TEST_F(X11DesktopTest, AKeyThatArrivesWithAFocusChangeIsNotWatchedUntilTheChangeIsKnown) {
    desktop.setGuardsFocusChanges(true);
    xsession::TestWindowDriver other(session, PARLIVOX_TESTWINDOW_PATH, {.title = "Other"});
    ASSERT_TRUE(user.activate(window.window()));
    const auto a = user.keyNamed("AC01");
    // Taps once and waits for the tap: true when it was heard as the key it is.
    const auto tapHeard = [&] {
        const auto presses = [&] {
            const auto keys = seenKeys(false);
            return std::count_if(keys.begin(), keys.end(), [](const Seen& key) { return key.type == platform::keyDown; });
        };
        const auto before = presses();
        user.tap(a);
        if (!spinUntil([&] { return presses() > before; }, 5s) || seenKeys(false).back().keyCode != K::a) return false;
        return spinUntil([&] { return seenKeys(false).back() == Seen{platform::keyUp, K::a, 0, false}; }, 5s);
    };
    ASSERT_TRUE(xsession::waitUntil(tapHeard, 10s));
    seen.clear();
    auto& x = user.connection();
    // One write: the reader reads the new active window and the key in the same burst, as it
    // does when it runs late on a busy machine.
    const xcb_window_t front = other.window();
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                        1, &front);
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
        xcb_test_fake_input(x.get(), type, a, XCB_CURRENT_TIME, x.root(), 0, 0, XCB_NONE);
    x.sync();
    ASSERT_TRUE(spinUntil([&] { return !seenKeys(false).empty(); }, 10s));
    EXPECT_EQ(seenKeys(false), (std::vector<Seen>{{platform::keyDown, K::unmapped, 0, false}}));

    // Once the main thread has the change, keys are heard again.
    seen.clear();
    EXPECT_TRUE(xsession::waitUntil(tapHeard, 10s));
}

TEST_F(X11DesktopTest, NoControlShortcutReachesATerminal) {
    auto& xterm = session.spawn({"xterm", "-e", "sleep", "600"});
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto front = desktop.workspace().frontmost();
            return front && front->instance == "xterm";
        },
        5s));
    ASSERT_TRUE(user.activate(desktop.workspace().frontmost()->window));
    postKey(K::c, F::command);
    postKey(K::deleteKey);  // something that does go out, to know the shortcut had its turn
    ASSERT_TRUE(spinUntil([&] { return !seenKeys(true).empty(); }, 10s));
    EXPECT_EQ(seenKeys(true).front().keyCode, K::deleteKey);
    EXPECT_TRUE(xterm.isRunning());
}

TEST(X11DesktopOnAPhysicalKeyboard, AModifierTheUserHoldsThereDoesNotLeakIntoTheTypingNorStaysHeld) {
    xsession::PrivateDesktop nested({.realKeyboard = true});
    xsession::XUser keyboard(nested.keyboardDisplay());
    xsession::TestWindowDriver window(nested, PARLIVOX_TESTWINDOW_PATH);
    RecordedDesktop recorded(nested.display());
    const auto control = keyboard.keyNamed("LCTL");
    keyboard.press(control);
    ASSERT_TRUE(spinUntil([&] { return !recorded.seen.empty(); }, 10s));

    // With Control leaking, the backspace would erase a word and the letters would be shortcuts.
    recorded.postText("one two");
    recorded.postKey(K::deleteKey);
    ASSERT_TRUE(window.waitForText("one tw")) << window.text().value_or("(none)");
    // The user still holds Control afterwards.
    keyboard.tapKeyNamed("AC01");  // Control+A selects all in a line edit
    ASSERT_TRUE(spinUntil([&] { return window.cursor() && window.cursor()->selectionLength == 6; }, 10s))
        << "Control is no longer held";
    keyboard.release(control);

    // Let go, it is held by nobody: not for the user's keys, not for the program's.
    keyboard.tapKeyNamed("AB02");  // x, over the selection
    ASSERT_TRUE(window.waitForText("x")) << window.text().value_or("(none)");
    ASSERT_TRUE(spinUntil([&] { return recorded.seenKeys(false).size() >= 4; }, 10s));
    recorded.postText("yz");
    EXPECT_TRUE(window.waitForText("xyz")) << window.text().value_or("(none)");
}

TEST(X11DesktopOnAPhysicalKeyboard, AKeyHeldInAHoldRightAfterAnotherComesAfterWhatWasTypedMeanwhile) {
    xsession::PrivateDesktop nested({.realKeyboard = true});
    xsession::XUser keyboard(nested.keyboardDisplay());
    xsession::TestWindowDriver window(nested, PARLIVOX_TESTWINDOW_PATH);
    RecordedDesktop recorded(nested.display());
    auto& events = recorded.desktop.events();
    // A conversion's hold ends, and the next one begins at once.
    events.holdUserInput({});
    events.releaseUserInput();
    bool held = false;
    events.holdUserInput([&] { held = true; });
    ASSERT_TRUE(spinUntil([&] { return held; }, 10s));

    keyboard.tapKeyNamed("AB02");  // x, held: it must not reach the window before the typed text
    recorded.postText("ab");
    ASSERT_TRUE(window.waitForText("ab")) << window.text().value_or("(none)");
    events.releaseUserInput();
    EXPECT_TRUE(window.waitForText("abx")) << window.text().value_or("(none)");
}

}  // namespace
}  // namespace parlivox::x11
