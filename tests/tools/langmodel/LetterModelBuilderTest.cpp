// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/LetterModelBuilder.h"

#include "language/LetterModel.h"
#include "language/ModelError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace parlivox::langmodel {
namespace {

using language::LetterModel;
using Gram = std::vector<int>;

// Checks the packed letter model against a slow one built from plain maps. randomWords makes a
// repeatable word list; largestDifference packs it with letterModelSection, reads it back through
// LetterModel and compares each symbol's log probability with Reference at each place in a word.
// The last test damages the packed bytes and expects the reader to refuse them. Symbol 0 stands
// before a word and ends it, so letters must have other numbers.
constexpr int boundary = 0;

/// The same model worked out the plain way, word by word, position by position.
class Reference {
public:
    // With order 3 the word 5 7 becomes 0 0 5 7 0. Counting starts at the 5, which gives {5},
    // {0,5} and {0,0,5}; the padding gives each letter a full history but is never itself counted
    // as a symbol that followed. The closing 0 is.
    Reference(const std::vector<std::string>& words, const LetterModelOptions& options) : options_(options) {
        for (const auto& w : words) {
            Gram symbols(options.order - 1, boundary);
            for (char c : w) symbols.push_back(c);
            symbols.push_back(boundary);
            for (std::size_t i = options.order - 1; i < symbols.size(); ++i) {
                for (int k = 1; k <= options.order; ++k)
                    counts_[Gram(symbols.begin() + i + 1 - k, symbols.begin() + i + 1)] += 1;
            }
        }
        // For each history, `first` is how often anything followed it and `second` how many
        // different symbols did. Single symbols have an empty history and are left out.
        for (const auto& [gram, n] : counts_) {
            if (gram.size() < 2) continue;
            auto& h = histories_[Gram(gram.begin(), gram.end() - 1)];
            h.first += n;
            h.second += 1;
        }
        double total = 0;
        for (const auto& [gram, n] : counts_) total += gram.size() == 1 ? n : 0;
        // One is added to each count so that an unseen symbol never takes the log of zero: 3 seen
        // out of 10, with 8 symbols, gives 4/18, and an unseen one 1/18.
        for (int s = 0; s < options.symbolCount; ++s) {
            logP_[{s}] =
                std::log((counts_.count({s}) ? counts_[{s}] : 0.0) + 1.0) - std::log(total + options.symbolCount);
        }
        // Goes by length because each value rests on that of the n-gram without its first symbol,
        // which must be there already; the map's own order mixes lengths. Seen 3 times of 4, with
        // 2 different followers and a lower probability of 0.5, gives (3 + 1) / (4 + 2).
        for (std::size_t k = 2; k <= static_cast<std::size_t>(options.order); ++k) {
            for (const auto& [gram, n] : counts_) {
                if (gram.size() != k) continue;
                const auto& [count, types] = histories_.at(Gram(gram.begin(), gram.end() - 1));
                const double lower = std::exp(logP_.at(Gram(gram.begin() + 1, gram.end())));
                logP_[gram] = std::log((n + types * lower) / (count + types));
            }
        }
    }

    // Tries the longest history first and drops its oldest symbol until the n-gram is kept, adding
    // the weight of each kept history it gives up. A history that isn't kept adds nothing. A
    // symbol outside the model's range ends at the fixed -12.
    double logProbability(const Gram& history, int symbol) const {
        double backoff = 0;
        for (std::size_t h = history.size() + 1; h-- > 0;) {
            const Gram context(history.end() - static_cast<std::ptrdiff_t>(h), history.end());
            Gram gram = context;
            gram.push_back(symbol);
            if (kept(gram)) return backoff + logP_.at(gram);
            if (h > 0 && kept(context) && histories_.count(context)) {
                const auto& [count, types] = histories_.at(context);
                backoff += std::log(types / (count + types));
            }
        }
        return backoff - 12.0;
    }

private:
    // N-grams of one or two symbols are never pruned. The length is tested before the count
    // because an unseen single symbol has a probability but no count, and `at` would throw.
    bool kept(const Gram& gram) const {
        return logP_.count(gram) && (gram.size() < 3 || counts_.at(gram) >= options_.pruneBelow);
    }

    LetterModelOptions options_;
    std::map<Gram, double> counts_;
    std::map<Gram, std::pair<double, double>> histories_;
    std::map<Gram, double> logP_;
};

std::vector<std::string> randomWords(std::size_t count, int letters, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        // Words of a made-up language: some letters far likelier than others.
        std::string w(2 + random() % 9, '\0');
        // The smaller of two draws favours low letters: with six letters, 2 comes up about 11
        // times in 36 and 7 only once.
        for (auto& c : w) c = static_cast<char>(2 + std::min<int>(random() % letters, random() % letters));
        words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

/// The largest difference from the reference over every history the words have, and as many
/// the model never saw, for each symbol.
double largestDifference(const std::vector<std::string>& words, const LetterModelOptions& options) {
    const auto section = letterModelSection(words, options);
    const LetterModel model(std::as_bytes(std::span(section)));
    EXPECT_EQ(model.order(), options.order);
    const Reference reference(words, options);
    std::mt19937 random(1);
    double largest = 0;
    auto histories = words;
    for (int i = 0; i < 200; ++i)
        histories.push_back(std::string(1 + random() % 6, static_cast<char>(2 + random() % 4)));
    for (const auto& w : histories) {
        // Read as the judgement reads a word, with every symbol tried at each place.
        LetterModel::Spelling spelling(model);
        Gram history(options.order - 1, boundary);
        for (std::size_t i = 0; i <= w.size(); ++i) {
            for (int s = 0; s < options.symbolCount + 1; ++s) {
                // `next` moves the spelling on as well as scoring, so each symbol is tried on a
                // copy.
                auto tried = spelling;
                largest = std::max(largest, std::abs(reference.logProbability(history, s) - tried.next(s)));
            }
            if (i == w.size()) break;
            spelling.next(w[i]);
            history.erase(history.begin());
            history.push_back(w[i]);
        }
    }
    return largest;
}

TEST(LetterModelBuilderTest, GivesWhatThePlainWorkingOutGivesInEveryHistory) {
    // Few enough values for each level to be kept as they are; long n-grams seen once left out.
    const LetterModelOptions options{.order = 5, .symbolCount = 8, .pruneBelow = 2};
    const auto words = randomWords(25, 6, 3);
    EXPECT_LT(largestDifference(words, options), 1e-5);
    for (const auto& w : words)
        EXPECT_LT(largestDifference({w}, {.order = 3, .symbolCount = 8, .pruneBelow = 1}), 1e-5);
}

TEST(LetterModelBuilderTest, KeepsEachLetterWithinAFiftiethOfANatWhenTheValuesAreTooManyToKeep) {
    // Thousands of n-grams a level: their log values stand in 255 steps.
    const LetterModelOptions options{.order = 5, .symbolCount = 12, .pruneBelow = 2};
    EXPECT_LT(largestDifference(randomWords(500, 10, 5), options), 0.02);
}

TEST(LetterModelBuilderTest, ASectionWithChildrenOutsideTheNextLevelIsRefused) {
    auto section = letterModelSection(randomWords(40, 6, 3), {.order = 3, .symbolCount = 8});
    EXPECT_NO_THROW(LetterModel(std::as_bytes(std::span(section))));
    // The header, the first level's two tables of values and its one block's base: then where its
    // first node's children begin.
    const std::size_t offset = 4 * 8 + 2 * 256 * 4 + 4;
    // Forty words of at most ten letters and an end have at most 440 two-symbol n-grams, so 60000
    // lies far outside the next level.
    const std::uint16_t far = 60000;
    std::memcpy(section.data() + offset, &far, sizeof far);
    EXPECT_THROW(LetterModel(std::as_bytes(std::span(section))), language::ModelError);
    section.resize(section.size() / 2);
    EXPECT_THROW(LetterModel(std::as_bytes(std::span(section))), language::ModelError);
}

}  // namespace
}  // namespace parlivox::langmodel
