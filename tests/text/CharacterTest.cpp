// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Character.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace parlivox::text {
namespace {

std::vector<std::string> utf8Of(const std::vector<Character>& characters) {
    std::vector<std::string> out;
    for (const auto& c : characters) out.push_back(c.utf8());
    return out;
}

TEST(Characters, SplitsIntoExtendedGraphemeClusters) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"abc", {"a", "b", "c"}},
        {"привет", {"п", "р", "и", "в", "е", "т"}},
        {"e\u0301x", {"e\u0301", "x"}},                                  // letter + combining mark
        {"a\r\nb", {"a", "\r\n", "b"}},                                  // CR LF is one character
        {"\U0001F600!", {"\U0001F600", "!"}},                            // outside the BMP
        {"\U0001F1F7\U0001F1FA", {"\U0001F1F7\U0001F1FA"}},              // a flag: two regional indicators
        {"\U0001F469\u200D\U0001F4BB", {"\U0001F469\u200D\U0001F4BB"}},  // ZWJ sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Of(characters(c.text)), c.expected) << c.text;
        std::vector<std::size_t> lengths;
        for (const auto& character : c.expected) lengths.push_back(character.size());
        EXPECT_EQ(characterLengths(c.text), lengths) << c.text;
    }
}

TEST(Characters, CanonicallyEquivalentCharactersAreEqualAndHashAlike) {
    const Character precomposed("\u00E9");
    const Character decomposed("e\u0301");
    EXPECT_EQ(precomposed, decomposed);
    EXPECT_EQ(std::hash<Character>{}(precomposed), std::hash<Character>{}(decomposed));
    EXPECT_EQ(decomposed.utf8(), "e\u0301") << "the character keeps its own form";
    std::unordered_set<Character> set{precomposed};
    EXPECT_TRUE(set.contains(decomposed));

    EXPECT_NE(Character("\u00CB"), Character("\u0401")) << "Latin Ë and Cyrillic Ё are different letters";
    EXPECT_NE(Character("e"), Character("\u00E9"));
    EXPECT_TRUE(canonicallyEqual("Cafe\u0301", "Caf\u00E9"));
    EXPECT_FALSE(canonicallyEqual("Cafe", "Caf\u00E9"));
}

TEST(Characters, Utf16UnitsAndScalars) {
    EXPECT_EQ(Character("a").utf16(), u"a");
    EXPECT_EQ(Character("\U0001F600").utf16(), u"\U0001F600");
    EXPECT_EQ(Character("\U0001F600").utf16().size(), 2u);
    EXPECT_EQ(Character("e\u0301").utf16(), u"e\u0301");
    EXPECT_EQ(Character("e\u0301").firstScalar(), U'e');
    EXPECT_EQ(Character("e\u0301").scalarCount(), 2u);
    EXPECT_EQ(fromUtf16(u"\u043F\U0001F600"), "\u043F\U0001F600");
    EXPECT_EQ(toUtf16("\u043F\U0001F600"), u"\u043F\U0001F600");
}

TEST(Characters, UnpairedSurrogatesFromOutsideBecomeReplacementCharacters) {
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(fromUtf16(lone), "a\uFFFDb");
}

TEST(Characters, InvalidUtf8IsRepairedWithoutLosingTheRest) {
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const std::vector<Case> cases = {
        {"ok", "ok"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},               // a byte that never starts UTF-8
        {"\xD0", "\uFFFD"},  // truncated at the end
        {"\xD0"
         "x\xD0\xBF",
         "\uFFFD"
         "x\u043F"},                                       // truncated in the middle
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80z", "\uFFFD\uFFFD\uFFFDz"},          // an encoded surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is valid
    };
    for (const auto& c : cases) {
        EXPECT_EQ(repairUtf8(c.bytes), c.repaired);
        EXPECT_EQ(join(characters(c.bytes)), c.repaired);
    }
    EXPECT_EQ(characterCount("a\xFF"
                             "b\xD0\xBF"),
              4u);  // a, U+FFFD, b, п
}

TEST(Characters, WhitespaceOrNewline) {
    for (const char* s :
         {" ", "\t", "\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u00A0", "\u2028", "\u2029", "\u3000", "\u2003"}) {
        EXPECT_TRUE(isWhitespaceOrNewline(Character(s))) << s;
    }
    for (const char* s : {"a", "\u200B", "_", "\u043F", ".", "\u0301"}) {
        EXPECT_FALSE(isWhitespaceOrNewline(Character(s))) << s;
    }
}

}  // namespace
}  // namespace parlivox::text
