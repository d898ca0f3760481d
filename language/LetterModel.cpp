// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/LetterModel.h"

#include "language/ModelError.h"

#include <cstring>

namespace parlivox::language {

namespace {

/// Reads arrays one after another from a section, checking that each stays inside it.
class Cursor {
public:
    explicit Cursor(std::span<const std::byte> bytes) : bytes_(bytes) {}
    template <typename T>
    const T* take(std::size_t count) {
        // The offset counts from the section's start, so this proves the pointer aligned only
        // because the constructor has checked that the start itself is 4-aligned.
        if (offset_ % alignof(T) != 0) throw ModelError("a letter model out of line");
        // Dividing the room left, not multiplying the count, keeps a huge count from overflowing.
        // The subtraction cannot wrap, as offset_ never passes the end.
        if (count > (bytes_.size() - offset_) / sizeof(T)) throw ModelError("the letter model is cut short");
        const auto* p = reinterpret_cast<const T*>(bytes_.data() + offset_);
        offset_ += count * sizeof(T);
        return p;
    }
    void align(std::size_t to) {
        // Rounds up to the next multiple: with 4, offset 13 becomes 16 and 16 stays 16.
        offset_ = (offset_ + to - 1) / to * to;
        if (offset_ > bytes_.size()) throw ModelError("the letter model is cut short");
    }

private:
    std::span<const std::byte> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

// Walks the section once in file order and leaves each level pointing into it, so the bytes must
// outlive the model. The order of the takes is the file's layout: swapping two would read one
// array as another.
LetterModel::LetterModel(std::span<const std::byte> section) {
    if (reinterpret_cast<std::uintptr_t>(section.data()) % 4 != 0) throw ModelError("a letter model out of line");
    Cursor in(section);
    const auto* header = in.take<std::uint32_t>(2 + maxOrder);
    order_ = static_cast<int>(header[0]);
    if (order_ < 1 || order_ > maxOrder) throw ModelError("a letter model of a bad order");
    for (int k = 1; k <= order_; ++k) {
        auto& level = levels_[k];
        // The order and a reserved word come first, so level 1's count is header[2].
        level.count = header[1 + k];
        level.probabilities = in.take<float>(256);
        if (k < order_) {
            level.backoffs = in.take<float>(256);
            // Entry count / 64 must exist too, because childrenOf is also asked for node `count`:
            // 64 nodes need base[1], hence two entries.
            level.childBase = in.take<std::uint32_t>(level.count / childBlock + 1);
            // One offset more than there are nodes: the extra one ends the last node's children.
            level.childOffset = in.take<std::uint16_t>(std::size_t{level.count} + 1);
            in.align(4);
        }
        level.symbols = in.take<std::uint8_t>(level.count);
        level.probabilityCodes = in.take<std::uint8_t>(level.count);
        if (k < order_) level.backoffCodes = in.take<std::uint8_t>(level.count);
        in.align(4);
    }
    // Every node's children inside the next level, in order: a lookup then never leaves the arrays.
    for (int k = 1; k < order_; ++k) {
        const auto& level = levels_[k];
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i <= level.count; ++i) {
            const auto begin = level.childrenOf(i);
            if (begin < previous || begin > levels_[k + 1].count) throw ModelError("a letter model of bad links");
            previous = begin;
        }
    }
}

std::int64_t LetterModel::find(const Level& level, std::uint32_t begin, std::uint32_t end, int symbol) {
    // Siblings are sorted by symbol, so the first larger one proves the symbol absent.
    for (auto i = begin; i < end; ++i) {
        if (level.symbols[i] == symbol) return i;
        if (level.symbols[i] > symbol) break;
    }
    return -1;
}

LetterModel::Spelling::Spelling(const LetterModel& model) : model_(&model) {
    histories_.fill(-1);
    // Each pass lengthens the known history by one symbol: for order 3, the first fills [1] and
    // the second [2] as well.
    for (int i = 1; i < model.order(); ++i) histories_ = follow(0);  // the boundary before the word
}

std::array<std::int64_t, LetterModel::maxOrder + 1> LetterModel::Spelling::follow(int symbol) const {
    std::array<std::int64_t, maxOrder + 1> nodes;
    nodes.fill(-1);
    // The history of h symbols and `symbol` are a node of level h + 1 below the history's node.
    const auto& levels = model_->levels_;
    // Only reads histories_; the caller decides when the result replaces it.
    for (int h = model_->order() - 1; h >= 0; --h) {
        std::int64_t at = -1;
        if (h == 0) {
            at = find(levels[1], 0, levels[1].count, symbol);
        } else if (const auto history = histories_[h]; history >= 0) {
            const auto node = static_cast<std::uint32_t>(history);
            at = find(levels[h + 1], levels[h].childrenOf(node), levels[h].childrenOf(node + 1), symbol);
        }
        nodes[h + 1] = at;
    }
    return nodes;
}

// Walks from the longest history to none and stops at the first that gives a probability. If two
// histories fail with back-off weights -0.5 and -0.25 and the next gives -2, the result is -2.75.
double LetterModel::Spelling::next(int symbol) {
    const auto after = follow(symbol);
    const auto& levels = model_->levels_;
    // The longest history first; where it has not seen the symbol, its back-off weight and the
    // next shorter one.
    double backoff = 0, result = 0;
    bool found = false;
    for (int h = model_->order() - 1; h >= 0 && !found; --h) {
        // A history without a node has no back-off weight either, so it is passed over at no cost.
        if (h > 0 && histories_[h] < 0) continue;
        const auto& level = levels[h + 1];
        // A node that is only a parent counts as unseen here, yet it still serves as a history
        // afterwards.
        if (const auto at = after[h + 1]; at >= 0 && level.probabilityCodes[at] != noProbability) {
            result = backoff + level.probabilities[level.probabilityCodes[at]];
            found = true;
        } else if (h > 0) {
            backoff += levels[h].backoffs[levels[h].backoffCodes[histories_[h]]];
        }
    }
    if (!found) result = backoff - 12.0;  // a symbol the model never saw
    // Replaced only now, since the loop above reads the back-off weights of the old histories.
    histories_ = after;
    return result;
}

}  // namespace parlivox::language
