// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeyBuffer.h"

#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox {
namespace {

using text::Character;
using Lines = std::vector<std::string>;

TEST(KeyBuffer, AppendRemoveAndClearLogEveryChange) {
    test::LogCapture log;
    KeyBuffer buffer;
    buffer.append(Character("h"), CurrentLayout::english);
    buffer.append(Character("\u0440"), CurrentLayout::russian);
    buffer.removeLast();
    buffer.append(Character("i"), CurrentLayout::unknown);
    buffer.clear();
    EXPECT_EQ(log.take(), (Lines{
                              "Buffer: append 'h' [English] -> \"h\"",
                              "Buffer: append '\u0440' [Russian] -> \"h\u0440\"",
                              "Buffer: removeLast '\u0440' -> \"h\"",
                              "Buffer: append 'i' [Unknown] -> \"hi\"",
                              "Buffer: clear (was \"hi\")",
                          }));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(KeyBuffer, OperationsOnAnEmptyBufferLogNothing) {
    test::LogCapture log;
    KeyBuffer buffer;
    buffer.removeLast();
    buffer.clear();
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(buffer.currentWord(), "");
    EXPECT_FALSE(buffer.endsWithWhitespace());
}

TEST(KeyBuffer, KeepsEachCharactersLayout) {
    KeyBuffer buffer;
    buffer.append(Character("g"), CurrentLayout::english);
    buffer.append(Character("\u0440"), CurrentLayout::russian);
    ASSERT_EQ(buffer.count(), 2u);
    EXPECT_EQ(buffer.buffer()[0].layout, CurrentLayout::english);
    EXPECT_EQ(buffer.buffer()[1].layout, CurrentLayout::russian);
}

TEST(KeyBuffer, ACharacterThatJoinsTheLastOneOnScreenBecomesPartOfIt) {
    struct Case {
        std::vector<const char*> appended;
        std::vector<const char*> entries;
    };
    for (const auto& c : std::vector<Case>{
             {{"a", "\u0323"}, {"a\u0323"}},                  // a dead key's lone mark after a letter
             {{"a", "\u0323", "\u0302"}, {"a\u0323\u0302"}},  // and another
             {{"\u0323", "q"}, {"\u0323", "q"}},              // a mark with nothing before it stays alone
             {{"a", "b"}, {"a", "b"}},
             {{"\u0440", "\u0301"}, {"\u0440\u0301"}},
             {{" ", "\u0301"}, {" \u0301"}},
             {{"\r", "\n"}, {"\r\n"}},
         }) {
        KeyBuffer buffer;
        for (const char* character : c.appended) buffer.append(Character(character), CurrentLayout::english);
        std::vector<std::string> entries;
        for (const auto& entry : buffer.buffer()) entries.push_back(entry.character.utf8());
        EXPECT_EQ(entries, std::vector<std::string>(c.entries.begin(), c.entries.end())) << c.appended.front();
    }
}

TEST(KeyBuffer, AJoinedCharacterKeepsTheLayoutOfTheOneItJoinedAndLogsTheAppend) {
    test::LogCapture log;
    KeyBuffer buffer;
    buffer.append(Character("a"), CurrentLayout::english);
    buffer.append(Character("\u0323"), CurrentLayout::russian);
    ASSERT_EQ(buffer.count(), 1u);
    EXPECT_EQ(buffer.buffer()[0].layout, CurrentLayout::english);
    buffer.removeLast();
    EXPECT_EQ(log.take(), (Lines{
                              "Buffer: append 'a' [English] -> \"a\"",
                              "Buffer: append '\u0323' [Russian] -> \"a\u0323\"",
                              "Buffer: removeLast 'a\u0323' -> \"\"",
                          }));
}

TEST(KeyBuffer, WordIncludesTrailingWhitespace) {
    KeyBuffer buffer;
    for (const char* c : {"h", "i", " "}) buffer.append(Character(c), CurrentLayout::english);
    EXPECT_EQ(buffer.currentWord(), "hi ");
    EXPECT_TRUE(buffer.endsWithWhitespace());
}

TEST(KeyBuffer, EndsWithWhitespaceForEveryKindOfSpaceAndLineBreak) {
    for (const char* c : {"\t", "\n", "\u2028", "\u3000", "\r\n"}) {
        KeyBuffer buffer;
        buffer.append(Character("a"), CurrentLayout::english);
        buffer.append(Character(c), CurrentLayout::english);
        EXPECT_TRUE(buffer.endsWithWhitespace()) << c;
    }
}

TEST(KeyBuffer, ReplaceSplitsIntoCharactersWithOneLayoutAndAlwaysLogs) {
    test::LogCapture log;
    KeyBuffer buffer;
    buffer.append(Character("x"), CurrentLayout::english);
    buffer.replace("e\u0301\u043F", CurrentLayout::russian);
    ASSERT_EQ(buffer.count(), 2u) << "a letter and its combining mark are one entry";
    EXPECT_EQ(buffer.buffer()[0].character.utf8(), "e\u0301");
    EXPECT_EQ(buffer.buffer()[1].layout, CurrentLayout::russian);
    buffer.replace("", CurrentLayout::english);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(log.take(), (Lines{
                              "Buffer: append 'x' [English] -> \"x\"",
                              "Buffer: replace -> \"e\u0301\u043F\" [Russian]",
                              "Buffer: replace -> \"\" [English]",
                          }));
}

TEST(KeyBuffer, WordBoundaryKeys) {
    namespace K = platform::KeyCodes;
    for (std::int64_t code :
         {K::returnKey, K::tab, K::escape, K::keypadEnter, K::leftArrow, K::rightArrow, K::downArrow, K::upArrow,
          // The caret keys and forward Delete, and a key no virtual code names: after them the field
          // no longer ends with the word.
          K::home, K::end, K::pageUp, K::pageDown, K::forwardDelete, K::unmapped})
        EXPECT_TRUE(KeyBuffer::isWordBoundary(code)) << code;
    for (std::int64_t code : {K::space, K::deleteKey, K::a, K::q, K::period, K::keypad1})
        EXPECT_FALSE(KeyBuffer::isWordBoundary(code)) << code;
    // Codes no key has.
    for (std::int64_t code : {127, -1}) EXPECT_FALSE(KeyBuffer::isWordBoundary(code)) << code;
}

}  // namespace
}  // namespace parlivox
