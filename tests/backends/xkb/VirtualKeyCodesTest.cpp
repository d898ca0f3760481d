// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/VirtualKeyCodes.h"

#include "backends/xkb/XkbHandles.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <set>
#include <string>

namespace parlivox::xkb {
namespace {

namespace K = platform::KeyCodes;

TEST(VirtualKeyCodes, NamesAndCodesMapBothWays) {
    std::set<std::uint16_t> codes;
    std::set<std::string_view> names;
    for (const auto& key : virtualKeys()) {
        EXPECT_TRUE(codes.insert(key.keyCode).second) << "duplicate code " << key.keyCode;
        EXPECT_TRUE(names.insert(key.xkbName).second) << "duplicate name " << key.xkbName;
        EXPECT_EQ(xkbKeyName(key.keyCode), key.xkbName);
        EXPECT_EQ(virtualKeyCode(key.xkbName), key.keyCode);
        EXPECT_LT(key.keyCode, virtualKeyCodeLimit);
    }
    EXPECT_EQ(xkbKeyName(52), std::nullopt);
    EXPECT_EQ(xkbKeyName(127), std::nullopt);
    EXPECT_EQ(virtualKeyCode("FK01"), std::nullopt);
}

TEST(VirtualKeyCodes, CoverTheKeysTheEngineUses) {
    // The 47 character keys, the ISO key, the keypad, the boundary, deletion and modifier keys, and
    // the keys that may convert instead of a double Shift.
    // clang-format off
    const std::uint16_t used[] = {
        K::grave, K::digit1, K::digit2, K::digit3, K::digit4, K::digit5, K::digit6, K::digit7, K::digit8, K::digit9,
            K::digit0, K::minus, K::equal,
        K::q, K::w, K::e, K::r, K::t, K::y, K::u, K::i, K::o, K::p, K::leftBracket, K::rightBracket, K::backslash,
        K::a, K::s, K::d, K::f, K::g, K::h, K::j, K::k, K::l, K::semicolon, K::quote,
        K::z, K::x, K::c, K::v, K::b, K::n, K::m, K::comma, K::period, K::slash,
        K::isoSection,
        K::returnKey, K::tab, K::space, K::deleteKey, K::escape,
        K::rightCommand, K::command, K::leftShift, K::capsLock, K::option, K::control,
            K::rightShift, K::rightOption, K::rightControl,
        K::keypadEnter, K::leftArrow, K::rightArrow, K::downArrow, K::upArrow,
        K::home, K::end, K::pageUp, K::pageDown, K::forwardDelete,
        K::keypad0, K::keypad1, K::keypad2, K::keypad3, K::keypad4, K::keypad5, K::keypad6, K::keypad7, K::keypad8,
            K::keypad9, K::keypadDecimal, K::keypadMultiply, K::keypadPlus, K::keypadDivide, K::keypadMinus,
            K::keypadEquals,
        K::pause, K::scrollLock,
    };
    // clang-format on
    for (const auto code : used) EXPECT_TRUE(xkbKeyName(code).has_value()) << code;
    EXPECT_EQ(virtualKeys().size(), std::size(used));
}

TEST(VirtualKeyCodes, EveryNameIsAKeyOfAPc105Keyboard) {
    const ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    ASSERT_NE(context, nullptr);
    const xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
    const KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_NE(keymap, nullptr);
    for (const auto& key : virtualKeys()) {
        const std::string name(key.xkbName);
        EXPECT_NE(xkb_keymap_key_by_name(keymap.get(), name.c_str()), XKB_KEYCODE_INVALID) << name;
    }
}

}  // namespace
}  // namespace parlivox::xkb
