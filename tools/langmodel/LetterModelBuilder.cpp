// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/LetterModelBuilder.h"

#include "language/LetterModel.h"
#include "language/ModelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace parlivox::langmodel {

namespace {

namespace fmt = language::format;
using language::LetterModel;

/// An n-gram's key: its length in the top bits, then its symbols, 6 bits each, the first highest,
/// so that keys of one length sort as their n-grams do.
using Key = std::uint64_t;
constexpr int lengthShift = 60;
constexpr Key bodyMask = (Key{1} << lengthShift) - 1;

int lengthOf(Key key) { return static_cast<int>(key >> lengthShift); }
Key keyOf(const std::uint8_t* symbols, int length) {
    Key body = 0;
    for (int i = 0; i < length; ++i) body = (body << 6) | symbols[i];
    return (static_cast<Key>(length) << lengthShift) | body;
}
/// Without its last symbol: the history it is seen after.
Key contextOf(Key key) { return (static_cast<Key>(lengthOf(key) - 1) << lengthShift) | ((key & bodyMask) >> 6); }
/// Without its first symbol: the n-gram it backs off to.
Key shorterOf(Key key) {
    const int length = lengthOf(key) - 1;
    return (static_cast<Key>(length) << lengthShift) | (key & ((Key{1} << (6 * length)) - 1));
}
int lastSymbol(Key key) { return static_cast<int>(key & 0x3f); }

/// A table by n-gram key, open-addressed: the key 0 is no n-gram's.
template <typename V>
class Table {
public:
    V& operator[](Key key) {
        if ((size_ + 1) * 2 > keys_.size()) grow();
        auto slot = slotOf(key);
        while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
        if (keys_[slot] == 0) {
            keys_[slot] = key;
            ++size_;
        }
        return values_[slot];
    }
    const V* find(Key key) const {
        if (keys_.empty()) return nullptr;
        for (auto slot = slotOf(key); keys_[slot] != 0; slot = (slot + 1) & (keys_.size() - 1)) {
            if (keys_[slot] == key) return &values_[slot];
        }
        return nullptr;
    }
    template <typename F>
    void forEach(F f) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != 0) f(keys_[i], values_[i]);
    }

private:
    std::size_t slotOf(Key key) const {
        key ^= key >> 29;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 32;
        return key & (keys_.size() - 1);
    }
    void grow() {
        std::vector<Key> keys(std::max<std::size_t>(1024, keys_.size() * 2), 0);
        std::vector<V> values(keys.size());
        std::swap(keys, keys_);
        std::swap(values, values_);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) continue;
            auto slot = slotOf(keys[i]);
            while (keys_[slot] != 0) slot = (slot + 1) & (keys_.size() - 1);
            keys_[slot] = keys[i];
            values_[slot] = values[i];
        }
    }

    std::vector<Key> keys_;
    std::vector<V> values_;
    std::size_t size_ = 0;
};

/// The n-grams of every length up to the order in the words, each word once. Sorted words are the
/// paths of a tree of their beginnings: an n-gram that ends inside a word depends only on the
/// letters up to it, so it is counted once for every beginning, weighted by the words that share it.
std::vector<Table<double>> countNgrams(const std::vector<std::string>& words, int order) {
    std::vector<Table<double>> grams(order + 1);
    const int pad = order - 1;
    std::vector<std::uint8_t> previous;  // the boundary before the word, then the word
    std::vector<double> sharing;         // sharing[d]: the words so far with its first d letters
    const auto countAt = [&](const std::vector<std::uint8_t>& symbols, std::size_t end, double n) {
        for (int k = 1; k <= order; ++k) grams[k][keyOf(symbols.data() + end - k, k)] += n;
    };
    const auto leave = [&](std::size_t keep) {  // the beginnings of the previous word past `keep`
        for (std::size_t d = previous.size() - pad; d > keep; --d) countAt(previous, pad + d, sharing[d]);
    };
    std::vector<std::uint8_t> current;
    for (const auto& word : words) {
        current.assign(pad, fmt::boundarySymbol);
        current.insert(current.end(), word.begin(), word.end());
        std::size_t common = 0;
        while (common < word.size() && pad + common < previous.size() &&
               current[pad + common] == previous[pad + common])
            ++common;
        if (!previous.empty()) leave(common);
        sharing.resize(word.size() + 1);
        for (std::size_t d = common + 1; d <= word.size(); ++d) sharing[d] = 0;
        for (std::size_t d = 1; d <= word.size(); ++d) sharing[d] += 1;
        current.push_back(fmt::boundarySymbol);  // the word's end, once a word
        countAt(current, current.size(), 1);
        current.pop_back();
        std::swap(previous, current);
    }
    if (!previous.empty()) leave(0);
    return grams;
}

/// Up to `size` values that stand for `values` with the least error on the worst of them: the
/// narrowest width of bins such that `size` bins of it, laid from the lowest value up, cover them all
/// (found by halving), each bin's value its middle.
class Codebook {
public:
    Codebook(std::vector<double> values, std::size_t size) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        if (values.empty()) return;
        const auto bins = [&](double width, std::vector<double>* centres) {
            std::size_t count = 0;
            for (std::size_t i = 0; i < values.size();) {
                std::size_t j = i;
                while (j + 1 < values.size() && values[j + 1] <= values[i] + width) ++j;
                if (centres) centres->push_back((values[i] + values[j]) / 2);
                ++count;
                i = j + 1;
            }
            return count;
        };
        double low = 0, high = values.back() - values.front();
        for (int round = 0; round < 50; ++round) {
            const double width = (low + high) / 2;
            (bins(width, nullptr) <= size ? high : low) = width;
        }
        bins(high, &centres_);
    }
    std::size_t code(double value) const {
        const auto above = std::lower_bound(centres_.begin(), centres_.end(), value);
        if (above == centres_.begin()) return 0;
        if (above == centres_.end()) return centres_.size() - 1;
        return value - *(above - 1) <= *above - value ? static_cast<std::size_t>(above - 1 - centres_.begin())
                                                      : static_cast<std::size_t>(above - centres_.begin());
    }
    const std::vector<double>& centres() const { return centres_; }

private:
    std::vector<double> centres_;
};

template <typename T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void align(std::string& out, std::size_t to) {
    while (out.size() % to) out += '\0';
}
void putCodebook(std::string& out, const std::vector<double>& centres, std::size_t first) {
    for (std::size_t i = 0; i < 256; ++i) {
        const bool used = i >= first && i - first < centres.size();
        put(out, static_cast<float>(used ? centres[i - first] : 0.0));
    }
}

}  // namespace

std::string letterModelSection(const std::vector<std::string>& words, const LetterModelOptions& options) {
    const int order = options.order;
    if (order < 1 || order > LetterModel::maxOrder) throw std::invalid_argument("a letter model of a bad order");
    const auto grams = countNgrams(words, order);

    // Each history's count and how many different symbols follow it.
    struct History {
        double count = 0, types = 0;
    };
    std::vector<Table<History>> histories(order + 1);
    for (int k = 2; k <= order; ++k) {
        grams[k].forEach([&](Key key, double n) {
            auto& h = histories[k - 1][contextOf(key)];
            h.count += n;
            h.types += 1;
        });
    }
    std::vector<Table<double>> logP(order + 1);
    double total = 0;
    grams[1].forEach([&](Key, double n) { total += n; });
    for (int s = 0; s < options.symbolCount; ++s) {
        const std::uint8_t symbol = static_cast<std::uint8_t>(s);
        const auto key = keyOf(&symbol, 1);
        const auto* n = grams[1].find(key);
        logP[1][key] = std::log(((n ? *n : 0.0) + 1.0) / (total + options.symbolCount));
    }
    for (int k = 2; k <= order; ++k) {
        grams[k].forEach([&](Key key, double n) {
            const auto* h = histories[k - 1].find(contextOf(key));
            const double lowerP = std::exp(*logP[k - 1].find(shorterOf(key)));
            logP[k][key] = std::log((n + h->types * lowerP) / (h->count + h->types));
        });
    }
    // Long n-grams seen once say little and take most of the room: they are left to their shorter
    // ones (their histories keep their weights).
    const auto kept = [&](Key key) {
        const int k = lengthOf(key);
        const auto* p = logP[k].find(key);
        return p && (k < 3 || *grams[k].find(key) >= options.pruneBelow) ? p : nullptr;
    };

    // The tree: every n-gram kept, and the beginnings of each (the histories before a word's
    // first letter are seen only there), each level sorted.
    std::vector<std::vector<Key>> levels(order + 1);
    for (int k = 1; k <= order; ++k) {
        logP[k].forEach([&](Key key, double) {
            if (kept(key)) levels[k].push_back(key);
        });
    }
    for (int k = order; k > 1; --k) {
        for (const auto key : levels[k]) {
            if (!kept(contextOf(key))) levels[k - 1].push_back(contextOf(key));
        }
        std::sort(levels[k - 1].begin(), levels[k - 1].end());
        levels[k - 1].erase(std::unique(levels[k - 1].begin(), levels[k - 1].end()), levels[k - 1].end());
    }
    std::sort(levels[order].begin(), levels[order].end());

    std::string out;
    put(out, static_cast<std::uint32_t>(order));
    put(out, std::uint32_t{0});
    for (int k = 1; k <= LetterModel::maxOrder; ++k)
        put(out, static_cast<std::uint32_t>(k <= order ? levels[k].size() : 0));
    for (int k = 1; k <= order; ++k) {
        const auto& nodes = levels[k];
        std::vector<double> probabilities, backoffs;
        const auto backoffOf = [&](Key key) {
            const auto* h = histories[k].find(key);
            return h && kept(key) ? std::log(h->types / (h->count + h->types)) : 0.0;
        };
        for (const auto key : nodes) {
            if (const auto* p = kept(key)) probabilities.push_back(*p);
            if (k < order && backoffOf(key) != 0) backoffs.push_back(backoffOf(key));
        }
        const Codebook probability(probabilities, LetterModel::noProbability);
        const Codebook backoff(backoffs, 255);
        putCodebook(out, probability.centres(), 0);
        if (k < order) {
            putCodebook(out, backoff.centres(), 1);
            // Where each node's children begin in the next level, sorted as this one.
            std::vector<std::uint32_t> begins;
            std::size_t child = 0;
            const auto& next = levels[k + 1];
            for (const auto key : nodes) {
                while (child < next.size() && contextOf(next[child]) < key) ++child;
                begins.push_back(static_cast<std::uint32_t>(child));
            }
            begins.push_back(static_cast<std::uint32_t>(next.size()));
            for (std::size_t i = 0; i < begins.size(); i += LetterModel::childBlock) put(out, begins[i]);
            for (std::size_t i = 0; i < begins.size(); ++i) {
                const auto offset = begins[i] - begins[i / LetterModel::childBlock * LetterModel::childBlock];
                if (offset > UINT16_MAX) throw std::length_error("too many children in a block");
                put(out, static_cast<std::uint16_t>(offset));
            }
            align(out, 4);
        }
        for (const auto key : nodes) put(out, static_cast<std::uint8_t>(lastSymbol(key)));
        for (const auto key : nodes) {
            const auto* p = kept(key);
            put(out, static_cast<std::uint8_t>(p ? probability.code(*p) : LetterModel::noProbability));
        }
        if (k < order) {
            for (const auto key : nodes) {
                const double b = backoffOf(key);
                put(out, static_cast<std::uint8_t>(b != 0 ? 1 + backoff.code(b) : 0));
            }
        }
        align(out, 4);
    }
    return out;
}

}  // namespace parlivox::langmodel
