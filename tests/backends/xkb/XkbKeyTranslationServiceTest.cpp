#include "backends/xkb/XkbKeyTranslationService.h"

#include "backends/xkb/XkbLayout.h"
#include "layout/LayoutDesk.h"

#include <gtest/gtest.h>

namespace parlivox::xkb {
namespace {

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
    const auto result = translate(*ru, 12, 2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.length, 1u);
    EXPECT_EQ(result.units[0], u'Й');
}

TEST(XkbKeyTranslationService, GivesSurrogatePairsWhole) {
    const auto layout = XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"));
    const auto result = translate(*layout, 0, 2);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.length, 2u);
    EXPECT_EQ(std::u16string(result.units.data(), 2), u"\U0001D11E");
}

TEST(XkbKeyTranslationService, AKeyThatTypesNothingSucceedsWithNoUnits) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    for (const std::uint16_t key : {123, 56, 55, 57}) {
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
    const auto result = translate(OtherData{}, 0, 0);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.length, 0u);
}

TEST(XkbKeyTranslationService, TheKeyboardTypeDoesNotChangeWhatAKeyTypes) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    const auto ansi = translate(*us, 10, 0, platform::KeyboardTypes::ansi);
    const auto iso = translate(*us, 10, 0, platform::KeyboardTypes::iso);
    EXPECT_EQ(ansi.status, 0);
    ASSERT_EQ(ansi.length, 1u);
    EXPECT_EQ(ansi.units[0], u'<');
    EXPECT_EQ(iso.length, ansi.length);
    EXPECT_EQ(iso.units, ansi.units);
}

}  // namespace
}  // namespace parlivox::xkb
