// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parlivox::langmodel {

/// Builds the minimal acyclic automaton of a set of words (language/WordAutomaton.h) as the words
/// come in sorted order, each a string of letter numbers below 64: a state is merged with an
/// equal one as soon as no later word can reach it (Daciuk, Mihov, Watson and Watson, 2000).
class AutomatonBuilder {
public:
    AutomatonBuilder();

    /// Adds a word after every word before it in byte order; a word already added is ignored.
    void add(std::string_view letters);
    struct Result {
        std::vector<std::uint32_t> transitions;
        std::uint32_t start = 0;
    };
    /// The automaton in the lookup's layout; the builder is spent.
    Result finish();

private:
    struct State {
        bool final = false;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> edges;  // letter, state; in letter order
    };
    std::uint32_t newState();
    /// Merges or registers the states of the previous word below its first `keep` letters.
    void minimize(std::size_t keep);
    std::string signature(const State& state) const;

    std::vector<State> states_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<std::string, std::uint32_t> register_;
    std::vector<std::uint32_t> path_;  // the states of the previous word, the first state first
    std::string previous_;
};

}  // namespace parlivox::langmodel
