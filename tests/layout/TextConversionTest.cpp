// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "layout/LayoutDesk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox {
namespace {

using Strings = std::vector<std::string>;
constexpr auto E = CurrentLayout::english;
constexpr auto R = CurrentLayout::russian;
constexpr auto U = CurrentLayout::unknown;

std::vector<BufferedCharacter> buffer(std::string_view text, std::vector<CurrentLayout> layouts) {
    std::vector<BufferedCharacter> out;
    auto split = text::characters(text);
    for (std::size_t i = 0; i < split.size(); ++i) out.push_back({split[i], layouts.at(i)});
    return out;
}

std::vector<BufferedCharacter> unknownText(std::string_view text) {
    return buffer(text, std::vector<CurrentLayout>(text::characterCount(text), U));
}

TEST(ResolveLayouts, UndecidedCharactersFollowTheNearestDecidedOneBefore) {
    struct Case {
        const char* text;
        CurrentLayout fallback;
        std::vector<CurrentLayout> expected;
    };
    const Case cases[] = {
        {"abc где", U, {E, E, E, E, R, R, R}},      // the space follows the letter before it
        {",.привет", E, {R, R, R, R, R, R, R, R}},  // leading punctuation takes the first decided layout
        {"12,3", R, {R, R, R, R}},                  // nothing decided: the fallback
        {"12,3", E, {E, E, E, E}},
        {"12,3", U, {E, E, E, E}},  // unknown falls back to English
        {"і", E, {R}},              // Ukrainian і lies in the Cyrillic block
        {"αb", R, {E, E}},          // Greek is undecided
        {"éa", R, {E, E}},          // so is an accented Latin letter
        {"a\r\nб", E, {E, E, R}},   // CR LF is one undecided character
        {"", R, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutMapping::resolveLayouts(unknownText(c.text), c.fallback), c.expected) << c.text;
}

TEST(ResolveLayouts, TypedLayoutsDecideOverTheCharacters) {
    // Typed in Russian although Latin, typed in English although Cyrillic.
    const auto typed = buffer("aб?1", {R, E, U, U});
    EXPECT_EQ(LayoutMapping::resolveLayouts(typed, R), (std::vector<CurrentLayout>{R, E, E, E}));
}

TEST(ConvertWithLayouts, LooksEachCharacterUpInTheMapOfItsLayout) {
    ConversionMaps maps;
    maps.toRussian.emplace(text::Character("a"), text::Character("ф"));
    maps.toEnglish.emplace(text::Character("ф"), text::Character("a"));
    maps.toEnglish.emplace(text::Character("a"), text::Character("x"));
    const auto characters = unknownText("aaф1");
    EXPECT_EQ(LayoutMapping::convert(characters, {E, R, R, E}, maps), "фxa1");
    EXPECT_EQ(LayoutMapping::convert(characters, {E, E}, maps), "фф");  // up to the shorter list
}

class TextConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.sources.addLayout("us");
        ru = desk.sources.addLayout("ru");
        mapping.startLayoutChangeNotifications();
        mapping.convert(std::string_view("warm up"));
        log.take();
    }
    void makeRussianCurrent() {
        desk.sources.select(ru);
        test::virtualRuntime().runUntilIdle();
        log.take();
    }

    test::LogCapture log;
    test::LayoutDesk desk;
    platform::InputSourceRef ru;
    LayoutMapping mapping;
};

TEST_F(TextConversionTest, ConvertsAWordAndBack) {
    const auto there = mapping.convert(buffer("ghbdtn", std::vector<CurrentLayout>(6, E)));
    EXPECT_EQ(there.text, "привет");
    EXPECT_EQ(there.direction, ConversionDirection::toRussian);
    const auto back = mapping.convert(buffer("привет", std::vector<CurrentLayout>(6, R)));
    EXPECT_EQ(back.text, "ghbdtn");
    EXPECT_EQ(back.direction, ConversionDirection::toEnglish);
    EXPECT_EQ(log.take(), (Strings{"Convert: \"ghbdtn\" -> \"привет\" (direction: toRussian)",
                                   "Convert: \"привет\" -> \"ghbdtn\" (direction: toEnglish)"}));
}

TEST_F(TextConversionTest, ABufferMixingLayoutsConvertsEachCharacterByItsOwn) {
    // "gh" typed in English, then "ру" typed in Russian at the keys H and E.
    const auto result = mapping.convert(buffer("ghру", {E, E, R, R}));
    EXPECT_EQ(result.text, "прhe");
    EXPECT_EQ(result.direction, ConversionDirection::toRussian);  // two against two
}

TEST_F(TextConversionTest, PlainTextTakesItsLayoutFromItsLetters) {
    struct Case {
        const char* input;
        const char* output;
        ConversionDirection direction;
    };
    const Case cases[] = {
        {"ghbdtn", "привет", ConversionDirection::toRussian},
        {"руддщ", "hello", ConversionDirection::toEnglish},
        {"?ghbdtn", ",привет", ConversionDirection::toRussian},
        {",руддщ", "?hello", ConversionDirection::toEnglish},
        {"abc где", "фис ult", ConversionDirection::toRussian},  // E 4, R 3
        {"123", "123", ConversionDirection::toRussian},
        {"\U0001F600", "\U0001F600", ConversionDirection::toRussian},
    };
    for (const auto& c : cases) {
        const auto result = mapping.convert(std::string_view(c.input));
        EXPECT_EQ(result.text, c.output) << c.input;
        EXPECT_EQ(result.direction, c.direction) << c.input;
    }
}

TEST_F(TextConversionTest, DigitsAndPunctuationFollowTheCurrentLayout) {
    auto english = mapping.convert(std::string_view("1,2"));
    EXPECT_EQ(english.text, "1б2");
    EXPECT_EQ(english.direction, ConversionDirection::toRussian);

    makeRussianCurrent();
    auto russian = mapping.convert(std::string_view("1,2"));
    EXPECT_EQ(russian.text, "1?2");
    EXPECT_EQ(russian.direction, ConversionDirection::toEnglish);
}

TEST_F(TextConversionTest, ADecomposedCharacterIsFoundUnderItsPrecomposedForm) {
    // "й" written as и + combining breve.
    const auto result = mapping.convert(std::string_view("\u0438\u0306\u0446"));
    EXPECT_EQ(result.text, "qw");
    EXPECT_EQ(result.direction, ConversionDirection::toEnglish);
}

TEST_F(TextConversionTest, AnEmptyTextIsLoggedWithEmptyQuotes) {
    const auto result = mapping.convert(std::string_view(""));
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.direction, ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Convert: \"\" -> \"\" (direction: toRussian)"});
}

TEST(TextConversion, WithoutARussianLayoutTheTextStaysAsItWas) {
    test::LogCapture log;
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    desk.sources.properties(desk.sources.find(sim::SimInputSourceService::builtInRussianID)).setLayoutData(nullptr);
    LayoutMapping mapping;
    const auto result = mapping.convert(std::string_view("руддщ"));
    EXPECT_EQ(result.text, "руддщ");
    EXPECT_EQ(result.direction, ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Convert: no English/Russian layout available, leaving text unchanged"});
}

}  // namespace
}  // namespace parlivox
