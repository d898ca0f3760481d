// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace parlivox::langmodel {

struct LetterModelOptions {
    int order = 5;
    /// Symbols the model knows: the boundary, "other" and the letters.
    int symbolCount = 0;
    /// N-grams longer than two seen fewer times than this are left to their shorter ones.
    double pruneBelow = 2;
};

/// Learns how letters follow each other from `words` (each spelt in the model's symbols; sorted,
/// each once): n-grams up to the order, Witten-Bell interpolated, written as back-off n-grams in
/// the layout of language::LetterModel, their log values in 255 steps a level.
std::string letterModelSection(const std::vector<std::string>& words, const LetterModelOptions& options);

}  // namespace parlivox::langmodel
