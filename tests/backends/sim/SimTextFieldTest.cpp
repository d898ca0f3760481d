// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimTextField.h"

#include "text/Character.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace parlivox::sim {
namespace {

/// What the field should hold: its text split whole, selections within it.
void expectSplitWhole(const SimTextField& field, const std::string& context) {
    const auto characters = text::characters(field.text());
    ASSERT_EQ(field.length(), characters.size()) << context;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        SimTextField probe = field;
        probe.select(i, 1);
        ASSERT_EQ(probe.selectedText(), characters[i].utf8()) << context << ", character " << i;
    }
    SimTextField probe = field;
    probe.select(characters.size(), 1);
    EXPECT_EQ(probe.selectionLocation(), characters.size()) << context;
    EXPECT_EQ(probe.selectionLength(), 0u) << context << ": a selection past the end is clamped";
}

TEST(SimTextField, EditsThatJoinOrSplitCharactersKeepTheCountsTrue) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t location, length;  // selection before the edit; length 0 is a caret
        bool deletes;                  // else inserts `inserted`
        std::string inserted;
        std::string expected;
        std::size_t caret;
    };
    const std::vector<Case> cases = {
        {"Delete between two jamo", "\u1100x\u1161", 2, 0, true, "", "\u1100\u1161", 1},
        {"Delete between two regional indicators", "\U0001F1F7x\U0001F1FA", 2, 0, true, "", "\U0001F1F7\U0001F1FA", 1},
        {"a selection removed between a letter and a mark", "e\n\u0301z", 1, 1, true, "", "e\u0301z", 1},
        {"a combining mark after a letter", "ab", 1, 0, false, "\u0301", "a\u0301b", 1},
        {"a letter before a lone mark", "\u0301b", 0, 0, false, "a", "a\u0301b", 1},
        {"LF after CR", "ab\r", 3, 0, false, "\n", "ab\r\n", 3},
        {"a regional indicator re-pairs the run after it", "\U0001F1F7\U0001F1FA\U0001F1E9", 0, 0, false, "\U0001F1E9",
         "\U0001F1E9\U0001F1F7\U0001F1FA\U0001F1E9", 1},
        {"a jamo that joins the character after it", "x\u1161", 1, 0, false, "\u1100", "x\u1100\u1161", 2},
        {"ill-formed UTF-8 is repaired", "ab", 1, 0, false, "\xD1", "a\uFFFDb", 2},
    };
    for (const auto& c : cases) {
        SimTextField field;
        field.setText(c.text);
        field.select(c.location, c.length);
        if (c.deletes) {
            field.deleteBackward();
        } else {
            field.insert(c.inserted);
        }
        EXPECT_EQ(field.text(), c.expected) << c.name;
        EXPECT_EQ(field.caret(), c.caret) << c.name;
        expectSplitWhole(field, c.name);
    }
}

TEST(SimTextField, TypingAfterACombiningMarkGoesAfterTheCharacterThatTookIt) {
    SimTextField field;
    field.setText("ab");
    field.setCaret(1);
    field.insert("\u0301");
    field.insert("x");
    EXPECT_EQ(field.text(), "a\u0301xb");
}

/// The caret after an edit that left `before` and `after` around `inserted`: at the first
/// character boundary at or after the inserted text's end.
std::size_t caretAfter(const std::string& before, const std::string& inserted, const std::string& after) {
    const std::size_t end = before.size() + inserted.size();
    std::size_t caret = 0, boundary = 0;
    for (const auto length : text::characterLengths(before + inserted + after)) {
        if (boundary >= end) break;
        boundary += length;
        ++caret;
    }
    return caret;
}

TEST(SimTextField, RandomEditsAgreeWithSplittingTheWholeText) {
    // Pieces whose characters join across an edit: marks, jamo, regional indicators, ZWJ
    // sequences, CR LF, emoji modifiers, Indic conjuncts, and a byte that needs repair.
    const std::vector<std::string> pieces = {
        "a",      "b",          " ",          "\u0301", "\u0308",     "\u1100",     "\u1161",
        "\u11A8", "\U0001F1F7", "\U0001F1FA", "\u200D", "\U0001F469", "\U0001F3FB", "\r",
        "\n",     "\u0915",     "\u094D",     "\u0937", "\xFF",       "\u00E9",
    };
    std::mt19937 random(20261216);
    auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };
    auto someText = [&](std::size_t most) {
        std::string out;
        for (std::size_t n = pick(most); n > 0; --n) out += pieces[pick(pieces.size() - 1)];
        return out;
    };

    SimTextField field;
    for (int step = 0; step < 3000; ++step) {
        const std::string context = "step " + std::to_string(step) + ", text \"" + field.text() + "\"";
        const std::size_t length = field.length();
        switch (pick(9)) {
            case 0:
                field.setText(someText(12));
                expectSplitWhole(field, context);
                continue;
            case 1:
            case 2:
                field.select(pick(length), pick(3));
                break;
            case 3:
                field.setCaret(pick(length));
                break;
            default:
                break;
        }
        const std::string old = field.text();
        const auto lengths = text::characterLengths(old);
        const bool deletes = pick(2) == 0;
        std::size_t from = field.selectionLocation(), to = from + field.selectionLength();
        if (deletes && from == to) {
            if (from == 0) continue;
            --from;
        }
        std::size_t fromByte = 0, toByte = 0;
        for (std::size_t i = 0; i < to; ++i) (i < from ? fromByte : toByte) += lengths[i];
        toByte += fromByte;
        const std::string inserted = deletes ? "" : someText(3);
        if (deletes) {
            field.deleteBackward();
        } else {
            field.insert(inserted);
        }
        const std::string repaired = text::repairUtf8(inserted);
        const std::string before = old.substr(0, fromByte), after = old.substr(toByte);
        ASSERT_EQ(field.text(), before + repaired + after) << context;
        ASSERT_EQ(field.caret(), caretAfter(before, repaired, after)) << context;
        expectSplitWhole(field, context);
    }
}

}  // namespace
}  // namespace parlivox::sim
