// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace parlivox::keyboardsoak {

/// What a field should hold after a conversion: the text before the word, then pieces of the
/// rest. A piece held on a key repeats as often as the server makes it, which a model can tell
/// to within one: its count may be off by one either way.
struct Expected {
    struct Piece {
        std::string character;  // one user-perceived character
        std::size_t count = 1;
        bool held = false;  // the count may be one more or one less
    };
    std::string before;
    std::vector<Piece> rest;

    /// With every held piece at its count.
    std::string text() const;
};

/// How a field came out against what was expected.
struct Outcome {
    bool right = false;
    /// Characters of the text before the word that are gone or changed.
    std::size_t wronglyErased = 0;
    /// Characters of the rest that the field does not have at all.
    std::size_t lost = 0;
    /// Characters of the rest the field has, but not in their order.
    std::size_t reordered = 0;
    /// Characters the field has that were not expected.
    std::size_t extra = 0;
};

Outcome tally(const Expected& expected, const std::string& field);

/// The figures of many conversions.
struct Totals {
    std::size_t conversions = 0;
    std::size_t right = 0;
    std::size_t wronglyErased = 0;
    std::size_t lost = 0;
    std::size_t reordered = 0;
    std::size_t extra = 0;

    void add(const Outcome& outcome);
};

}  // namespace parlivox::keyboardsoak
