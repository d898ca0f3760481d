// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace parlivox::language {

/// A set of words as a minimal acyclic automaton: words that share an ending share the states
/// that spell it, so a dictionary's million inflected forms take a small part of their letters'
/// room. The words are spelt in letter numbers (0 to 63), each state's transitions stand
/// together, one 32-bit word each:
///   bits 0-5   the letter
///   bit 6      the state's last transition
///   bit 7      the word spelt up to here is in the set
///   bits 8-31  the index of the next state's first transition; 0 for a state with none
/// Transition 0 is not used, so that 0 can mean "none"; the first state is at `start`. A lookup
/// never reads outside the array, whatever it holds.
class WordAutomaton {
public:
    static constexpr std::uint32_t letterMask = 0x3f;
    static constexpr std::uint32_t lastFlag = 1u << 6;
    static constexpr std::uint32_t finalFlag = 1u << 7;
    static constexpr int targetShift = 8;
    static constexpr std::uint32_t maxTransitions = 1u << 24;

    WordAutomaton() = default;
    WordAutomaton(std::span<const std::uint32_t> transitions, std::uint32_t start)
        : transitions_(transitions), start_(start) {}

    /// Whether `word` is in the set; `letterOf` gives a character's letter number, or a negative
    /// number for a character that is no letter of the set.
    template <typename Word, typename LetterOf>
    bool contains(const Word& word, LetterOf letterOf) const {
        std::uint32_t state = start_;
        bool accepted = false;
        for (const auto c : word) {
            const int letter = letterOf(c);
            if (letter < 0 || state == 0) return false;
            const auto* t = find(state, static_cast<std::uint32_t>(letter));
            if (!t) return false;
            accepted = *t & finalFlag;
            state = *t >> targetShift;
        }
        return accepted;
    }

private:
    const std::uint32_t* find(std::uint32_t state, std::uint32_t letter) const {
        for (auto i = state; i < transitions_.size(); ++i) {
            const auto t = transitions_[i];
            if ((t & letterMask) == letter) return &transitions_[i];
            if (t & lastFlag) return nullptr;
        }
        return nullptr;
    }

    std::span<const std::uint32_t> transitions_;
    std::uint32_t start_ = 0;
};

}  // namespace parlivox::language
