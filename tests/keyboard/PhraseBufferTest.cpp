// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/PhraseBuffer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace parlivox {
namespace {

using text::Character;

void type(PhraseBuffer& phrase, std::string_view text, CurrentLayout layout) {
    for (const auto& character : text::characters(text)) phrase.append(character, layout);
}

std::vector<CurrentLayout> layouts(const PhraseBuffer& phrase) {
    std::vector<CurrentLayout> out;
    for (const auto& entry : phrase.characters()) out.push_back(entry.layout);
    return out;
}

TEST(PhraseBuffer, KeepsSpacesAndWordsWithTheLayoutEachWasTypedIn) {
    PhraseBuffer phrase;
    type(phrase, "ghbdtn ", CurrentLayout::english);
    type(phrase, "\u043a\u0430\u043a", CurrentLayout::russian);
    EXPECT_EQ(phrase.text(), "ghbdtn \u043a\u0430\u043a");
    ASSERT_EQ(phrase.count(), 10u);
    EXPECT_EQ(phrase.characters()[6].layout, CurrentLayout::english);
    EXPECT_EQ(phrase.characters()[7].layout, CurrentLayout::russian);
    phrase.removeLast();
    phrase.removeLast();
    EXPECT_EQ(phrase.text(), "ghbdtn \u043a");
    phrase.clear();
    phrase.removeLast();  // nothing left to remove
    EXPECT_TRUE(phrase.isEmpty());
    EXPECT_EQ(phrase.text(), "");
}

TEST(PhraseBuffer, LogsNothing) {
    test::LogCapture log;
    PhraseBuffer phrase;
    type(phrase, "secret words", CurrentLayout::english);
    phrase.removeLast();
    phrase.replaceLast(5, "\u0441\u043b\u043e\u0432", CurrentLayout::russian);
    phrase.replace("x", CurrentLayout::english);
    phrase.clear();
    EXPECT_TRUE(log.take().empty());
}

TEST(PhraseBuffer, AMarkThatJoinsTheLastCharacterOnScreenBecomesPartOfIt) {
    PhraseBuffer phrase;
    type(phrase, "a", CurrentLayout::english);
    phrase.append(Character("\u0323"), CurrentLayout::russian);
    phrase.append(Character("\r"), CurrentLayout::english);
    phrase.append(Character("\n"), CurrentLayout::english);
    ASSERT_EQ(phrase.count(), 2u);
    EXPECT_EQ(phrase.characters()[0].character.utf8(), "a\u0323");
    EXPECT_EQ(phrase.characters()[0].layout, CurrentLayout::english);
    EXPECT_EQ(phrase.characters()[1].character.utf8(), "\r\n");
    phrase.removeLast();
    phrase.removeLast();
    EXPECT_TRUE(phrase.isEmpty()) << "one Backspace takes a whole character";
}

TEST(PhraseBuffer, HoldsTheNewestThousandCharacters) {
    PhraseBuffer phrase;
    std::string typed;
    for (int i = 0; i < 1003; ++i) typed += static_cast<char>('a' + i % 26);
    type(phrase, typed, CurrentLayout::english);
    EXPECT_EQ(phrase.count(), PhraseBuffer::maxLength);
    EXPECT_EQ(phrase.text(), typed.substr(3));
    // A Backspace after the limit takes the newest, and the oldest kept stay.
    phrase.removeLast();
    EXPECT_EQ(phrase.text(), typed.substr(3, 999));
    phrase.replace(typed, CurrentLayout::russian);
    EXPECT_EQ(phrase.text(), typed.substr(3));
}

TEST(PhraseBuffer, TypedOnForLongItStillHoldsTheNewestThousand) {
    PhraseBuffer phrase;
    std::string typed;
    for (int i = 0; i < 20'000; ++i) typed += static_cast<char>('a' + (i * 7) % 26);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        phrase.append(text::Character(typed.substr(i, 1)), CurrentLayout::english);
        if (i % 4999 == 0 || i + 1 == typed.size()) {
            const auto kept = std::min<std::size_t>(i + 1, PhraseBuffer::maxLength);
            ASSERT_EQ(phrase.text(), typed.substr(i + 1 - kept, kept)) << i;
        }
    }
    phrase.removeLast();
    EXPECT_EQ(phrase.text(), typed.substr(typed.size() - 1000, 999));
    phrase.replaceLast(3, "xyz", CurrentLayout::russian);
    EXPECT_EQ(phrase.text(), typed.substr(typed.size() - 1000, 996) + "xyz");
    EXPECT_EQ(phrase.characters().back().layout, CurrentLayout::russian);
}

TEST(PhraseBuffer, ReplacingTheLastWordKeepsWhatCameBeforeIt) {
    struct Case {
        std::size_t count;
        std::string expected;
        std::vector<CurrentLayout> layouts;
    };
    const auto E = CurrentLayout::english, R = CurrentLayout::russian;
    for (const auto& c : std::vector<Case>{
             {2, "ab \u0434\u0430", {E, E, E, R, R}},
             {0, "ab cd\u0434\u0430", {E, E, E, E, E, R, R}},
             {9, "\u0434\u0430", {R, R}},  // more than it holds: all of it
         }) {
        PhraseBuffer phrase;
        type(phrase, "ab cd", E);
        phrase.replaceLast(c.count, "\u0434\u0430", R);
        EXPECT_EQ(phrase.text(), c.expected) << c.count;
        EXPECT_EQ(layouts(phrase), c.layouts) << c.count;
    }
}

TEST(PhraseBuffer, ReplaceTakesOneLayoutForEveryCharacter) {
    PhraseBuffer phrase;
    type(phrase, "ghbdtn", CurrentLayout::english);
    phrase.replace("\u043f\u0440\u0438 e\u0301", CurrentLayout::russian);
    EXPECT_EQ(phrase.count(), 5u) << "a letter and its combining mark are one character";
    EXPECT_EQ(layouts(phrase), std::vector<CurrentLayout>(5, CurrentLayout::russian));
    phrase.replace("", CurrentLayout::english);
    EXPECT_TRUE(phrase.isEmpty());
}

}  // namespace
}  // namespace parlivox
