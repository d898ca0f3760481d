// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeyboardMonitor.h"

#include "backends/sim/SimDesktop.h"
#include "platform/EventTap.h"
#include "layout/LayoutDesk.h"
#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace parlivox {

namespace sim {
// Internal linkage: another test file may print these too.
static void PrintTo(ShiftKey key, std::ostream* out) { *out << (key == ShiftKey::left ? "left" : "right"); }

static const char* buttonName(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return "Left";
        case MouseButton::right:
            return "Right";
        case MouseButton::other:
            return "Other";
    }
    return "Unknown";
}

static void PrintTo(MouseButton button, std::ostream* out) { *out << buttonName(button) << " button"; }
}  // namespace sim

namespace {

using platform::Event;
using sim::MouseButton;
using sim::ShiftKey;
using State = DoubleShiftDetector::State;
namespace K = platform::KeyCodes;

constexpr std::uint64_t command = platform::EventFlags::command;
constexpr std::uint64_t control = platform::EventFlags::control;
constexpr std::uint64_t shift = platform::EventFlags::shift;

/// "cmd+ctrl"; bits without a name are shown in hex.
std::string describeFlags(std::uint64_t flags) {
    static constexpr std::pair<std::uint64_t, const char*> names[] = {
        {command, "cmd"},
        {control, "ctrl"},
        {platform::EventFlags::option, "option"},
        {shift, "shift"},
        {platform::EventFlags::capsLock, "capsLock"},
    };
    std::string text;
    for (const auto& [bit, name] : names) {
        if ((flags & bit) == 0) continue;
        text += (text.empty() ? "" : "+") + std::string(name);
        flags &= ~bit;
    }
    if (flags != 0 || text.empty()) {
        std::ostringstream hex;
        hex << "0x" << std::hex << flags;
        text += (text.empty() ? "" : "+") + hex.str();
    }
    return text;
}

/// A desktop with a running monitor; the log is captured from the moment the monitor started.
class KeyboardMonitorTest : public ::testing::Test {
protected:
    explicit KeyboardMonitorTest(sim::SimDesktopOptions options = {}) : desktop(options) {
        monitor->start();
        log.take();
    }

    sim::SimUser& user() { return desktop.user(); }
    std::string word() const { return monitor->keyBuffer().currentWord(); }
    std::vector<std::string> lines() { return log.take(); }
    void typeWord(const std::string& text) {
        user().type(text);
        lines();
    }

    /// Sends events straight into the desktop, as hardware would, and returns what came out of the taps.
    std::vector<Event> sendThrough(const std::vector<Event>& events) {
        const auto before = desktop.events().deliveredEvents().size();
        for (const auto& event : events) desktop.events().inject(event);
        desktop.runtime().runReady();
        std::vector<Event> delivered;
        const auto& all = desktop.events().deliveredEvents();
        for (auto i = before; i < all.size(); ++i) delivered.push_back(all[i].event);
        return delivered;
    }

    test::LogCapture log;
    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
};

Event tagged(Event event) {
    event.setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
    return event;
}

TEST_F(KeyboardMonitorTest, BuffersTypedCharactersWithTheLayoutTheyWereTypedIn) {
    user().type("gh");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Buffer: append 'g' [English] -> \"g\"",
                                                 "Buffer: append 'h' [English] -> \"gh\""}));
    user().switchLayout("ru");
    lines();
    monitor->keyBuffer().append(text::Character("g"), CurrentLayout::english);
    user().type("ир");

    const auto& buffer = monitor->keyBuffer().buffer();
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[0].layout, CurrentLayout::english);
    EXPECT_EQ(buffer[1].character, text::Character("и"));
    EXPECT_EQ(buffer[1].layout, CurrentLayout::russian);
    EXPECT_EQ(buffer[2].layout, CurrentLayout::russian);
    EXPECT_EQ(desktop.editor().text(), "ghир");
}

TEST_F(KeyboardMonitorTest, ReplacingTheTypedWordLeavesTheBufferAndDetectorAlone) {
    typeWord("ghbdtn");
    auto simulator = KeySimulator::create();

    simulator->replaceText(6, "привет", nullptr);
    desktop.runtime().runUntilIdle();

    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_EQ(word(), "ghbdtn");
    EXPECT_EQ(monitor->detector().state(), State::idle);
    EXPECT_TRUE(lines().empty());
}

TEST_F(KeyboardMonitorTest, TaggedEventsPassUnseenAndUnchanged) {
    typeWord("ab");
    user().tapShift();
    ASSERT_EQ(monitor->detector().state(), State::firstShiftReleased);
    lines();
    const std::vector<Event> events{
        tagged(Event(platform::keyDown, K::d)),
        tagged(Event(platform::keyDown, K::deleteKey)),
        tagged(Event(platform::keyDown, K::returnKey)),
        tagged(Event(platform::keyDown, K::c, command)),
        tagged(Event(platform::flagsChanged, K::leftShift, shift)),  // Shift down
        tagged(Event(platform::leftMouseDown, 0)),
    };

    EXPECT_EQ(sendThrough(events), events);

    EXPECT_EQ(word(), "ab");
    EXPECT_EQ(monitor->detector().state(), State::firstShiftReleased);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(desktop.editor().receivedKeyDowns().back(), events[3]);
}

TEST_F(KeyboardMonitorTest, WhileSimulatingNothingReachesTheBufferOrTheDetector) {
    typeWord("ab");
    user().doubleShift();
    ASSERT_TRUE(monitor->isSimulating());
    const auto keyDownsBefore = desktop.editor().receivedKeyDowns().size();
    // The user goes on typing before the conversion has even started.
    const std::vector<Event> events{
        Event(platform::keyDown, K::d),
        Event(platform::keyDown, K::deleteKey),
        Event(platform::keyDown, K::returnKey),
        Event(platform::keyDown, K::c, command),
        Event(platform::flagsChanged, K::leftShift, shift),
        Event(platform::flagsChanged, K::leftShift),
        Event(platform::flagsChanged, K::rightShift, shift),
        Event(platform::flagsChanged, K::rightShift),
    };

    // The keyboard is held back from the application until the conversion ends.
    EXPECT_TRUE(sendThrough(events).empty());
    EXPECT_EQ(word(), "ab");
    EXPECT_EQ(monitor->detector().state(), State::idle);
    EXPECT_EQ(desktop.editor().receivedKeyDowns().size(), keyDownsBefore);
    EXPECT_EQ(desktop.editor().text(), "ab");

    // The conversion then finds the word as it was, and its own typing is not seen either.
    desktop.runtime().runUntilIdle();
    const auto logged = lines();
    auto detected = std::find(logged.begin(), logged.end(), "Shift: DOUBLE SHIFT DETECTED! (second hold: 50ms)");
    ASSERT_NE(detected, logged.end());
    auto complete = std::find(detected, logged.end(), "DoubleShift: buffer conversion complete");
    ASSERT_NE(complete, logged.end());
    EXPECT_NE(std::find(detected, complete, "DoubleShift: converting buffer \"ab\""), complete);
    for (const auto& line : std::vector<std::string>(detected + 1, complete)) {
        EXPECT_NE(line.rfind("Shift: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("Buffer: append", 0), 0u) << line;
        EXPECT_NE(line.rfind("Buffer: removeLast", 0), 0u) << line;
    }
    // Afterwards the held keys reach the application and the buffer, in the layout switched to;
    // their Shift taps never count.
    EXPECT_EQ(std::vector<std::string>(complete + 1, logged.end()),
              (std::vector<std::string>{"Buffer: append 'в' [Russian] -> \"фив\"", "Buffer: removeLast 'в' -> \"фи\"",
                                        "Buffer: clear (was \"фи\")"}));
    EXPECT_EQ(desktop.editor().receivedKeyDowns().size(), keyDownsBefore + 2 + 2 + 4);
    EXPECT_EQ(monitor->detector().state(), State::idle);
}

TEST_F(KeyboardMonitorTest, EventsGoOnUnchanged) {
    const std::vector<Event> events{
        Event(platform::flagsChanged, K::leftShift, shift),
        Event(platform::keyDown, K::h, shift),
        Event(platform::keyUp, K::h, shift),
        Event(platform::flagsChanged, K::leftShift),
        Event(platform::keyDown, K::c, command),
        Event(platform::otherMouseDown, 0),
        Event(platform::keyDown, K::deleteKey),
    };

    EXPECT_EQ(sendThrough(events), events);
    EXPECT_EQ(desktop.editor().text(), "");  // typed H, erased
}

struct ShortcutCase {
    const char* name;
    std::uint64_t flags;
    const char* line;
};

void PrintTo(const ShortcutCase& c, std::ostream* out) { *out << describeFlags(c.flags); }

class KeyboardMonitorShortcutTest : public KeyboardMonitorTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(KeyboardMonitorShortcutTest, ClearsANonEmptyBufferWithItsLine) {
    typeWord("ab");

    user().key(K::c, GetParam().flags);

    EXPECT_EQ(lines(), (std::vector<std::string>{GetParam().line, "Buffer: clear (was \"ab\")"}));
    EXPECT_EQ(word(), "");
}

TEST_P(KeyboardMonitorShortcutTest, SaysNothingWithAnEmptyBuffer) {
    user().key(K::c, GetParam().flags);
    EXPECT_TRUE(lines().empty());
}

TEST_P(KeyboardMonitorShortcutTest, DoesNotResetTheDetector) {
    user().tapShift();
    user().key(K::c, GetParam().flags);
    EXPECT_EQ(monitor->detector().state(), State::firstShiftReleased);

    user().wait(0.1);
    user().tapShift();
    EXPECT_TRUE(monitor->isSimulating());
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, KeyboardMonitorShortcutTest,
    ::testing::Values(ShortcutCase{"Command", command, "Buffer: clearing due to CMD+key (keyCode: 8)"},
                      ShortcutCase{"Control", control, "Buffer: clearing due to CTRL+key (keyCode: 8)"},
                      ShortcutCase{"CommandControl", command | control,
                                   "Buffer: clearing due to CMD+key (keyCode: 8)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardMonitorTest, DeleteRemovesOneCharacterAlsoWithShiftAndResetsTheDetector) {
    typeWord("abc");

    user().key(K::deleteKey);
    EXPECT_EQ(word(), "ab");
    user().pressShift(ShiftKey::left);
    lines();
    user().key(K::deleteKey);

    EXPECT_EQ(word(), "a");
    EXPECT_EQ(monitor->detector().state(), State::idle);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Shift: other key pressed, reset (firstShiftPressed -> idle)",
                                                 "Buffer: removeLast 'b' -> \"a\""}));
}

class KeyboardMonitorBoundaryTest : public KeyboardMonitorTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(KeyboardMonitorBoundaryTest, BoundaryKeyClearsTheBuffer) {
    typeWord("ab");
    user().key(GetParam());
    EXPECT_EQ(word(), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Buffer: clear (was \"ab\")"}));
    // With Shift (selecting) or Control (a word or the whole text at a time) they end it too.
    typeWord("cd");
    user().key(GetParam(), platform::EventFlags::shift);
    EXPECT_EQ(word(), "");
    typeWord("ef");
    user().key(GetParam(), platform::EventFlags::control);
    EXPECT_EQ(word(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardMonitorBoundaryTest,
                         ::testing::Values(K::returnKey, K::keypadEnter, K::tab, K::escape, K::leftArrow, K::rightArrow,
                                           K::downArrow, K::upArrow, K::home, K::end, K::pageUp, K::pageDown,
                                           K::forwardDelete));

TEST_F(KeyboardMonitorTest, ALetterAfterWhitespaceStartsANewWord) {
    user().type("ab c");
    EXPECT_EQ(word(), "c");
    EXPECT_EQ(desktop.editor().text(), "ab c");
}

TEST_F(KeyboardMonitorTest, WhitespaceAfterWhitespaceIsAppended) {
    user().type("ab  ");
    EXPECT_EQ(word(), "ab  ");
    EXPECT_TRUE(monitor->keyBuffer().endsWithWhitespace());
}

TEST_F(KeyboardMonitorTest, AKeyThatTypesNothingStillResetsTheDetector) {
    typeWord("ab");
    user().tapShift();
    lines();

    user().key(K::f5);  // no character in any layout

    EXPECT_EQ(word(), "ab");
    EXPECT_EQ(monitor->detector().state(), State::idle);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Shift: other key pressed, reset (firstShiftReleased -> idle)"}));
}

TEST_F(KeyboardMonitorTest, ReleasingOneShiftWhileTheOtherIsHeldCountsAsAPress) {
    user().pressShift(ShiftKey::right);
    user().pressShift(ShiftKey::left);
    user().releaseShift(ShiftKey::left);
    user().wait(0.05);
    user().releaseShift(ShiftKey::right);

    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Shift: first press (idle -> firstShiftPressed)",
                           // The left Shift tapped while the right one is held: a phrase gesture begins.
                           "Shift: phrase first tap (shiftHeld -> firstTapPressed)",
                           "Shift: unexpected state, reset (firstShiftPressed -> firstShiftPressed)",
                           "Shift: phrase first tap released after 0ms (firstTapPressed -> firstTapReleased)",
                           "Shift: unexpected state, reset (firstShiftPressed -> firstShiftPressed)",
                           "Shift: held Shift let go after one tap, reset to idle",
                           "Shift: first release after 50ms (firstShiftPressed -> firstShiftReleased)",
                       }));
}

class KeyboardMonitorDoubleShiftTest : public KeyboardMonitorTest,
                                       public ::testing::WithParamInterface<std::pair<ShiftKey, ShiftKey>> {};

TEST_P(KeyboardMonitorDoubleShiftTest, EitherShiftKeyCounts) {
    typeWord("ab");
    user().doubleShift(0.05, 0.15, GetParam().first, GetParam().second);

    EXPECT_TRUE(monitor->isSimulating());
    EXPECT_FALSE(monitor->isSwitchingLayout());
    const auto logged = lines();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Shift: DOUBLE SHIFT DETECTED! (second hold: 50ms)"),
              logged.end());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardMonitorDoubleShiftTest,
                         ::testing::Values(std::pair{ShiftKey::left, ShiftKey::left},
                                           std::pair{ShiftKey::right, ShiftKey::right},
                                           std::pair{ShiftKey::left, ShiftKey::right}),
                         [](const auto& info) {
                             auto side = [](ShiftKey key) { return key == ShiftKey::left ? "Left" : "Right"; };
                             return std::string(side(info.param.first)) + "Then" + side(info.param.second);
                         });

struct ModifierKeyCase {
    std::uint16_t keyCode;
    std::uint64_t flags;
};

void PrintTo(const ModifierKeyCase& c, std::ostream* out) {
    *out << "keyCode " << c.keyCode << ", " << describeFlags(c.flags);
}

class KeyboardMonitorModifierTest : public KeyboardMonitorTest,
                                    public ::testing::WithParamInterface<ModifierKeyCase> {};

TEST_P(KeyboardMonitorModifierTest, OtherModifierKeysAreIgnored) {
    user().tapShift();
    lines();

    sendThrough({Event(platform::flagsChanged, GetParam().keyCode, GetParam().flags | shift),
                 Event(platform::flagsChanged, GetParam().keyCode, 0)});

    EXPECT_EQ(monitor->detector().state(), State::firstShiftReleased);
    EXPECT_TRUE(lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardMonitorModifierTest,
                         ::testing::Values(ModifierKeyCase{K::command, command},
                                           ModifierKeyCase{K::option, platform::EventFlags::option},
                                           ModifierKeyCase{K::control, control},
                                           ModifierKeyCase{K::capsLock, platform::EventFlags::capsLock},
                                           ModifierKeyCase{K::function, 0x800000}),
                         [](const auto& info) { return "KeyCode" + std::to_string(info.param.keyCode); });

class KeyboardMonitorClickTest : public KeyboardMonitorTest, public ::testing::WithParamInterface<MouseButton> {};

TEST_P(KeyboardMonitorClickTest, ClickClearsTheBufferAndRereadsTheLayoutLater) {
    typeWord("ab");
    // Another field got focus and, with it, another layout; the system said nothing.
    desktop.inputSources().setCurrent(desktop.inputSources().find("ru"));

    user().click(GetParam());
    user().wait(0.14);
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::english);
    user().wait(0.02);
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::russian);

    EXPECT_EQ(lines(), (std::vector<std::string>{"Buffer: clearing due to mouse click", "Buffer: clear (was \"ab\")",
                                                 "Layout: changed from English to Russian"}));
}

TEST_P(KeyboardMonitorClickTest, ClickWithAnEmptyBufferOnlyRereadsTheLayout) {
    desktop.inputSources().setCurrent(desktop.inputSources().find("ru"));

    user().click(GetParam());
    user().wait(0.16);

    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::russian);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Layout: changed from English to Russian"}));
}

INSTANTIATE_TEST_SUITE_P(Buttons, KeyboardMonitorClickTest,
                         ::testing::Values(MouseButton::left, MouseButton::right, MouseButton::other),
                         [](const auto& info) { return std::string(sim::buttonName(info.param)); });

TEST_F(KeyboardMonitorTest, AppSwitchClearsTheBufferAndRereadsTheLayoutLater) {
    auto& terminal = desktop.launch("Terminal");
    typeWord("ab");
    desktop.inputSources().setCurrent(desktop.inputSources().find("ru"));

    user().activate(terminal);
    EXPECT_EQ(word(), "");
    user().wait(0.09);
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::english);
    user().wait(0.02);
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::russian);

    EXPECT_EQ(lines(), (std::vector<std::string>{"Buffer: clearing due to app switch", "Buffer: clear (was \"ab\")",
                                                 "Layout: changed from English to Russian"}));
}

TEST_F(KeyboardMonitorTest, AppSwitchWithAnEmptyBufferSaysNothingOfTheBuffer) {
    auto& terminal = desktop.launch("Terminal");
    user().activate(terminal);
    user().activate(desktop.editor());
    EXPECT_TRUE(lines().empty());
}

TEST_F(KeyboardMonitorTest, OutsideLayoutChangeClearsTheBuffer) {
    typeWord("ab");

    user().switchLayout("ru");

    EXPECT_EQ(word(), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Layout: changed from English to Russian",
                                                 "Layout changed externally to Russian, clearing buffer",
                                                 "Buffer: clear (was \"ab\")"}));
}

TEST_F(KeyboardMonitorTest, OutsideLayoutChangeWithAnEmptyBufferSaysNothingOfTheBuffer) {
    user().switchLayout("ru");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Layout: changed from English to Russian"}));
}

TEST_F(KeyboardMonitorTest, TheProgramsOwnSwitchDoesNotClearTheConvertedWord) {
    typeWord("ghbdtn");
    user().doubleShift();

    const auto logged = lines();

    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_EQ(word(), "привет");
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::russian);
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_FALSE(monitor->isSwitchingLayout());
    for (const auto& line : logged) EXPECT_EQ(line.find("Layout changed externally"), std::string::npos) << line;
}

TEST_F(KeyboardMonitorTest, ALayoutChangeReportedWhileSwitchingLeavesTheBuffer) {
    typeWord("ghbdtn");
    user().doubleShift();
    // Right after the conversion has switched to Russian and before its typing is done, the
    // layout goes back to English: the report arrives while the program is still switching.
    desktop.runtime().asyncAfter(KeyboardMonitor::conversionStartDelay, [this] {
        ASSERT_TRUE(monitor->isSwitchingLayout());
        desktop.inputSources().select(desktop.inputSources().find("us"));
    });

    const auto logged = lines();

    EXPECT_NE(std::find(logged.begin(), logged.end(), "Layout: changed from Russian to English"), logged.end());
    for (const auto& line : logged) EXPECT_EQ(line.find("Layout changed externally"), std::string::npos) << line;
    EXPECT_EQ(word(), "привет");
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::english);
}

TEST_F(KeyboardMonitorTest, StopRemovesTheTapAndEveryObserver) {
    monitor->stop();

    EXPECT_EQ(monitor->eventTap(), nullptr);
    EXPECT_TRUE(desktop.events().taps().empty());
    EXPECT_EQ(desktop.workspace().activationObserverCount(), 0u);
    EXPECT_EQ(desktop.notifications().observerCount(), 0u);

    user().type("ab");
    user().activate(desktop.launch("Terminal"));
    EXPECT_EQ(word(), "");
    EXPECT_EQ(desktop.editor().text(), "ab");
}

TEST_F(KeyboardMonitorTest, AReleasedMonitorLeavesNothingBehindThatActs) {
    typeWord("ab");
    user().click();
    user().doubleShift();
    monitor.reset();

    user().wait(0.5);
    user().type("cd");
    user().switchLayout("ru");
    user().activate(desktop.launch("Terminal"));
    user().wait(0.5);

    EXPECT_EQ(desktop.editor().text(), "abcd");
}

/// A desktop whose first layout has a level-3 shift, and a Russian one.
class KeyboardMonitorLevelsTest : public KeyboardMonitorTest {
protected:
    KeyboardMonitorLevelsTest() : KeyboardMonitorTest(options()) {}
    static sim::SimDesktopOptions options() {
        sim::SimDesktopOptions options;
        options.layouts = {"de", "ru"};
        return options;
    }
};

TEST_F(KeyboardMonitorLevelsTest, OptionCharactersAreBufferedAsTheLayoutGivesThem) {
    user().key(K::q, platform::EventFlags::option);
    user().key(K::q, platform::EventFlags::option | shift);

    ASSERT_EQ(monitor->keyBuffer().count(), 2u);
    EXPECT_EQ(monitor->keyBuffer().buffer()[0].character, text::Character("@"));
    EXPECT_EQ(monitor->keyBuffer().buffer()[0].layout, CurrentLayout::unknown);
    EXPECT_EQ(word(), "@" + desktop.typedText(K::q, 8 | 2).value_or("?"));
}

TEST_F(KeyboardMonitorLevelsTest, CapsLockCharactersAreBufferedAsTheLayoutGivesThem) {
    user().switchLayout("ru");
    user().setCapsLock(true);

    user().key(K::q);              // Й
    user().key(K::q, shift);       // Shift undoes Caps Lock on letters: й
    user().key(K::digit1);         // digits stay digits
    user().key(K::digit1, shift);  // and Shift still gives the symbol: !

    EXPECT_EQ(word(), "Йй1!");
    for (const auto& entry : monitor->keyBuffer().buffer()) EXPECT_EQ(entry.layout, CurrentLayout::russian);
}

/// A desktop whose English layout has dead keys: in us(intl) the apostrophe key is a dead acute
/// accent, and Option+Shift+minus a dead dot below, which the table composes with nothing, so it
/// types its mark at once.
class KeyboardMonitorDeadKeysTest : public KeyboardMonitorTest {
protected:
    KeyboardMonitorDeadKeysTest() : KeyboardMonitorTest(options()) {}
    static sim::SimDesktopOptions options() {
        sim::SimDesktopOptions options;
        options.layouts = {"us(intl)", "ru"};
        options.compose = test::fixtureCompose("accents.compose");
        return options;
    }

    static constexpr std::uint16_t deadAcute = K::quote;
    static constexpr std::uint64_t deadDotBelow = platform::EventFlags::option | shift;
};

TEST_F(KeyboardMonitorDeadKeysTest, ADeadKeyAndTheLetterAfterItAreOneCharacterAndTheEraseSparesTheTextBefore) {
    desktop.editor().setText("ok ");
    user().type("ntcn");
    user().key(deadAcute);
    user().key(K::e);
    EXPECT_EQ(desktop.editor().text(), "ok ntcn\u00E9");
    EXPECT_EQ(word(), "ntcn\u00E9");
    EXPECT_EQ(monitor->keyBuffer().count(), 5u);

    user().doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "ok \u0442\u0435\u0441\u0442\u00E9");
}

TEST_F(KeyboardMonitorDeadKeysTest, TheBufferHoldsWhatTheFieldShows) {
    struct Press {
        std::uint16_t keyCode;
        std::uint64_t flags = 0;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        const char* shown;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"an accent on a capital", {{deadAcute}, {K::e, shift}}, "\u00C9"},
        {"the accent alone, with space", {{K::a}, {deadAcute}, {K::space}}, "a'"},
        {"a letter it does not join", {{deadAcute}, {K::q}}, "\u00B4q"},
        {"Delete takes back the accent alone", {{K::a}, {deadAcute}, {K::deleteKey}, {K::e}}, "ae"},
        {"Delete after a composed letter erases it whole", {{K::a}, {deadAcute}, {K::e}, {K::deleteKey}}, "a"},
        {"a word boundary drops the accent", {{deadAcute}, {K::returnKey}, {K::e}}, "e"},
        {"a shortcut drops the accent", {{K::a}, {deadAcute}, {K::c, control}, {K::e}}, "ae"},
        {"a mark with no spacing form joins the letter before it", {{K::a}, {K::minus, deadDotBelow}}, "a\u0323"},
        {"and Delete erases the two", {{K::q}, {K::a}, {K::minus, deadDotBelow}, {K::deleteKey}}, "q"},
    };
    // clang-format on
    for (const auto& c : cases) {
        desktop.editor().setText("");
        monitor->keyBuffer().clear();
        for (const auto& press : c.presses) user().key(press.keyCode, press.flags);
        const std::string field = desktop.editor().text();
        EXPECT_EQ(field, c.shown) << c.what;
        // After a boundary or a shortcut the buffer holds only the word after it.
        EXPECT_TRUE(field.ends_with(word())) << c.what << ": " << word();
        EXPECT_EQ(monitor->keyBuffer().count(), text::characterCount(word())) << c.what;
        EXPECT_FALSE(monitor->layoutMapping().isDeadKeyWaiting()) << c.what;
    }
}

TEST_F(KeyboardMonitorDeadKeysTest, AClickOrAnotherApplicationDropsTheAccentForTheFieldAndTheBuffer) {
    auto& notes = desktop.launch("Notes");
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions{
        {"a click", [&] { user().click(); }},
        {"another application in front",
         [&] {
             user().activate(notes);
             user().activate(desktop.editor());
         }},
    };
    for (const auto& [what, interrupt] : interruptions) {
        desktop.editor().setText("");
        user().key(deadAcute);
        interrupt();
        user().wait(0.5);
        EXPECT_FALSE(monitor->layoutMapping().isDeadKeyWaiting()) << what;
        user().key(K::e);
        EXPECT_EQ(desktop.editor().text(), "e") << what;
        EXPECT_EQ(word(), "e") << what;
    }
}

TEST_F(KeyboardMonitorDeadKeysTest, ACharacterComposedAfterALayoutChangeTakesTheNewLayout) {
    user().key(deadAcute);
    user().switchLayout("ru");
    user().key(K::q);  // й: no accent joins it
    EXPECT_EQ(desktop.editor().text(), "\u00B4\u0439");
    ASSERT_EQ(monitor->keyBuffer().count(), 2u);
    for (const auto& entry : monitor->keyBuffer().buffer()) EXPECT_EQ(entry.layout, CurrentLayout::russian);
}

/// A monitor that has not been started yet.
class KeyboardMonitorStartTest : public ::testing::Test {
protected:
    test::LogCapture log;
    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
};

TEST_F(KeyboardMonitorStartTest, ConstructionWatchesActivationButInstallsNoTap) {
    EXPECT_EQ(desktop.workspace().activationObserverCount(), 1u);
    EXPECT_TRUE(desktop.events().taps().empty());
    desktop.user().type("ab");
    EXPECT_EQ(monitor->keyBuffer().count(), 0u);
}

TEST_F(KeyboardMonitorStartTest, StartInstallsAnEnabledHeadTapForTheWatchedTypes) {
    auto other = desktop.events().createTap(platform::TapPlacement::headInsert,
                                            platform::TapOptions::listenOnly, ~0ull,
                                            [](std::uint32_t, Event& event) -> Event& { return event; });

    testing::internal::CaptureStdout();
    monitor->start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_NE(monitor->eventTap(), nullptr);
    EXPECT_TRUE(monitor->eventTap()->isEnabled());
    EXPECT_TRUE(desktop.events().isOnMainLoop(monitor->eventTap()));
    EXPECT_EQ(desktop.events().taps().front(), monitor->eventTap());
    // The specified types, and key releases for the conversion key.
    EXPECT_EQ(KeyboardMonitor::eventMask, 0x200140Au | platform::eventMaskBit(platform::keyUp));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Layout: initial layout is English"}));
}

TEST_F(KeyboardMonitorStartTest, NoTapWithoutThePermission) {
    desktop.accessibility().setTrusted(false);

    testing::internal::CaptureStdout();
    monitor->start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to create event tap. Check Accessibility permissions.\n");

    EXPECT_EQ(monitor->eventTap(), nullptr);
    desktop.user().type("ab");
    desktop.user().switchLayout("ru");
    EXPECT_EQ(monitor->keyBuffer().count(), 0u);
    // Layout changes are not followed, and nothing was logged.
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::unknown);
    EXPECT_TRUE(log.take().empty());

    // Activation is still observed.
    monitor->keyBuffer().append(text::Character("x"), CurrentLayout::english);
    log.take();
    desktop.user().activate(desktop.launch("Terminal"));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Buffer: clearing due to app switch", "Buffer: clear (was \"x\")",
                                                    "Layout: changed from Unknown to Russian"}));
}

TEST_F(KeyboardMonitorStartTest, WithoutARunLoopSourceTheTapStaysOffButLayoutsAreFollowed) {
    desktop.events().setFailsSourceCreation(true);

    testing::internal::CaptureStdout();
    monitor->start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_NE(monitor->eventTap(), nullptr);
    EXPECT_FALSE(monitor->eventTap()->isEnabled());
    desktop.user().type("ab");
    EXPECT_EQ(monitor->keyBuffer().count(), 0u);
    desktop.user().switchLayout("ru");
    EXPECT_EQ(monitor->layoutMapping().cachedLayout(), CurrentLayout::russian);
}

}  // namespace
}  // namespace parlivox
