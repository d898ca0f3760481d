// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/AutomatonBuilder.h"

#include "language/WordAutomaton.h"

#include <stdexcept>

namespace parlivox::langmodel {

using language::WordAutomaton;

// Grows a tree of words along one path and folds finished branches into equal ones already
// registered. The path begins with the first state and has one more state per letter of the
// previous word, so sorted input means that only states on it can still change. `add` closes what
// the new word does not share before it appends the rest, and `finish` closes everything below the
// first state and lays the transitions out in one array.
AutomatonBuilder::AutomatonBuilder() { path_.push_back(newState()); }

std::uint32_t AutomatonBuilder::newState() {
    if (!free_.empty()) {
        const auto id = free_.back();
        free_.pop_back();
        states_[id] = {};
        return id;
    }
    states_.emplace_back();
    return static_cast<std::uint32_t>(states_.size() - 1);
}

// Comparing target numbers is enough because children are merged before their parents: equal
// subtrees already have the same number.
std::string AutomatonBuilder::signature(const State& state) const {
    std::string key(1, state.final ? '\1' : '\0');
    for (const auto& [letter, target] : state.edges) {
        key += static_cast<char>(letter);
        key.append(reinterpret_cast<const char*>(&target), sizeof target);
    }
    return key;
}

// Works from the deepest state up. With `keep` 1, the first state and the one after the first
// letter stay open.
void AutomatonBuilder::minimize(std::size_t keep) {
    while (path_.size() > keep + 1) {
        const auto child = path_.back();
        path_.pop_back();
        auto [it, added] = register_.try_emplace(signature(states_[child]), child);
        if (!added) {
            // The parent's last edge is the one to this child, since letters are added in rising
            // order.
            states_[path_.back()].edges.back().second = it->second;
            states_[child] = {};
            free_.push_back(child);
        }
    }
}

void AutomatonBuilder::add(std::string_view letters) {
    if (letters < std::string_view(previous_)) throw std::logic_error("words out of order");
    std::size_t common = 0;
    while (common < letters.size() && common < previous_.size() && letters[common] == previous_[common]) ++common;
    // This also skips an empty first word, as `previous_` starts out empty.
    if (common == letters.size() && common == previous_.size()) return;
    minimize(common);
    for (std::size_t i = common; i < letters.size(); ++i) {
        const auto letter = static_cast<std::uint8_t>(letters[i]);
        if (letter > WordAutomaton::letterMask) throw std::invalid_argument("a letter number above 63");
        // Taken before the parent is indexed, because a new state can move the whole `states_`
        // vector.
        const auto state = newState();
        states_[path_.back()].edges.emplace_back(letter, state);
        path_.push_back(state);
    }
    states_[path_.back()].final = true;
    previous_.assign(letters);
}

AutomatonBuilder::Result AutomatonBuilder::finish() {
    minimize(0);
    // Each state's transitions in a row, in the order a depth-first walk from the first state
    // meets them; a state without any is "none".
    Result result;
    // Index 0 is filled so that no state is placed there and 0 can mean "none".
    result.transitions.push_back(0);
    std::vector<std::uint32_t> placed(states_.size(), 0);
    std::vector<std::uint32_t> pending{path_.front()};
    std::vector<std::pair<std::size_t, std::uint32_t>> links;  // transition, state it leads to
    while (!pending.empty()) {
        const auto id = pending.back();
        pending.pop_back();
        const auto& state = states_[id];
        // A merged state can be pending several times but is laid out once.
        if (placed[id] != 0 || state.edges.empty()) continue;
        placed[id] = static_cast<std::uint32_t>(result.transitions.size());
        for (std::size_t i = 0; i < state.edges.size(); ++i) {
            const auto& [letter, target] = state.edges[i];
            std::uint32_t t = letter;
            if (i + 1 == state.edges.size()) t |= WordAutomaton::lastFlag;
            if (states_[target].final) t |= WordAutomaton::finalFlag;
            links.emplace_back(result.transitions.size(), target);
            result.transitions.push_back(t);
        }
        // Pushed in reverse so that the lowest letter is popped first.
        for (auto it = state.edges.rbegin(); it != state.edges.rend(); ++it) pending.push_back(it->second);
    }
    if (result.transitions.size() >= WordAutomaton::maxTransitions) throw std::length_error("too many words");
    // Targets are filled in last, since a state's place may not be known when a transition to it
    // is written.
    for (const auto& [at, target] : links) result.transitions[at] |= placed[target] << WordAutomaton::targetShift;
    result.start = placed[path_.front()];
    states_.clear();
    register_.clear();
    return result;
}

}  // namespace parlivox::langmodel
