// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/Conversion.h"

#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox {

// Internal linkage: another test file may print these too.
static void PrintTo(Conversion::State state, std::ostream* out) { *out << name(state); }

namespace {

namespace K = platform::KeyCodes;
using State = Conversion::State;
using Lines = std::vector<std::string>;

/// Each input a conversion takes, as its owner, the tap, the timers and the platform give it.
enum class Input {
    delay,
    hold,
    key,
    click,
    shift,
    copyLook,
    endCopyWait,
    typed,
    notTyped,
    notShown,
    pasteTaken,
    pasteSettled,
    pasteNotTaken,
    cutShort,
};
constexpr Input allInputs[] = {Input::delay,         Input::hold,     Input::key,         Input::click,
                               Input::shift,         Input::copyLook, Input::endCopyWait, Input::typed,
                               Input::notTyped,      Input::notShown, Input::pasteTaken,  Input::pasteSettled,
                               Input::pasteNotTaken, Input::cutShort};

const char* inputName(Input input) {
    switch (input) {
        case Input::delay:
            return "startDelayPassed";
        case Input::hold:
            return "holdTookEffect";
        case Input::key:
            return "heard(a key)";
        case Input::click:
            return "heard(a click)";
        case Input::shift:
            return "heard(Shift)";
        case Input::copyLook:
            return "copyLookDue";
        case Input::endCopyWait:
            return "typingEndsCopyWait";
        case Input::typed:
            return "typingDone(delivered)";
        case Input::notTyped:
            return "typingDone(refused)";
        case Input::notShown:
            return "typingDone(notShown)";
        case Input::pasteTaken:
            return "pasteTaken";
        case Input::pasteSettled:
            return "pasteSettled";
        case Input::pasteNotTaken:
            return "pasteNotTaken";
        case Input::cutShort:
            return "cutShort";
    }
    return "?";
}

void apply(Conversion& conversion, Input input) {
    using platform::Event;
    switch (input) {
        case Input::delay:
            return conversion.startDelayPassed();
        case Input::hold:
            return conversion.holdTookEffect();
        case Input::key:
            return conversion.heard(platform::keyDown, Event(platform::keyDown, K::r));
        case Input::click:
            return conversion.heard(platform::leftMouseDown, Event(platform::leftMouseDown, 0));
        case Input::shift:
            return conversion.heard(platform::flagsChanged,
                                    Event(platform::flagsChanged, K::leftShift, platform::EventFlags::shift));
        case Input::copyLook:
            return conversion.copyLookDue();
        case Input::endCopyWait:
            return conversion.typingEndsCopyWait();
        case Input::typed:
            return conversion.typingDone(KeySimulator::Delivery::delivered);
        case Input::notTyped:
            return conversion.typingDone(KeySimulator::Delivery::refused);
        case Input::notShown:
            return conversion.typingDone(KeySimulator::Delivery::notShown);
        case Input::pasteTaken:
            return conversion.pasteTaken();
        case Input::pasteSettled:
            return conversion.pasteSettled();
        case Input::pasteNotTaken:
            return conversion.pasteNotTaken();
        case Input::cutShort:
            return conversion.cutShort();
    }
}

/// Runs a hook while the conversion asks the focused application for its selection: the only way
/// to meet a conversion choosing its text, which does so in one go.
class ProbedAccessibility final : public platform::Accessibility {
public:
    ProbedAccessibility(platform::Accessibility& inner, std::function<void()> probe)
        : inner_(inner), probe_(std::move(probe)) {}
    bool isProcessTrusted() override { return inner_.isProcessTrusted(); }
    bool isProcessTrustedWithPrompt(bool prompt) override { return inner_.isProcessTrustedWithPrompt(prompt); }
    platform::AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override {
        if (auto probe = std::exchange(probe_, nullptr)) probe();
        return inner_.applicationElement(processIdentifier);
    }
    platform::AccessibilityElementRef systemWideElement() override { return inner_.systemWideElement(); }

private:
    platform::Accessibility& inner_;
    std::function<void()> probe_;
};

/// The conversion's own lines and the buffer's and the layout's, since a mark.
class Transcript {
public:
    void mark() {
        Logger::shared().flushNow();
        seen_ = Logger::shared().entries().size();
    }
    Lines sinceMark() {
        Logger::shared().flushNow();
        const auto& entries = Logger::shared().entries();
        Lines lines;
        for (std::size_t i = seen_; i < entries.size(); ++i) {
            const std::string line = test::messageOf(entries[i]);
            for (const char* prefix : {"DoubleShift: ", "Buffer: ", "Layout: "})
                if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        seen_ = entries.size();
        return lines;
    }

private:
    std::size_t seen_ = 0;
};

/// A double Shift on a simulated desktop with "us" and "ru", taken up to the moment its
/// conversion is in `state`, where an input is given; then what the input does at once (`now`:
/// until the clock has to move on) and what follows until the conversion is done (`then`).
class ConversionAt {
public:
    explicit ConversionAt(State state) : state_(state) {
        Logger::shared().clear();
        desktop.runtime().runUntilIdle();
        monitor->start();
        setUp();
    }
    ~ConversionAt() { monitor->stop(); }

    struct Outcome {
        State to = State::done;
        Lines now;
        Lines then;
        /// In the state, before the input: the keyboard is held, the layout change is the program's.
        bool held = false;
        bool switchingLayout = false;
    };

    /// `input` given in the state, or nothing when absent.
    Outcome give(std::optional<Input> input) {
        Outcome outcome;
        bool given = false;
        auto handIn = [&] {
            EXPECT_EQ(monitor->conversion()->state(), state_) << "the scenario does not reach it";
            transcript_.mark();
            outcome.held = desktop.events().isHoldingUserInput();
            outcome.switchingLayout = monitor->isSwitchingLayout();
            if (input) apply(*monitor->conversion(), *input);
            outcome.to = monitor->conversion()->state();
            given = true;
        };
        // Choosing is done in one go: only a look from inside the selection read meets it.
        std::optional<ProbedAccessibility> probed;
        std::optional<platform::ScopedServices> probing;
        if (state_ == State::choosingText) {
            probed.emplace(*desktop.services().accessibility, handIn);
            auto services = platform::services();
            services.accessibility = &*probed;
            probing.emplace(services);
        }
        desktop.user().doubleShift(0.05, 0.1);
        const State before = state_ == State::endingCopyWait ? State::awaitingCopyKeyboardFree : state_;
        for (int step = 0; step < 10'000 && !given; ++step) {
            const auto& conversion = monitor->conversion();
            if (conversion && conversion->state() == before && !probed) {
                if (state_ == State::endingCopyWait) apply(*conversion, Input::shift);
                handIn();
                break;
            }
            desktop.runtime().advance(0.001);
        }
        EXPECT_TRUE(given) << "never in " << name(state_);
        desktop.runtime().runReady();
        outcome.now = transcript_.sinceMark();
        desktop.runtime().runUntilIdle();
        outcome.then = transcript_.sinceMark();
        return outcome;
    }

    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();

private:
    void setUp() {
        switch (state_) {
            case State::awaitingDelayAndHold:
                desktop.events().setHoldLatency(0.03);
                desktop.user().type("ghbdtn");
                return;
            case State::awaitingHold:
                desktop.events().setHoldLatency(0.08);
                desktop.user().type("ghbdtn");
                return;
            case State::awaitingDelay:
            case State::typing:
            case State::done:
                desktop.user().type("ghbdtn");
                return;
            case State::choosingText:
            case State::settlingPaste:
                selectWord();
                return;
            case State::awaitingPasteRead:
                selectWord();
                // Busy: it takes the paste a second late.
                desktop.editor().setIgnoresPaste(true);
                desktop.runtime().asyncAfter(1.0, [this] { desktop.pasteboard().noteRead(); });
                return;
            case State::awaitingCopy:
                inaccessibleApp("ghbdtn").select(0, 6);
                return;
            case State::awaitingCopyKeyboardFree:
            case State::endingCopyWait:
                inaccessibleApp("");  // nothing selected: no copy comes
                return;
        }
    }
    void selectWord() {
        desktop.editor().setText("say ghbdtn now");
        desktop.editor().select(4, 6);
        desktop.pasteboard().setString("saved");
    }
    /// Copies and pastes but answers no accessibility request.
    sim::SimApplication& inaccessibleApp(const std::string& text) {
        auto& app = desktop.launch("Terminal");
        app.setAccessible(false);
        desktop.user().activate(app);
        app.setText(text);
        desktop.pasteboard().setString("saved");
        return app;
    }

    State state_;
    Transcript transcript_;
};

constexpr State allStates[] = {
    State::awaitingDelayAndHold,
    State::awaitingHold,
    State::awaitingDelay,
    State::choosingText,
    State::typing,
    State::awaitingCopy,
    State::awaitingCopyKeyboardFree,
    State::endingCopyWait,
    State::awaitingPasteRead,
    State::settlingPaste,
    State::done,
};

/// What an input does in a state: where the conversion goes, what it logs at once and what
/// afterwards.
struct Row {
    State from;
    Input input;
    State to;
    std::optional<Lines> now;
    std::optional<Lines> then;
};
/// A log as without the input.
const std::optional<Lines> same;
const Lines nothing;

const std::string wordComplete = "DoubleShift: buffer conversion complete";
const std::string selectionComplete = "DoubleShift: selection conversion complete";
const std::string copyEmpty = "DoubleShift: clipboard empty after copy, nothing to convert";
const std::string foreignFirst = "DoubleShift: other input reached the application first, nothing converted";
const std::string notShown = "DoubleShift: the field did not show the converted text, the conversion is not complete";
const std::string foreignDuring = "DoubleShift: other input reached the application during the conversion";
const std::string switchedToRussian = "Layout: switched to \"Russian\"";

const Lines wordConverted = {"DoubleShift: no selection detected",
                             "DoubleShift: converting buffer \"ghbdtn\"",
                             "DoubleShift: replacing with \"привет\"",
                             "Buffer: replace -> \"привет\" [Russian]",
                             switchedToRussian,
                             wordComplete};
/// A key typed before the hold took effect is on screen after the word: erased and typed again.
const Lines keyTypedAgain = {"DoubleShift: converting buffer \"ghbdtn\"",
                             "DoubleShift: replacing with \"привет\"",
                             "Buffer: replace -> \"привет\" [Russian]",
                             "DoubleShift: typing again what came after it: \"к\"",
                             "Buffer: append 'к' [Russian] -> \"приветк\"",
                             switchedToRussian,
                             wordComplete};
/// A click cannot be put in order with the conversion's output: nothing is converted.
const Lines clickStops = {foreignFirst, "Buffer: clear (was \"ghbdtn\")"};
const Lines copiedAndPasted = {"DoubleShift: copied text from clipboard: \"ghbdtn\"",
                               "DoubleShift: pasting converted clipboard text: \"привет\"", switchedToRussian};
const std::string copyComplete = "DoubleShift: clipboard-based conversion complete";
const Lines heardAfterTheCopyWait = {copyEmpty, "Buffer: append 'r' [English] -> \"r\""};

const Row rows[] = {
    {State::awaitingDelayAndHold, Input::delay, State::awaitingHold, same, same},
    {State::awaitingDelayAndHold, Input::hold, State::awaitingDelay, same, same},
    {State::awaitingDelayAndHold, Input::key, State::awaitingDelayAndHold, same, keyTypedAgain},
    {State::awaitingDelayAndHold, Input::click, State::awaitingDelayAndHold, same, clickStops},
    {State::awaitingDelayAndHold, Input::cutShort, State::done, same, nothing},

    {State::awaitingHold, Input::hold, State::typing, wordConverted, nothing},
    {State::awaitingHold, Input::key, State::awaitingHold, same, keyTypedAgain},
    {State::awaitingHold, Input::click, State::awaitingHold, same, clickStops},
    {State::awaitingHold, Input::cutShort, State::done, same, nothing},

    {State::awaitingDelay, Input::delay, State::typing, wordConverted, nothing},
    {State::awaitingDelay, Input::key, State::awaitingDelay, same, keyTypedAgain},
    {State::awaitingDelay, Input::click, State::awaitingDelay, same, clickStops},
    {State::awaitingDelay, Input::cutShort, State::done, same, nothing},

    // Its owner cannot go while it reads the selection, so no cutShort here.
    {State::choosingText, Input::key, State::choosingText, same, Lines{foreignDuring, selectionComplete}},
    {State::choosingText, Input::click, State::choosingText, same, Lines{foreignDuring, selectionComplete}},

    // Here the key simulator has just finished: its completion is due.
    {State::typing, Input::typed, State::done, Lines{wordComplete}, nothing},
    // Nothing erased, or the field did not show the word: the layout goes back, no sound, and
    // nothing is left to convert back.
    {State::typing, Input::notTyped, State::done,
     Lines{foreignFirst, "Buffer: clear (was \"привет\")", "Layout: switched to \"English (US)\""}, nothing},
    {State::typing, Input::notShown, State::done,
     Lines{notShown, "Buffer: clear (was \"привет\")", "Layout: switched to \"English (US)\""}, nothing},
    {State::typing, Input::key, State::typing, Lines{foreignDuring, "Buffer: clear (was \"привет\")", wordComplete},
     nothing},
    {State::typing, Input::click, State::typing, Lines{foreignDuring, "Buffer: clear (was \"привет\")", wordComplete},
     nothing},
    {State::typing, Input::cutShort, State::done, nothing, nothing},

    {State::awaitingCopy, Input::copyLook, State::awaitingPasteRead, copiedAndPasted, Lines{copyComplete}},
    {State::awaitingCopy, Input::key, State::awaitingCopy, same,
     Lines{copiedAndPasted[0], copiedAndPasted[1], copiedAndPasted[2], foreignDuring, copyComplete}},
    {State::awaitingCopy, Input::click, State::awaitingCopy, same,
     Lines{copiedAndPasted[0], copiedAndPasted[1], copiedAndPasted[2], foreignDuring, copyComplete}},
    {State::awaitingCopy, Input::cutShort, State::done, same, nothing},

    {State::awaitingCopyKeyboardFree, Input::key, State::endingCopyWait, heardAfterTheCopyWait, nothing},
    {State::awaitingCopyKeyboardFree, Input::click, State::endingCopyWait, Lines{copyEmpty}, nothing},
    {State::awaitingCopyKeyboardFree, Input::shift, State::endingCopyWait, Lines{copyEmpty}, nothing},
    {State::awaitingCopyKeyboardFree, Input::cutShort, State::done, same, nothing},

    // Reached by a Shift heard while the keyboard was free.
    {State::endingCopyWait, Input::endCopyWait, State::done, same, same},
    {State::endingCopyWait, Input::key, State::endingCopyWait, heardAfterTheCopyWait, same},
    {State::endingCopyWait, Input::cutShort, State::done, nothing, same},

    // Here the application takes the paste a second late.
    {State::awaitingPasteRead, Input::pasteTaken, State::settlingPaste, Lines{switchedToRussian},
     Lines{selectionComplete}},
    {State::awaitingPasteRead, Input::pasteNotTaken, State::done, same, Lines{selectionComplete}},
    {State::awaitingPasteRead, Input::key, State::awaitingPasteRead, same,
     Lines{switchedToRussian, foreignDuring, selectionComplete}},
    {State::awaitingPasteRead, Input::click, State::awaitingPasteRead, same,
     Lines{switchedToRussian, foreignDuring, selectionComplete}},
    // The user's pasteboard still goes back after the paste, and its line is still logged.
    {State::awaitingPasteRead, Input::cutShort, State::done, same, Lines{selectionComplete}},

    {State::settlingPaste, Input::pasteSettled, State::done, same, same},
    {State::settlingPaste, Input::key, State::settlingPaste, same, Lines{foreignDuring, selectionComplete}},
    {State::settlingPaste, Input::click, State::settlingPaste, same, Lines{foreignDuring, selectionComplete}},
    {State::settlingPaste, Input::cutShort, State::done, same, same},
};

const Row* rowFor(State state, Input input) {
    for (const auto& row : rows)
        if (row.from == state && row.input == input) return &row;
    return nullptr;
}

/// Every input in every state: the rows above, and for the rest that the input changes nothing.
TEST(ConversionStates, EveryInputInEveryState) {
    test::LogCapture log;
    for (const State state : allStates) {
        const auto without = ConversionAt(state).give(std::nullopt);
        ASSERT_EQ(without.to, state);
        for (const Input input : allInputs) {
            if (state == State::choosingText && input == Input::cutShort) continue;
            const Row* row = rowFor(state, input);
            const auto outcome = ConversionAt(state).give(input);
            SCOPED_TRACE(std::string(name(state)) + " x " + inputName(input));
            EXPECT_EQ(outcome.to, row ? row->to : state);
            EXPECT_EQ(outcome.now, row && row->now ? *row->now : without.now);
            EXPECT_EQ(outcome.then, row && row->then ? *row->then : without.then);
        }
    }
}

TEST(ConversionStates, TheKeyboardIsHeldAndTheLayoutSwitchedOnlyWhereTheStateSaysSo) {
    test::LogCapture log;
    struct Expected {
        State state;
        bool held;
        bool switchingLayout;
    };
    const Expected expected[] = {
        // The hold takes a moment to take effect.
        {State::awaitingDelayAndHold, false, false},
        {State::awaitingHold, false, false},
        {State::awaitingDelay, true, false},
        {State::choosingText, true, false},
        {State::typing, true, true},
        {State::awaitingCopy, true, false},
        // Most often no copy comes.
        {State::awaitingCopyKeyboardFree, false, false},
        {State::endingCopyWait, false, false},
        // Keys typed until the paste has switched the layout are meant for that layout.
        {State::awaitingPasteRead, true, false},
        {State::settlingPaste, false, true},
        {State::done, false, false},
    };
    for (const auto& e : expected) {
        const auto outcome = ConversionAt(e.state).give(std::nullopt);
        EXPECT_EQ(outcome.held, e.held) << name(e.state);
        EXPECT_EQ(outcome.switchingLayout, e.switchingLayout) << name(e.state);
    }
}

}  // namespace
}  // namespace parlivox
