// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbKeyTranslationService.h"

#include "backends/xkb/XkbLayout.h"
#include "layout/LayoutDesk.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::xkb {
namespace {

namespace K = platform::KeyCodes;

platform::TranslationResult translate(const platform::LayoutData& layout, std::uint16_t keyCode,
                                      std::uint32_t modifiers,
                                      std::uint32_t keyboardType = platform::KeyboardTypes::ansi) {
    XkbKeyTranslationService service;
    std::uint32_t deadKeyState = 7;
    auto result = service.translate(layout, keyCode, platform::keyActionDown, modifiers, keyboardType,
                                    platform::translateNoDeadKeys, deadKeyState);
    EXPECT_EQ(deadKeyState, 0u);
    return result;
}

TEST(XkbKeyTranslationService, GivesTheUnitsOfTheKey) {
    const auto ru = XkbLayoutData::fromLayoutName("ru");
    const auto result = translate(*ru, K::q, 2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.length, 1u);
    EXPECT_EQ(result.units[0], u'Й');
}

TEST(XkbKeyTranslationService, GivesSurrogatePairsWhole) {
    const auto layout = XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"));
    const auto result = translate(*layout, K::a, 2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.length, 2u);
    EXPECT_EQ(std::u16string(result.units.data(), 2), u"\U0001D11E");
}

TEST(XkbKeyTranslationService, AKeyThatTypesNothingSucceedsWithNoUnits) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    for (const std::uint16_t key : {K::leftArrow, K::leftShift, K::command, K::capsLock}) {
        const auto result = translate(*us, key, 0);
        EXPECT_EQ(result.status, 0) << key;
        EXPECT_EQ(result.length, 0u) << key;
    }
}

TEST(XkbKeyTranslationService, RefusesUnknownKeysAndForeignLayoutData) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    EXPECT_EQ(translate(*us, 52, 0).status, XkbKeyTranslationService::invalidParameter);
    EXPECT_EQ(translate(*us, 300, 0).status, XkbKeyTranslationService::invalidParameter);

    class OtherData : public platform::LayoutData {};
    const auto result = translate(OtherData{}, K::a, 0);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.length, 0u);
}

TEST(XkbKeyTranslationService, TheKeyboardTypeDoesNotChangeWhatAKeyTypes) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    const auto ansi = translate(*us, K::isoSection, 0, platform::KeyboardTypes::ansi);
    const auto iso = translate(*us, K::isoSection, 0, platform::KeyboardTypes::iso);
    EXPECT_EQ(ansi.status, 0);
    ASSERT_EQ(ansi.length, 1u);
    EXPECT_EQ(ansi.units[0], u'<');
    EXPECT_EQ(iso.length, ansi.length);
    EXPECT_EQ(iso.units, ansi.units);
}

/// Key presses translated one after the other, the dead-key state carried between them.
class XkbKeyTranslationServiceDeadKeysTest : public ::testing::Test {
protected:
    struct Press {
        std::uint16_t keyCode;
        std::uint32_t modifiers = 0;
    };

    /// What each press types.
    std::vector<std::string> typeKeys(const std::vector<Press>& presses) {
        std::vector<std::string> typed;
        for (const auto& press : presses) {
            const auto result = service.translate(*intl, press.keyCode, platform::keyActionDown, press.modifiers,
                                                  platform::KeyboardTypes::ansi, 0, deadKeyState);
            EXPECT_EQ(result.status, 0);
            typed.push_back(text::fromUtf16(std::u16string_view(result.units.data(), result.length)));
        }
        return typed;
    }

    std::shared_ptr<const XkbLayoutData> intl = XkbLayoutData::fromLayoutName("us(intl)");
    XkbKeyTranslationService service{test::fixtureCompose("accents.compose")};
    std::uint32_t deadKeyState = 0;
};

// us(intl): the apostrophe key is a dead acute (with Shift a dead diaeresis), the grave key a
// dead grave, Shift+6 the dead circumflex.
TEST_F(XkbKeyTranslationServiceDeadKeysTest, ADeadKeyWaitsForTheKeyAfterIt) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<std::string> typed;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"an accent on a letter", {{K::quote}, {K::e}}, {"", "é"}},
        {"on a capital", {{K::quote}, {K::e, 2}}, {"", "É"}},
        {"another accent", {{K::quote, 2}, {K::e}}, {"", "ë"}},
        {"two accents", {{K::digit6, 2}, {K::quote}, {K::a}}, {"", "", "ấ"}},
        {"the accent on its own, with space", {{K::quote}, {K::space}}, {"", "'"}},
        {"the accent on its own, twice", {{K::quote}, {K::quote}}, {"", "\u00B4"}},
        {"a letter it does not join", {{K::quote}, {K::q}}, {"", "\u00B4q"}},
        {"two accents and a letter they do not join", {{K::digit6, 2}, {K::quote}, {K::q}}, {"", "", "^\u00B4q"}},
        {"a dead key it does not join, which waits in turn", {{K::quote}, {K::grave}, {K::a}}, {"", "\u00B4", "à"}},
        {"a key that types no text drops the accent", {{K::quote}, {K::returnKey}, {K::e}}, {"", "\r", "e"}},
        {"an arrow too", {{K::quote}, {K::leftArrow}, {K::e}}, {"", "", "e"}},
        {"a modifier leaves it waiting", {{K::quote}, {K::leftShift, 2}, {K::e, 2}}, {"", "", "É"}},
        {"letters alone", {{K::q}, {K::e}}, {"q", "e"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        deadKeyState = 0;
        EXPECT_EQ(typeKeys(c.presses), c.typed) << c.what;
        EXPECT_EQ(deadKeyState, 0u) << c.what;
    }
}

TEST_F(XkbKeyTranslationServiceDeadKeysTest, TheStateNamesTheWaitingAccent) {
    typeKeys({{K::quote}});
    const std::uint32_t acute = deadKeyState;
    EXPECT_NE(acute, 0u);
    deadKeyState = 0;
    typeKeys({{K::quote, 2}});
    EXPECT_NE(deadKeyState, 0u);
    EXPECT_NE(deadKeyState, acute);
    deadKeyState = acute;
    EXPECT_EQ(typeKeys({{K::e}}), std::vector<std::string>{"é"});
}

TEST_F(XkbKeyTranslationServiceDeadKeysTest, NoDeadKeysWhenAskedOrWithoutATable) {
    deadKeyState = 0;
    typeKeys({{K::quote}});
    const std::uint32_t waiting = deadKeyState;
    const auto asked = service.translate(*intl, K::quote, platform::keyActionDown, 0, platform::KeyboardTypes::ansi,
                                         platform::translateNoDeadKeys, deadKeyState);
    EXPECT_EQ(text::fromUtf16(std::u16string_view(asked.units.data(), asked.length)), "\u00B4");
    EXPECT_EQ(deadKeyState, 0u);
    EXPECT_NE(waiting, 0u);

    XkbKeyTranslationService withoutTable;
    const auto alone = withoutTable.translate(*intl, K::quote, platform::keyActionDown, 0,
                                              platform::KeyboardTypes::ansi, 0, deadKeyState);
    EXPECT_EQ(text::fromUtf16(std::u16string_view(alone.units.data(), alone.length)), "\u00B4");
    EXPECT_EQ(deadKeyState, 0u);
}

TEST_F(XkbKeyTranslationServiceDeadKeysTest, AFailureLeavesTheAccentWaiting) {
    typeKeys({{K::quote}});
    const std::uint32_t waiting = deadKeyState;
    EXPECT_EQ(
        service.translate(*intl, 52, platform::keyActionDown, 0, platform::KeyboardTypes::ansi, 0, deadKeyState).status,
        XkbKeyTranslationService::invalidParameter);
    EXPECT_EQ(deadKeyState, waiting);
    EXPECT_EQ(typeKeys({{K::e}}), std::vector<std::string>{"é"});
}

TEST(XkbKeyTranslationService, ComposesWithTheSystemsTable) {
    XkbKeyTranslationService service{XkbComposeTable::standard()};
    const auto intl = XkbLayoutData::fromLayoutName("us(intl)");
    std::uint32_t deadKeyState = 0;
    service.translate(*intl, K::quote, platform::keyActionDown, 0, platform::KeyboardTypes::ansi, 0, deadKeyState);
    const auto result =
        service.translate(*intl, K::e, platform::keyActionDown, 0, platform::KeyboardTypes::ansi, 0, deadKeyState);
    ASSERT_EQ(result.length, 1u);
    EXPECT_EQ(result.units[0], u'é');
}

}  // namespace
}  // namespace parlivox::xkb
