// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/keyboardsoak/Tally.h"

#include "text/Character.h"

#include <algorithm>
#include <map>

namespace parlivox::keyboardsoak {

namespace {

// Splits by user-perceived character, so that all figures count characters and not bytes.
std::vector<std::string> charactersOf(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& character : text::characters(text)) out.push_back(character.utf8());
    return out;
}

/// Whether `field` from `at` on is the pieces from `piece` on, each held piece within one of its count.
bool matches(const std::vector<Expected::Piece>& pieces, std::size_t piece, const std::vector<std::string>& field,
             std::size_t at) {
    // With the pieces used up, the field must be used up too, so anything left over at its end is
    // a mismatch.
    if (piece == pieces.size()) return at == field.size();
    const auto& p = pieces[piece];
    // A held piece needs at least one character even at count 1: a count of 1 allows 1 to 2, a
    // count of 5 allows 4 to 6.
    const std::size_t least = p.held ? std::max<std::size_t>(p.count, 2) - 1 : p.count;
    const std::size_t most = p.held ? p.count + 1 : p.count;
    std::size_t run = 0;
    while (run < most && at + run < field.size() && field[at + run] == p.character) ++run;
    // Tries each allowed count, as the next piece may be the same character. A held "a" of count 3
    // and then a single "a" match "aaa" by taking 2 and 1.
    for (std::size_t n = least; n <= run; ++n)
        if (matches(pieces, piece + 1, field, at + n)) return true;
    return false;
}

// Keeps two rows of the usual table: row[j] is the longest for the first i of a and the first j of
// b. Column 0 stays 0, and an empty a or b gives 0.
std::size_t longestCommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), previous(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::swap(row, previous);
        for (std::size_t j = 1; j <= b.size(); ++j)
            row[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
    }
    return row[b.size()];
}

}  // namespace

std::string Expected::text() const {
    std::string out = before;
    for (const auto& piece : rest)
        for (std::size_t i = 0; i < piece.count; ++i) out += piece.character;
    return out;
}

Outcome tally(const Expected& expected, const std::string& field) {
    Outcome outcome;
    const auto before = charactersOf(expected.before);
    const auto got = charactersOf(field);
    // The text before the word, as far as the field still has it.
    std::size_t kept = 0;
    while (kept < before.size() && kept < got.size() && got[kept] == before[kept]) ++kept;
    // Counts from the first difference on: with "ok " before and "oxk" in the field, one character
    // is kept and two count as erased. The "xk" then goes into the tail.
    outcome.wronglyErased = before.size() - kept;
    const std::vector<std::string> tail(got.begin() + static_cast<std::ptrdiff_t>(kept), got.end());
    outcome.right = outcome.wronglyErased == 0 && matches(expected.rest, 0, tail, 0);
    if (outcome.right) return outcome;
    // A held piece at the count the field shows, as far as it may be off: only what lies beyond
    // is a fault.
    std::vector<std::string> wanted;
    std::size_t at = 0;
    for (const auto& piece : expected.rest) {
        std::size_t count = piece.count;
        if (piece.held) {
            std::size_t run = 0;
            while (at + run < tail.size() && tail[at + run] == piece.character) ++run;
            // With a count of 5, a run of 9 is wanted as 6, leaving three extra, and a run of 2 as
            // 4, leaving two short.
            count = std::clamp(run, std::max<std::size_t>(piece.count, 2) - 1, piece.count + 1);
        }
        for (std::size_t i = 0; i < count; ++i) wanted.push_back(piece.character);
        // May go past the end of the tail; the run is then 0 and held pieces take their least
        // count.
        at += count;
    }
    std::map<std::string, std::size_t> wantedCounts, gotCounts;
    for (const auto& c : wanted) ++wantedCounts[c];
    for (const auto& c : tail) ++gotCounts[c];
    // What both sides have, whatever the order. The ordered part can't exceed it, so the
    // subtractions below don't wrap. Wanted "abc" and got "acbx" give common 3 and ordered 2: none
    // lost, one reordered, one extra.
    std::size_t common = 0;
    for (const auto& [character, count] : wantedCounts) common += std::min(count, gotCounts[character]);
    const std::size_t ordered = longestCommonSubsequence(wanted, tail);
    outcome.lost = wanted.size() - common;
    outcome.reordered = common - ordered;
    outcome.extra = tail.size() - common;
    return outcome;
}

// Wrong outcomes count as conversions too, so right equals conversions only if every one was
// right.
void Totals::add(const Outcome& outcome) {
    ++conversions;
    right += outcome.right ? 1 : 0;
    wronglyErased += outcome.wronglyErased;
    lost += outcome.lost;
    reordered += outcome.reordered;
    extra += outcome.extra;
}

}  // namespace parlivox::keyboardsoak
