// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "layout/LayoutDesk.h"
#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
using Strings = std::vector<std::string>;

/// A code no key has.
constexpr std::uint16_t noSuchKey = 52;

std::vector<BufferedCharacter> typedIn(std::string_view text, CurrentLayout layout) {
    std::vector<BufferedCharacter> out;
    for (auto& c : text::characters(text)) out.push_back({std::move(c), layout});
    return out;
}

std::string utf8(const std::optional<text::Character>& c) { return c ? c->utf8() : "<none>"; }

/// The characters of one key press joined by "|", or "<none>".
std::string typed(const std::vector<text::Character>& characters) {
    std::string joined;
    for (const auto& character : characters) joined += (joined.empty() ? "" : "|") + character.utf8();
    return joined.empty() ? "<none>" : joined;
}

class KeyTablesTest : public ::testing::Test {
protected:
    std::string toRussian(LayoutMapping& mapping, std::string_view text) {
        return mapping.convert(typedIn(text, CurrentLayout::english)).text;
    }
    std::string toEnglish(LayoutMapping& mapping, std::string_view text) {
        return mapping.convert(typedIn(text, CurrentLayout::russian)).text;
    }

    test::LogCapture log;
};

TEST_F(KeyTablesTest, TranslatesAKeyPressInTheCurrentLayout) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::a, 0)), "a");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::a, 2)), "A");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::q, 4)), "Q");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::leftArrow, 0)), "<none>");  // types nothing
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(noSuchKey, 0)), "<none>");

    desk.sources.select(ru);
    test::virtualRuntime().runUntilIdle();
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::q, 0)), "й");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::grave, 2)), "Ё");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::digit7, 2)), "?");
}

TEST_F(KeyTablesTest, TakesTheFirstCharacterOfWhatAKeyTypes) {
    test::LayoutDesk desk;
    desk.addFixture("astral.xkb", "com.example.astral", {"en"});
    LayoutMapping mapping;
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::a, 0)), "\U0001F600");
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::s, 0)), "e\u0301");  // one character of two scalars
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::f, 0)), "x");        // the key types "xy"
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::d, 0)), "<none>");
}

TEST_F(KeyTablesTest, ADeadKeyComposesWithTheKeyPressAfterIt) {
    test::LayoutDesk desk(platform::KeyboardTypes::ansi, test::fixtureCompose("accents.compose"));
    desk.sources.addLayout("us(intl)");
    LayoutMapping mapping;
    struct Case {
        std::vector<std::uint16_t> keys;
        Strings typed;  // per key press
    };
    for (const auto& c : std::vector<Case>{
             {{K::quote, K::e}, {"<none>", "é"}},
             {{K::quote, K::q}, {"<none>", "\u00B4|q"}},
             {{K::quote, K::space}, {"<none>", "'"}},
             {{K::quote, K::quote}, {"<none>", "\u00B4"}},
             {{K::q, K::e}, {"q", "e"}},
         }) {
        Strings typedKeys;
        for (const auto key : c.keys) typedKeys.push_back(typed(mapping.charactersFromKeyCode(key, 0)));
        EXPECT_EQ(typedKeys, c.typed);
        EXPECT_FALSE(mapping.isDeadKeyWaiting());
    }
}

TEST_F(KeyTablesTest, AKeyPressWithNoDeadKeyBeforeItTypesWhatTheKeyAloneTypes) {
    test::LayoutDesk desk(platform::KeyboardTypes::ansi, test::fixtureCompose("accents.compose"));
    desk.addFixture("astral.xkb", "com.example.astral", {"en"});
    LayoutMapping mapping;
    for (const std::uint16_t key : {K::a, K::s, K::d, K::f, K::q, K::leftArrow, noSuchKey})
        EXPECT_EQ(typed(mapping.charactersFromKeyCode(key, 0)), utf8(mapping.characterFromKeyCode(key, 0))) << key;
}

TEST_F(KeyTablesTest, ACancelledDeadKeyLeavesTheNextKeyAlone) {
    test::LayoutDesk desk(platform::KeyboardTypes::ansi, test::fixtureCompose("accents.compose"));
    desk.sources.addLayout("us(intl)");
    LayoutMapping mapping;
    EXPECT_FALSE(mapping.cancelDeadKey());
    EXPECT_EQ(typed(mapping.charactersFromKeyCode(K::quote, 0)), "<none>");
    EXPECT_TRUE(mapping.isDeadKeyWaiting());
    EXPECT_TRUE(mapping.cancelDeadKey());
    EXPECT_FALSE(mapping.isDeadKeyWaiting());
    EXPECT_EQ(typed(mapping.charactersFromKeyCode(K::e, 0)), "e");
}

TEST_F(KeyTablesTest, TheMapsOfALayoutWithDeadKeysHoldTheirSpacingCharacters) {
    test::LayoutDesk desk(platform::KeyboardTypes::ansi, test::fixtureCompose("accents.compose"));
    desk.sources.addLayout("us(intl)");
    desk.sources.addLayout("ru");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    EXPECT_EQ(toRussian(mapping, "\u00B4\u00A8`~^"), "эЭёЁ:");
    EXPECT_EQ(toEnglish(mapping, "эЭ"), "\u00B4\u00A8");
}

TEST_F(KeyTablesTest, AdoptsTheCurrentSourceSilentlyWhenItHasNoDataYet) {
    test::LayoutDesk desk;
    desk.sources.addLayout("ru");
    LayoutMapping mapping;  // never started
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::a, 0)), "ф");
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::russian);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(KeyTablesTest, RetriesTheCurrentSourceOnEveryKeyWhileThereIsNone) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    desk.sources.setCurrentUnavailable(true);
    LayoutMapping mapping;
    EXPECT_FALSE(mapping.characterFromKeyCode(K::a, 0).has_value());
    EXPECT_FALSE(mapping.characterFromKeyCode(K::a, 0).has_value());
    EXPECT_EQ(log.take(),
              (Strings{"Layout: failed to get current input source", "Layout: failed to get current input source"}));
    desk.sources.setCurrentUnavailable(false);
    EXPECT_EQ(utf8(mapping.characterFromKeyCode(K::a, 0)), "a");
}

TEST_F(KeyTablesTest, ASourceWithoutDataTypesNothing) {
    test::LayoutDesk desk;
    sim::SimInputSource bare;
    bare.setIdentifier("com.example.nodata").setType(platform::keyboardLayoutType).setLanguages(Strings{"en"});
    desk.sources.addSource(bare);
    LayoutMapping mapping;
    EXPECT_FALSE(mapping.characterFromKeyCode(K::a, 0).has_value());
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(KeyTablesTest, PairsTheKeysOfTheRealLayouts) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    desk.sources.addLayout("ru");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    struct Case {
        const char* english;
        const char* russian;
    };
    // Punctuation as us and ru really place it: the same key and Shift state on both sides.
    const Case pairs[] = {
        {"?", ","}, {"/", "."}, {"&", "?"}, {"`", "ё"},   {"~", "Ё"}, {"@", "\""}, {"#", "№"},
        {"$", ";"}, {"^", ":"}, {"[", "х"}, {"{", "Х"},   {";", "ж"}, {"'", "э"},  {",", "б"},
        {".", "ю"}, {"<", "Б"}, {">", "Ю"}, {"\\", "\\"}, {"|", "/"}, {"q", "й"},  {"Q", "Й"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(toRussian(mapping, p.english), p.russian) << p.english;
        EXPECT_EQ(toEnglish(mapping, p.russian), p.english) << p.russian;
    }
    // Keys both layouts give alike pass through unchanged.
    EXPECT_EQ(toRussian(mapping, "1-=!*"), "1-=!*");
}

TEST_F(KeyTablesTest, BuildsTheMapsOnceForTheSameSourcesAndKeyboard) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    desk.sources.addLayout("ru");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    log.take();
    toRussian(mapping, "ghbdtn");
    toEnglish(mapping, "руддщ");
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Convert: built maps for us|ru|40");

    desk.keyboard.setKeyboardType(platform::KeyboardTypes::iso);
    toRussian(mapping, "a");
    EXPECT_EQ(log.take().front(), "Convert: built maps for us|ru|41");
}

TEST_F(KeyTablesTest, OnAnIsoKeyboardTheExtraKeyIsPairedLast) {
    {
        test::LayoutDesk ansi;
        ansi.sources.addLayout("us");
        ansi.sources.addLayout("ru");
        LayoutMapping mapping;
        EXPECT_EQ(toRussian(mapping, "<"), "Б");  // Shift+comma
    }
    {
        // The extra key gives "<" and ">" without Shift in "us", yet Shift+comma and Shift+period
        // give them first, in both directions.
        test::LayoutDesk iso(platform::KeyboardTypes::iso);
        iso.sources.addLayout("us");
        iso.sources.addLayout("ru");
        LayoutMapping mapping;
        EXPECT_EQ(toRussian(mapping, "<jkmit>"), "БольшеЮ");
        EXPECT_EQ(toEnglish(mapping, "БЮ"), "<>");
    }
    {
        // Here the extra key repeats the key left of 1, which wins; of its own Russian characters
        // only the one no other key gives is paired.
        test::LayoutDesk iso(platform::KeyboardTypes::iso);
        iso.addFixture("us-iso-grave.xkb", "com.example.us-iso", {"en"});
        iso.sources.addLayout("ru");
        LayoutMapping mapping;
        EXPECT_EQ(toRussian(mapping, "`~"), "ёЁ");
        EXPECT_EQ(toEnglish(mapping, "/|"), "|~");
    }
}

TEST_F(KeyTablesTest, AnEarlierKeyAndAnUnshiftedPairingWin) {
    test::LayoutDesk desk;
    desk.addFixture("us-duplicates.xkb", "com.example.us-dup", {"en"});  // Q gives "w", Shift+1 gives "a"
    desk.sources.addLayout("ru");
    LayoutMapping mapping;
    EXPECT_EQ(toRussian(mapping, "wa"), "йф");
    EXPECT_EQ(toEnglish(mapping, "йц!ф"), "wwaa");
}

TEST_F(KeyTablesTest, ARussianLatinEDiaeresisBecomesCyrillicYo) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    desk.addFixture("ru-latin-e-diaeresis.xkb", "com.example.ru-yo", {"ru"});
    LayoutMapping mapping;
    EXPECT_EQ(toRussian(mapping, "~`"), "\u0401ё");
    EXPECT_EQ(toEnglish(mapping, "\u0401\u00CB"), "~~");
}

TEST_F(KeyTablesTest, FallsBackToTheBuiltInLayoutsForTheMaps) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    log.take();
    EXPECT_EQ(toRussian(mapping, "ghbdtn"), "привет");
    EXPECT_EQ(log.take().front(), "Convert: built maps for us|ru|40");
}

TEST_F(KeyTablesTest, ASourceWithoutIdentifierIsAQuestionMarkInTheKey) {
    test::LayoutDesk desk;
    sim::SimInputSource english = sim::SimInputSource::fromLayout("us");
    english.setIdentifier(std::nullopt);
    desk.sources.addSource(english);
    desk.sources.addLayout("ru");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    log.take();
    EXPECT_EQ(toRussian(mapping, "z"), "я");
    EXPECT_EQ(log.take().front(), "Convert: built maps for ?|ru|40");
}

TEST_F(KeyTablesTest, NoMapsWhenTheRussianSourceHasNoDataAndTheOldOnesAreNotReused) {
    test::LayoutDesk desk;
    desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    sim::SimInputSource bare;
    bare.setIdentifier("com.example.ru-nodata")
        .setType(platform::keyboardLayoutType)
        .setLanguages(Strings{"ru"})
        .setSelectCapable(true);
    const auto empty = desk.sources.addSource(bare);
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    desk.sources.select(ru);
    log.take();
    EXPECT_EQ(toRussian(mapping, "z"), "я");  // cached under us|ru|40

    desk.sources.select(empty);  // now the remembered Russian source
    test::virtualRuntime().runUntilIdle();
    log.take();
    const auto result = mapping.convert(typedIn("z", CurrentLayout::english));
    EXPECT_EQ(result.text, "z");
    EXPECT_EQ(result.direction, ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Convert: no English/Russian layout available, leaving text unchanged"});
}

TEST_F(KeyTablesTest, MakesBothMapsFromTwoSources) {
    test::LayoutDesk desk;
    const auto us = desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    const auto maps = LayoutMapping::makeConversionMaps(us, ru, platform::KeyboardTypes::ansi);
    ASSERT_TRUE(maps.has_value());
    // 47 keys in two states, and neither layout gives a character twice.
    EXPECT_EQ(maps->toRussian.size(), 94u);
    EXPECT_EQ(maps->toEnglish.size(), 94u);
    EXPECT_EQ(maps->toRussian.at(text::Character("f")).utf8(), "а");
    EXPECT_EQ(maps->toEnglish.at(text::Character("а")).utf8(), "f");

    sim::SimInputSource bare;
    bare.setIdentifier("x").setType(platform::keyboardLayoutType).setLanguages(Strings{"ru"});
    EXPECT_FALSE(LayoutMapping::makeConversionMaps(us, desk.sources.addSource(bare), 40).has_value());
}

}  // namespace
}  // namespace parlivox
