// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/TriggerKeyDetector.h"

#include "platform/Event.h"
#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;
using Lines = std::vector<std::string>;

/// One input at an instant of the shared virtual clock, as the monitor hands it on.
struct Input {
    double at;
    enum Kind { press, release, modifier, other } kind;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
};

Input press(double at, std::int64_t keyCode, std::uint64_t flags = 0) { return {at, Input::press, keyCode, flags}; }
Input release(double at, std::int64_t keyCode) { return {at, Input::release, keyCode}; }
/// Right Ctrl (or another modifier key) with the flags after its change.
Input modifier(double at, std::int64_t keyCode, std::uint64_t flags) { return {at, Input::modifier, keyCode, flags}; }
Input click(double at) { return {at, Input::other}; }

struct Driver {
    explicit Driver(ConversionKey key) {
        detector.setKey(key);
        detector.onWord = [this] { ++words; };
        detector.onPhrase = [this] { ++phrases; };
    }
    /// What the detector took from the field, one entry per press or release.
    std::vector<bool> run(const std::vector<Input>& inputs) {
        std::vector<bool> taken;
        const double start = test::virtualRuntime().elapsed();
        for (const auto& input : inputs) {
            test::virtualRuntime().pause(start + input.at - test::virtualRuntime().elapsed());
            switch (input.kind) {
                case Input::press:
                    taken.push_back(detector.keyPressed(input.keyCode, input.flags));
                    break;
                case Input::release:
                    taken.push_back(detector.keyReleased(input.keyCode));
                    break;
                case Input::modifier:
                    detector.modifierChanged(input.keyCode, input.flags);
                    break;
                case Input::other:
                    detector.otherInput();
                    break;
            }
        }
        return taken;
    }

    TriggerKeyDetector detector;
    int words = 0;
    int phrases = 0;
};

const auto ctrlDown = [](double at, std::uint64_t more = 0) {
    return modifier(at, K::rightControl, F::control | more);
};
const auto ctrlUp = [](double at, std::uint64_t more = 0) { return modifier(at, K::rightControl, more); };

TEST(TriggerKeyDetector, Cases) {
    struct Case {
        const char* name;
        ConversionKey key;
        std::vector<Input> inputs;
        int words;
        int phrases;
    };
    using C = ConversionKey;
    const std::vector<Case> cases{
        {"Pause", C::pause, {press(0, K::pause), release(0.1, K::pause)}, 1, 0},
        {"Shift+Pause", C::pause, {press(0, K::pause, F::shift), release(0.1, K::pause)}, 0, 1},
        {"Pause held long, repeating",
         C::pause,
         {press(0, K::pause), press(0.5, K::pause), press(0.53, K::pause), release(2.0, K::pause)},
         1,
         0},
        {"Shift let go before Pause",
         C::pause,
         {press(0, K::pause, F::shift), modifier(0.05, K::leftShift, 0), release(0.1, K::pause)},
         0,
         1},
        {"a key while Pause is down", C::pause, {press(0, K::pause), press(0.05, K::a), release(0.1, K::pause)}, 0, 0},
        {"Ctrl+Pause is Break", C::pause, {press(0, K::pause, F::control), release(0.1, K::pause)}, 0, 0},
        {"Scroll Lock", C::scrollLock, {press(0, K::scrollLock), release(0.1, K::scrollLock)}, 1, 0},
        {"Pause when Scroll Lock is chosen", C::scrollLock, {press(0, K::pause), release(0.1, K::pause)}, 0, 0},
        {"Pause when the double Shift is chosen", C::doubleShift, {press(0, K::pause), release(0.1, K::pause)}, 0, 0},
        {"Right Ctrl tapped", C::rightControl, {ctrlDown(0), ctrlUp(0.1)}, 1, 0},
        {"Shift held, Right Ctrl tapped", C::rightControl, {ctrlDown(0, F::shift), ctrlUp(0.1, F::shift)}, 0, 1},
        {"Right Ctrl held exactly the limit", C::rightControl, {ctrlDown(0), ctrlUp(0.2)}, 1, 0},
        {"Right Ctrl held 1 ms too long", C::rightControl, {ctrlDown(0), ctrlUp(0.201)}, 0, 0},
        {"Right Ctrl+C", C::rightControl, {ctrlDown(0), press(0.05, K::c, F::control), ctrlUp(0.1)}, 0, 0},
        {"Right Ctrl with a click", C::rightControl, {ctrlDown(0), click(0.05), ctrlUp(0.1)}, 0, 0},
        {"Right Ctrl and Alt",
         C::rightControl,
         {ctrlDown(0), modifier(0.03, K::option, F::control | F::command), modifier(0.06, K::option, F::control),
          ctrlUp(0.1)},
         0,
         0},
        {"the left Ctrl tapped",
         C::rightControl,
         {modifier(0, K::control, F::control), modifier(0.1, K::control, 0)},
         0,
         0},
        {"Right Ctrl let go while the left one is held",
         C::rightControl,
         {modifier(0, K::control, F::control), ctrlDown(0.05), ctrlUp(0.1)},
         0,
         0},
        {"Right Ctrl twice", C::doubleRightControl, {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.2), ctrlUp(0.25)}, 1, 0},
        {"Shift held, Right Ctrl twice",
         C::doubleRightControl,
         {ctrlDown(0, F::shift), ctrlUp(0.05, F::shift), ctrlDown(0.2, F::shift), ctrlUp(0.25, F::shift)},
         0,
         1},
        {"Right Ctrl once when twice is chosen", C::doubleRightControl, {ctrlDown(0), ctrlUp(0.05)}, 0, 0},
        {"Right Ctrl twice, gap of exactly the limit",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.45), ctrlUp(0.5)},
         1,
         0},
        {"Right Ctrl twice, gap 1 ms too long",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.451), ctrlUp(0.5)},
         0,
         0},
        {"a late second tap is a first one, and a third completes",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.6), ctrlUp(0.65), ctrlDown(0.8), ctrlUp(0.85)},
         1,
         0},
        {"Right Ctrl twice, second held too long",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.2), ctrlUp(0.401)},
         0,
         0},
        {"a key between the taps",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), press(0.1, K::a), ctrlDown(0.2), ctrlUp(0.25)},
         0,
         0},
        {"Right Ctrl three times converts once",
         C::doubleRightControl,
         {ctrlDown(0), ctrlUp(0.05), ctrlDown(0.2), ctrlUp(0.25), ctrlDown(0.4), ctrlUp(0.45)},
         1,
         0},
        {"Right Ctrl when the double Shift is chosen", C::doubleShift, {ctrlDown(0), ctrlUp(0.05)}, 0, 0},
    };
    for (const auto& c : cases) {
        Driver driver(c.key);
        driver.run(c.inputs);
        EXPECT_EQ(driver.words, c.words) << c.name;
        EXPECT_EQ(driver.phrases, c.phrases) << c.name;
    }
}

TEST(TriggerKeyDetector, TheChosenSingleKeyIsTakenFromTheFieldPressAndRelease) {
    struct Case {
        const char* name;
        ConversionKey key;
        std::vector<Input> inputs;
        std::vector<bool> taken;
    };
    const std::vector<Case> cases{
        {"Pause",
         ConversionKey::pause,
         {press(0, K::pause), press(0.5, K::pause), release(0.6, K::pause)},
         {true, true, true}},
        // Cancelled by a key, the press was still the program's, and so is its release.
        {"Pause cancelled",
         ConversionKey::pause,
         {press(0, K::pause), press(0.05, K::a), release(0.1, K::pause)},
         {true, false, true}},
        {"Ctrl+Pause", ConversionKey::pause, {press(0, K::pause, F::control), release(0.1, K::pause)}, {false, false}},
        {"Scroll Lock",
         ConversionKey::scrollLock,
         {press(0, K::scrollLock), release(0.1, K::scrollLock)},
         {true, true}},
        {"other keys",
         ConversionKey::pause,
         {press(0, K::a), release(0.1, K::a), press(0.2, K::scrollLock)},
         {false, false, false}},
        {"Pause with Right Ctrl chosen",
         ConversionKey::rightControl,
         {press(0, K::pause), release(0.1, K::pause)},
         {false, false}},
    };
    for (const auto& c : cases) {
        Driver driver(c.key);
        EXPECT_EQ(driver.run(c.inputs), c.taken) << c.name;
    }
}

TEST(TriggerKeyDetector, LogsWhatItRecognisesAndWhy) {
    test::LogCapture log;
    Driver(ConversionKey::pause).run({press(0, K::pause, F::shift), release(0.1, K::pause)});
    Driver(ConversionKey::doubleRightControl).run({ctrlDown(0), ctrlUp(0.05), ctrlDown(0.2), ctrlUp(0.25)});
    Driver(ConversionKey::rightControl).run({ctrlDown(0), ctrlUp(0.3)});
    Driver(ConversionKey::rightControl).run({ctrlDown(0), press(0.05, K::c, F::control)});
    EXPECT_EQ(log.take(), (Lines{
                              "Key: CONVERSION KEY DETECTED! (Shift+Pause, phrase)",
                              "Key: Right Ctrl first tap after 50ms (pressed -> released)",
                              "Key: Right Ctrl second press after 150ms (released -> secondPressed)",
                              "Key: CONVERSION KEY DETECTED! (Right Ctrl twice)",
                              "Key: Right Ctrl held too long (300ms), reset to idle",
                              "Key: other input, reset (pressed -> idle)",
                          }));
}

TEST(TriggerKeyDetector, AnotherKeyChosenMidwayStartsFromIdle) {
    Driver driver(ConversionKey::pause);
    driver.run({press(0, K::pause)});
    driver.detector.setKey(ConversionKey::rightControl);
    EXPECT_FALSE(driver.detector.keyReleased(K::pause));
    driver.run({ctrlDown(0.1), ctrlUp(0.15)});
    EXPECT_EQ(driver.words, 1);
}

}  // namespace
}  // namespace parlivox
