// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace parlivox::fcitx5 {
namespace {

namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;
using S = fcitx::KeyState;

// X key codes of a pc105 evdev keyboard.
constexpr int leftShiftCode = 50;
constexpr int rightShiftCode = 62;
constexpr int aCode = 38;
constexpr int leftAltCode = 64;
constexpr int rightAltCode = 108;
constexpr int capsCode = 66;
constexpr int rightControlCode = 105;

struct Step {
    fcitx::KeySym sym;
    int code;
    fcitx::KeyStates states;
    bool release;
    std::optional<platform::Event> expected;
};

platform::Event flagsChanged(std::uint16_t keyCode, std::uint64_t flags) {
    return platform::Event(platform::flagsChanged, keyCode, flags);
}

void run(const std::vector<Step>& steps) {
    Fcitx5KeyTranslator translator;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        EXPECT_EQ(translator.key(fcitx::Key(step.sym, step.states, step.code), step.release), step.expected)
            << "step " << i;
    }
}

TEST(Fcitx5KeyTranslatorTest, ShiftTapsAreFlagChangesWithTheFlagsAfterThem) {
    run({
        {FcitxKey_Shift_L, leftShiftCode, fcitx::KeyStates(), false, flagsChanged(K::leftShift, F::shift)},
        {FcitxKey_Shift_L, leftShiftCode, S::Shift, true, flagsChanged(K::leftShift, 0)},
        // A release repeated by the client changes nothing.
        {FcitxKey_Shift_L, leftShiftCode, fcitx::KeyStates(), true, std::nullopt},
        {FcitxKey_Shift_R, rightShiftCode, fcitx::KeyStates(), false, flagsChanged(K::rightShift, F::shift)},
        {FcitxKey_Shift_R, rightShiftCode, S::Shift, true, flagsChanged(K::rightShift, 0)},
    });
}

TEST(Fcitx5KeyTranslatorTest, LettingGoOfOneShiftWhileTheOtherIsHeldKeepsTheFlag) {
    run({
        {FcitxKey_Shift_L, leftShiftCode, fcitx::KeyStates(), false, flagsChanged(K::leftShift, F::shift)},
        {FcitxKey_Shift_R, rightShiftCode, S::Shift, false, flagsChanged(K::rightShift, F::shift)},
        {FcitxKey_Shift_L, leftShiftCode, S::Shift, true, flagsChanged(K::leftShift, F::shift)},
        {FcitxKey_Shift_R, rightShiftCode, S::Shift, true, flagsChanged(K::rightShift, 0)},
    });
}

TEST(Fcitx5KeyTranslatorTest, OtherModifierKeysTakeTheirRoles) {
    run({
        {FcitxKey_Alt_L, leftAltCode, fcitx::KeyStates(), false, flagsChanged(K::option, F::command)},
        {FcitxKey_Alt_L, leftAltCode, S::Alt, true, flagsChanged(K::option, 0)},
        {FcitxKey_Control_R, rightControlCode, fcitx::KeyStates(), false, flagsChanged(K::rightControl, F::control)},
        {FcitxKey_Control_R, rightControlCode, S::Ctrl, true, flagsChanged(K::rightControl, 0)},
        {FcitxKey_ISO_Level3_Shift, rightAltCode, fcitx::KeyStates(), false, flagsChanged(K::rightOption, F::option)},
        {FcitxKey_ISO_Level3_Shift, rightAltCode, S::Mod5, true, flagsChanged(K::rightOption, 0)},
        {FcitxKey_Caps_Lock, capsCode, fcitx::KeyStates(), false, flagsChanged(K::capsLock, F::capsLock)},
        {FcitxKey_Caps_Lock, capsCode, S::CapsLock, true, std::nullopt},
        {FcitxKey_Caps_Lock, capsCode, S::CapsLock, false, flagsChanged(K::capsLock, 0)},
    });
}

TEST(Fcitx5KeyTranslatorTest, KeysCarryTheFlagsOfTheirStates) {
    struct Case {
        fcitx::KeyStates states;
        std::uint64_t flags;
    };
    for (const auto& [states, flags] : std::vector<Case>{
             {fcitx::KeyStates(), 0},
             {S::Shift, F::shift},
             {S::CapsLock, F::capsLock},
             {S::Ctrl, F::control},
             {S::Alt, F::command},
             {S::Super, F::command},
             {S::Mod5, F::option},
             {fcitx::KeyStates{S::Shift, S::Mod5}, F::shift | F::option},
         }) {
        Fcitx5KeyTranslator translator;
        EXPECT_EQ(translator.key(fcitx::Key(FcitxKey_a, states, aCode), false),
                  platform::Event(platform::keyDown, K::a, flags))
            << flags;
        EXPECT_EQ(translator.key(fcitx::Key(FcitxKey_a, states, aCode), true),
                  platform::Event(platform::keyUp, K::a, flags));
    }
}

TEST(Fcitx5KeyTranslatorTest, CaretKeypadAndConversionKeysHaveTheirVirtualCodesAndAKeyWithoutOneIsUnmapped) {
    struct Case {
        int code;  // X key code of a pc105 evdev keyboard
        bool numLock;
        std::uint16_t keyCode;
    };
    for (const auto& [code, numLock, keyCode] : std::vector<Case>{
             {110, false, K::home},
             {115, false, K::end},
             {112, false, K::pageUp},
             {117, false, K::pageDown},
             {119, false, K::forwardDelete},
             {87, true, K::keypad1},
             {87, false, K::end},
             {79, false, K::home},
             {91, true, K::keypadDecimal},
             {91, false, K::forwardDelete},
             {84, false, K::unmapped},
             {86, false, K::keypadPlus},
             {127, false, K::pause},
             {78, false, K::scrollLock},
             {135, true, K::unmapped},  // Menu: no virtual code names it
         }) {
        Fcitx5KeyTranslator translator;
        const fcitx::KeyStates states = numLock ? fcitx::KeyStates(S::NumLock) : fcitx::KeyStates();
        EXPECT_EQ(translator.key(fcitx::Key(FcitxKey_None, states, code), false),
                  platform::Event(platform::keyDown, keyCode, 0))
            << code << (numLock ? " with Num Lock" : "");
    }
}

TEST(Fcitx5KeyTranslatorTest, PhysicalAndVirtualKeyCodesGoBothWays) {
    for (const auto keyCode : K::characterKeys) {
        const int physical = Fcitx5KeyTranslator::physicalKeyCode(keyCode);
        EXPECT_NE(physical, 0) << keyCode;
        EXPECT_EQ(Fcitx5KeyTranslator::virtualKeyCode(physical), keyCode);
    }
    EXPECT_EQ(Fcitx5KeyTranslator::virtualKeyCode(aCode), K::a);
    EXPECT_EQ(Fcitx5KeyTranslator::virtualKeyCode(0), K::unmapped);
    EXPECT_EQ(Fcitx5KeyTranslator::virtualKeyCode(999), K::unmapped);
}

}  // namespace
}  // namespace parlivox::fcitx5
