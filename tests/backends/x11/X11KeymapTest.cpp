// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Keymap.h"
#include "platform/KeyCodes.h"
#include "support/desktop/CompiledKeymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::x11 {
namespace {

namespace K = platform::KeyCodes;
using test::compiledKeymap;

// evdev key codes of a PC keyboard.
constexpr std::uint8_t keyA = 38, keyQ = 24, keyF1 = 67, keyLSGT = 94, keyBackspace = 22, keyLeftShift = 50,
                       keyRightShift = 62, keyLeftControl = 37, keyLeftAlt = 64, keyRightAlt = 108, keySuper = 133,
                       keyCapsLock = 66, keyRightControl = 105, keyPause = 127, keyScrollLock = 78;

TEST(RulesNames, ParsesTheServersProperty) {
    const std::string bytes = std::string("evdev") + '\0' + "pc105" + '\0' + "us,ru,de" + '\0' + ",winkeys," + '\0' +
                              "grp:alt_shift_toggle" + '\0';
    const auto names = RulesNames::parse(bytes);
    EXPECT_EQ(names.rules, "evdev");
    EXPECT_EQ(names.model, "pc105");
    EXPECT_EQ(names.layouts, (std::vector<std::string>{"us", "ru", "de"}));
    EXPECT_EQ(names.variants, (std::vector<std::string>{"", "winkeys", ""}));
    EXPECT_EQ(names.options, "grp:alt_shift_toggle");
}

TEST(RulesNames, AnAbsentOrShortPropertyGivesEmptyNames) {
    for (const std::string& bytes : {std::string(), std::string("evdev"), std::string("evdev\0pc104", 11)}) {
        const auto names = RulesNames::parse(bytes);
        EXPECT_TRUE(names.layouts.empty()) << bytes;
        EXPECT_TRUE(names.variants.empty()) << bytes;
    }
}

TEST(X11Keymap, MapsKeysToVirtualKeyCodes) {
    const auto keymap = compiledKeymap("us,ru");
    EXPECT_EQ(keymap->virtualKeyCode(keyA), K::a);
    EXPECT_EQ(keymap->virtualKeyCode(keyQ), K::q);
    EXPECT_EQ(keymap->virtualKeyCode(keyBackspace), K::deleteKey);
    EXPECT_EQ(keymap->virtualKeyCode(keyLSGT), K::isoSection);
    EXPECT_EQ(keymap->virtualKeyCode(keyF1), K::unmapped);
    // The keys that may convert instead of a double Shift.
    EXPECT_EQ(keymap->virtualKeyCode(keyPause), K::pause);
    EXPECT_EQ(keymap->virtualKeyCode(keyScrollLock), K::scrollLock);
    EXPECT_EQ(keymap->modifierRole(keyPause), ModifierRole::none);
    EXPECT_EQ(keymap->modifierRole(keyScrollLock), ModifierRole::none);
}

TEST(X11Keymap, KnowsWhatEachModifierKeyDoes) {
    struct Case {
        const char* options;
        std::uint8_t keycode;
        ModifierRole role;
        std::uint16_t reported;
    };
    for (const Case& c : {
             Case{"", keyLeftShift, ModifierRole::shift, K::leftShift},
             Case{"", keyRightShift, ModifierRole::shift, K::rightShift},
             Case{"", keyLeftControl, ModifierRole::control, K::control},
             Case{"", keyRightControl, ModifierRole::control, K::rightControl},
             Case{"", keyLeftAlt, ModifierRole::command, K::option},
             Case{"", keySuper, ModifierRole::command, K::command},
             Case{"", keyRightAlt, ModifierRole::command, K::rightOption},
             Case{"lv3:ralt_switch", keyRightAlt, ModifierRole::option, K::rightOption},
             Case{"", keyCapsLock, ModifierRole::capsLock, K::capsLock},
             Case{"", keyA, ModifierRole::none, K::unmapped},
         }) {
        const auto keymap = compiledKeymap("us,ru", ",", "pc105", c.options);
        EXPECT_EQ(keymap->modifierRole(c.keycode), c.role) << int(c.keycode) << " " << c.options;
        EXPECT_EQ(keymap->modifierKeyCode(c.keycode), c.reported) << int(c.keycode) << " " << c.options;
    }
}

TEST(X11Keymap, OneLayoutPerGroupWithNamesAndLanguages) {
    const auto keymap = compiledKeymap("us,ru", ",phonetic");
    ASSERT_EQ(keymap->groups().size(), 2u);
    const auto& english = keymap->groups()[0];
    const auto& russian = keymap->groups()[1];
    EXPECT_EQ(english.identifier, "us");
    EXPECT_EQ(english.description, "English (US)");
    EXPECT_EQ(english.languages.front(), "en");
    EXPECT_EQ(russian.identifier, "ru(phonetic)");
    EXPECT_EQ(russian.languages.front(), "ru");
    // Each group's key data is that group's: Q types "q" in the first and the phonetic "я" in the second.
    const auto* q = english.layoutData->translation(K::q, 0);
    const auto* ya = russian.layoutData->translation(K::q, 0);
    ASSERT_TRUE(q && ya);
    EXPECT_EQ(q->units[0], u'q');
    EXPECT_EQ(ya->units[0], u'я');
}

TEST(X11Keymap, AVariantTheRegistryDoesNotListTakesTheLanguagesOfItsLayout) {
    const auto keymap = compiledKeymap("us,ru", "basic,winkeys");
    ASSERT_EQ(keymap->groups().size(), 2u);
    EXPECT_EQ(keymap->groups()[1].identifier, "ru(winkeys)");
    ASSERT_FALSE(keymap->groups()[1].languages.empty());
    EXPECT_EQ(keymap->groups()[1].languages.front(), "ru");
}

TEST(X11Keymap, ISOKeyboardsByModel) {
    for (const auto& [model, iso] : std::vector<std::pair<std::string, bool>>{{"pc105", true},
                                                                              {"pc102", true},
                                                                              {"pc105+inet", true},
                                                                              {"pc104", false},
                                                                              {"pc101", false},
                                                                              {"applealu_iso", true},
                                                                              {"applealu_ansi", false},
                                                                              {"", false}}) {
        EXPECT_EQ(X11Keymap::isISOModel(model), iso) << model;
    }
    EXPECT_TRUE(compiledKeymap("us,ru")->isISO());
    EXPECT_FALSE(compiledKeymap("us,ru", ",", "pc104")->isISO());
}

}  // namespace
}  // namespace parlivox::x11
