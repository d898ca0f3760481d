// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/keyboardsoak/Tally.h"

#include "text/Character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::keyboardsoak {
namespace {

/// `rest` a piece per character; those at `held` held for four repeats.
Expected expected(const std::string& before, const std::string& rest, std::vector<std::size_t> held = {}) {
    // `before` stays one text, while `rest` is split by character, not by byte, so a two-byte
    // Cyrillic letter is one piece. Each piece starts as pressed once and not held.
    Expected e{before, {}};
    for (const auto& character : text::characters(rest)) e.rest.push_back({character.utf8(), 1, false});
    // The places in `held` count characters of `rest` from zero and must lie within it, since this
    // indexing isn't checked.
    for (const auto at : held) {
        e.rest[at].held = true;
        e.rest[at].count = 4;
    }
    return e;
}

TEST(KeyboardSoakTally, SaysWhatWentWrongWithAField) {
    struct Case {
        const char* name;
        std::string field;
        Outcome outcome;
    };
    const auto e = expected("ok ", "привет как");
    // After `right` the numbers are wronglyErased, lost, reordered and extra. A space that comes
    // before the word instead of after it is one reordered key, not one lost and one extra; "rfr"
    // in place of "как" is three letters lost and three extra.
    const std::vector<Case> cases{
        {"Right", "ok привет как", {true, 0, 0, 0, 0}},
        {"TheSpaceBeforeErased", "okпривет как", {false, 1, 0, 0, 0}},
        {"TheWordsFirstLetterLeft", "ok gпривет как", {false, 0, 0, 0, 1}},
        {"AKeyLost", "ok приветкак", {false, 0, 1, 0, 0}},
        {"AKeyBeforeTheWord", "ok  приветкак", {false, 0, 0, 1, 0}},
        {"TypedInTheOldLayout", "ok привет rfr", {false, 0, 3, 0, 3}},
    };
    for (const auto& c : cases) {
        const auto outcome = tally(e, c.field);
        EXPECT_EQ(outcome.right, c.outcome.right) << c.name;
        EXPECT_EQ(outcome.wronglyErased, c.outcome.wronglyErased) << c.name;
        EXPECT_EQ(outcome.lost, c.outcome.lost) << c.name;
        EXPECT_EQ(outcome.reordered, c.outcome.reordered) << c.name;
        EXPECT_EQ(outcome.extra, c.outcome.extra) << c.name;
    }
}

// With four repeats expected, three to five pass. Two or six are off by two, and only the one
// beyond the allowance is counted.
TEST(KeyboardSoakTally, AHeldKeysRepeatsMayBeOneOffEitherWay) {
    // "дела" with its "д" held: four of them, give or take one.
    const auto e = expected("", "дела", {0});
    EXPECT_EQ(e.text(), "ддддела");
    for (const std::string field : {"дддела", "ддддела", "дддддела"}) EXPECT_TRUE(tally(e, field).right) << field;
    for (const std::string field : {"ддела", "ддддддела"}) {
        const auto outcome = tally(e, field);
        EXPECT_FALSE(outcome.right) << field;
        EXPECT_EQ(outcome.lost + outcome.extra, 1u) << field;
    }
}

// The four counts differ, so a total fed from the wrong one shows.
TEST(KeyboardSoakTally, TotalsAddUp) {
    Totals totals;
    totals.add({true, 0, 0, 0, 0});
    totals.add({false, 1, 2, 3, 4});
    EXPECT_EQ(totals.conversions, 2u);
    EXPECT_EQ(totals.right, 1u);
    EXPECT_EQ(totals.wronglyErased, 1u);
    EXPECT_EQ(totals.lost, 2u);
    EXPECT_EQ(totals.reordered, 3u);
    EXPECT_EQ(totals.extra, 4u);
}

}  // namespace
}  // namespace parlivox::keyboardsoak
