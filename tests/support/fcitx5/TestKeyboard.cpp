// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/TestKeyboard.h"

#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "backends/xkb/XkbLayout.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTranslation.h"
#include "text/Character.h"

#include <stdexcept>
#include <string>
#include <thread>

namespace parlivox::fcitx5::testing {

std::uint8_t TestKeyboard::physical(std::uint16_t keyCode) {
    return static_cast<std::uint8_t>(Fcitx5KeyTranslator::physicalKeyCode(keyCode));
}

std::uint8_t TestKeyboard::leftShift() { return physical(platform::KeyCodes::leftShift); }

std::uint8_t TestKeyboard::rightShift() { return physical(platform::KeyCodes::rightShift); }

void TestKeyboard::chord(std::uint16_t modifier, std::uint16_t keyCode) {
    // As a hand plays it, the modifier down a while before the key and up a while after it: KWin
    // hands the application the modifiers at once and the key only once the input method had it.
    press(physical(modifier));
    std::this_thread::sleep_for(40ms);
    tap(physical(keyCode));
    std::this_thread::sleep_for(40ms);
    release(physical(modifier));
}

void TestKeyboard::tap(std::uint8_t keycode, std::chrono::milliseconds hold) {
    press(keycode);
    if (hold > 0ms) std::this_thread::sleep_for(hold);
    release(keycode);
}

void TestKeyboard::type(std::string_view text, std::chrono::milliseconds interval) {
    const auto us = xkb::XkbLayoutData::fromLayoutName("us");
    for (const auto& character : text::characters(text)) {
        const auto stroke = us->keyStrokeFor(character.utf8());
        if (!stroke) throw std::invalid_argument("no US key types " + character.utf8());
        const auto keycode = static_cast<std::uint8_t>(Fcitx5KeyTranslator::physicalKeyCode(stroke->keyCode));
        const bool shifted = (stroke->modifiers & platform::ModifierState::shift) != 0;
        if (shifted) press(leftShift());
        tap(keycode);
        if (shifted) release(leftShift());
        if (interval > 0ms) std::this_thread::sleep_for(interval);
    }
}

void TestKeyboard::doubleShift() {
    tap(leftShift(), 40ms);
    std::this_thread::sleep_for(60ms);
    tap(leftShift(), 40ms);
}

void TestKeyboard::phraseShift() {
    press(leftShift());
    std::this_thread::sleep_for(40ms);
    tap(rightShift(), 40ms);
    std::this_thread::sleep_for(60ms);
    tap(rightShift(), 40ms);
    std::this_thread::sleep_for(40ms);
    release(leftShift());
}

}  // namespace parlivox::fcitx5::testing
