#include "backends/xkb/VirtualKeyCodes.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <set>
#include <string>

namespace parlivox::xkb {
namespace {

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
    // The 47 character keys, the ISO key, and the boundary, deletion and modifier keys.
    const std::uint16_t used[] = {50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24,  12,  13,  14, 15,
                                  17, 16, 32, 34, 31, 35, 33, 30, 42, 0,  1,  2,  3,   5,   4,   38, 40,
                                  37, 41, 39, 6,  7,  8,  9,  11, 45, 46, 43, 47, 44,  10,  36,  48, 49,
                                  51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 76, 123, 124, 125, 126};
    for (const auto code : used) EXPECT_TRUE(xkbKeyName(code).has_value()) << code;
    EXPECT_EQ(virtualKeys().size(), std::size(used));
}

TEST(VirtualKeyCodes, EveryNameIsAKeyOfAPc105Keyboard) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    ASSERT_NE(context, nullptr);
    const xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr);
    for (const auto& key : virtualKeys()) {
        const std::string name(key.xkbName);
        EXPECT_NE(xkb_keymap_key_by_name(keymap, name.c_str()), XKB_KEYCODE_INVALID) << name;
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

}  // namespace
}  // namespace parlivox::xkb
