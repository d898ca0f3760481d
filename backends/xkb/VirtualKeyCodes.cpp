// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/VirtualKeyCodes.h"

#include "platform/KeyCodes.h"

#include <algorithm>
#include <array>

namespace parlivox::xkb {

namespace {

namespace K = platform::KeyCodes;

// Ordered by key code so that lookups and every walk over the keys agree on one order.
constexpr std::array<VirtualKey, 90> allKeys{{
    {K::a, "AC01"},
    {K::s, "AC02"},
    {K::d, "AC03"},
    {K::f, "AC04"},
    {K::h, "AC06"},
    {K::g, "AC05"},
    {K::z, "AB01"},
    {K::x, "AB02"},
    {K::c, "AB03"},
    {K::v, "AB04"},
    {K::isoSection, "LSGT"},
    {K::b, "AB05"},
    {K::q, "AD01"},
    {K::w, "AD02"},
    {K::e, "AD03"},
    {K::r, "AD04"},
    {K::y, "AD06"},
    {K::t, "AD05"},
    {K::digit1, "AE01"},
    {K::digit2, "AE02"},
    {K::digit3, "AE03"},
    {K::digit4, "AE04"},
    {K::digit6, "AE06"},
    {K::digit5, "AE05"},
    {K::equal, "AE12"},
    {K::digit9, "AE09"},
    {K::digit7, "AE07"},
    {K::minus, "AE11"},
    {K::digit8, "AE08"},
    {K::digit0, "AE10"},
    {K::rightBracket, "AD12"},
    {K::o, "AD09"},
    {K::u, "AD07"},
    {K::leftBracket, "AD11"},
    {K::i, "AD08"},
    {K::p, "AD10"},
    {K::returnKey, "RTRN"},
    {K::l, "AC09"},
    {K::j, "AC07"},
    {K::quote, "AC11"},
    {K::k, "AC08"},
    {K::semicolon, "AC10"},
    {K::backslash, "BKSL"},
    {K::comma, "AB08"},
    {K::slash, "AB10"},
    {K::n, "AB06"},
    {K::m, "AB07"},
    {K::period, "AB09"},
    {K::tab, "TAB"},
    {K::space, "SPCE"},
    {K::grave, "TLDE"},
    {K::deleteKey, "BKSP"},
    {K::escape, "ESC"},
    {K::rightCommand, "RWIN"},
    {K::command, "LWIN"},
    {K::leftShift, "LFSH"},
    {K::capsLock, "CAPS"},
    {K::option, "LALT"},
    {K::control, "LCTL"},
    {K::rightShift, "RTSH"},
    {K::rightOption, "RALT"},
    {K::rightControl, "RCTL"},
    {K::keypadDecimal, "KPDL"},
    {K::keypadMultiply, "KPMU"},
    {K::keypadPlus, "KPAD"},
    {K::keypadDivide, "KPDV"},
    {K::keypadEnter, "KPEN"},
    {K::keypadMinus, "KPSU"},
    {K::keypadEquals, "KPEQ"},
    {K::keypad0, "KP0"},
    {K::keypad1, "KP1"},
    {K::keypad2, "KP2"},
    {K::keypad3, "KP3"},
    {K::keypad4, "KP4"},
    {K::keypad5, "KP5"},
    {K::keypad6, "KP6"},
    {K::keypad7, "KP7"},
    {K::keypad8, "KP8"},
    {K::keypad9, "KP9"},
    {K::scrollLock, "SCLK"},
    {K::pause, "PAUS"},
    {K::home, "HOME"},
    {K::pageUp, "PGUP"},
    {K::forwardDelete, "DELE"},
    {K::end, "END"},
    {K::pageDown, "PGDN"},
    {K::leftArrow, "LEFT"},
    {K::rightArrow, "RGHT"},
    {K::downArrow, "DOWN"},
    {K::upArrow, "UP"},
}};

static_assert(std::is_sorted(allKeys.begin(), allKeys.end(),
                             [](const VirtualKey& a, const VirtualKey& b) { return a.keyCode < b.keyCode; }));
static_assert(allKeys.back().keyCode < virtualKeyCodeLimit);

}  // namespace

std::span<const VirtualKey> virtualKeys() { return allKeys; }

std::optional<std::string_view> xkbKeyName(std::uint16_t keyCode) {
    const auto* found = std::lower_bound(allKeys.begin(), allKeys.end(), keyCode,
                                         [](const VirtualKey& key, std::uint16_t code) { return key.keyCode < code; });
    if (found == allKeys.end() || found->keyCode != keyCode) return std::nullopt;
    return found->xkbName;
}

std::optional<std::uint16_t> virtualKeyCode(std::string_view xkbName) {
    for (const auto& key : allKeys)
        if (key.xkbName == xkbName) return key.keyCode;
    return std::nullopt;
}

std::uint16_t withoutNumLock(std::uint16_t keyCode) {
    switch (keyCode) {
        case K::keypad1:
            return K::end;
        case K::keypad2:
            return K::downArrow;
        case K::keypad3:
            return K::pageDown;
        case K::keypad4:
            return K::leftArrow;
        case K::keypad6:
            return K::rightArrow;
        case K::keypad7:
            return K::home;
        case K::keypad8:
            return K::upArrow;
        case K::keypad9:
            return K::pageUp;
        case K::keypadDecimal:
            return K::forwardDelete;
        case K::keypad0:
        case K::keypad5:
            return K::unmapped;
        default:
            return keyCode;
    }
}

}  // namespace parlivox::xkb
