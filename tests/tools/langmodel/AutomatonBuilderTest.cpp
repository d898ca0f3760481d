// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/AutomatonBuilder.h"

#include "language/WordAutomaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace parlivox::langmodel {
namespace {

using language::WordAutomaton;

/// Letters a-z as the numbers 2-27, as the model spells them.
int letterOf(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 2 : -1; }

struct Built {
    AutomatonBuilder::Result result;
    WordAutomaton automaton() const { return {result.transitions, result.start}; }
    bool has(const std::string& word) const { return automaton().contains(word, letterOf); }
    /// States that have transitions: each ends with exactly one last transition.
    std::size_t states() const {
        return static_cast<std::size_t>(std::count_if(result.transitions.begin() + 1, result.transitions.end(),
                                                      [](auto t) { return t & WordAutomaton::lastFlag; }));
    }
};

Built build(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    AutomatonBuilder builder;
    for (const auto& w : words) {
        std::string letters;
        for (char c : w) letters += static_cast<char>(letterOf(c));
        builder.add(letters);
    }
    return {builder.finish()};
}

TEST(AutomatonBuilderTest, HoldsExactlyItsWords) {
    const auto built = build({"cat", "cats", "car", "cart", "carts", "dog", "dogs", "dogs", "a"});
    for (const char* w : {"cat", "cats", "car", "cart", "carts", "dog", "dogs", "a"}) EXPECT_TRUE(built.has(w)) << w;
    for (const char* w : {"", "c", "ca", "catss", "do", "cards", "dot", "b", "aa", "Cat", "ca-t"})
        EXPECT_FALSE(built.has(w)) << w;
    EXPECT_FALSE(build({}).has(""));
    EXPECT_FALSE(build({}).has("a"));
}

TEST(AutomatonBuilderTest, WordsSharingTheirEndingsShareTheirStates) {
    // Fifty verbs of four forms each: a tree of their letters needs a state for nearly every
    // letter; the automaton one for each stem's letters and one set of endings for all of them.
    std::vector<std::string> words;
    std::size_t letters = 0;
    for (int i = 0; i < 50; ++i) {
        const std::string stem =
            std::string(1, static_cast<char>('a' + i % 26)) + static_cast<char>('a' + i / 26) + "lk";
        for (const char* ending : {"", "s", "ed", "ing"}) {
            words.push_back(stem + ending);
            letters += words.back().size();
        }
    }
    const auto built = build(words);
    for (const auto& w : words) EXPECT_TRUE(built.has(w)) << w;
    EXPECT_LT(built.result.transitions.size(), 50 * 3 + 10);
    EXPECT_LT(built.result.transitions.size() * 5, letters);
}

TEST(AutomatonBuilderTest, IsTheSmallestAutomatonOfRandomSets) {
    // A minimal automaton has one state for each different set of endings that the beginnings of
    // its words can take (the one that takes only the empty ending has no transitions).
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::set<std::string> words;
        const auto count = 1 + random() % 300;
        while (words.size() < count) {
            std::string w(1 + random() % 7, 'a');
            for (auto& c : w) c = static_cast<char>('a' + random() % 4);
            words.insert(w);
        }
        const auto built = build({words.begin(), words.end()});
        std::set<std::set<std::string>> endings;
        for (const auto& w : words) {
            for (std::size_t n = 0; n <= w.size(); ++n) {
                const auto beginning = w.substr(0, n);
                std::set<std::string> after;
                for (auto it = words.lower_bound(beginning); it != words.end() && it->starts_with(beginning); ++it)
                    after.insert(it->substr(n));
                if (after != std::set<std::string>{""}) endings.insert(after);
            }
        }
        EXPECT_EQ(built.states(), endings.size());
        for (const auto& w : words) {
            EXPECT_TRUE(built.has(w)) << w;
            for (const char* more : {"a", "d"}) EXPECT_EQ(built.has(w + more), words.count(w + more) > 0) << w + more;
            EXPECT_EQ(built.has(w.substr(1)), words.count(w.substr(1)) > 0) << w.substr(1);
        }
    }
}

TEST(AutomatonBuilderTest, WordsOutOfOrderOrBeyondItsLettersAreRefused) {
    AutomatonBuilder builder;
    builder.add("\x03");
    EXPECT_THROW(builder.add("\x02"), std::logic_error);
    EXPECT_THROW(builder.add("\x03\x40"), std::invalid_argument);
}

TEST(AutomatonBuilderTest, ALookupStaysInsideTransitionsThatLeadAnywhere) {
    // What a damaged file could hold: targets past the end, a state that never ends.
    const std::vector<std::uint32_t> transitions{0, 2 | (7u << WordAutomaton::targetShift),
                                                 3 | WordAutomaton::finalFlag};
    const WordAutomaton automaton(transitions, 1);
    EXPECT_FALSE(automaton.contains(std::string("aa"), letterOf));
    EXPECT_TRUE(automaton.contains(std::string("b"), letterOf));
    EXPECT_FALSE(automaton.contains(std::string("c"), letterOf));
}

}  // namespace
}  // namespace parlivox::langmodel
