// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace parlivox::language {

/// How likely a letter is after the letters before it: a back-off model of n-grams of the model's
/// symbols, read in place from its section of the model file. The n-grams are a tree, one level an
/// order, each level's nodes sorted by their parent and then their symbol, so that a node's
/// children stand together. A node has its symbol, the code of its log probability (255: the node
/// is only the parent of longer ones), and below the last order the code of its back-off weight
/// and where its children begin. Codes index a level's table of 256 values, in nats; back-off code
/// 0 is 0. Each level:
///   f32 probabilities[256]
///   below the last order: f32 back-off weights[256], u32 children's base[count / 64 + 1],
///                         u16 children's offset[count + 1], 4-aligned; node i's children begin at
///                         base[i / 64] + offset[i] and end where node i + 1's begin
///   u8 symbol[count], u8 probability code[count], below the last order u8 back-off code[count],
///   4-aligned
/// after a header of u32 order, u32 reserved and u32 count[maxOrder].
class LetterModel {
public:
    static constexpr int maxOrder = 6;
    static constexpr std::uint8_t noProbability = 255;
    static constexpr std::size_t childBlock = 64;

    LetterModel() = default;
    /// The model of a section; throws ModelError when its bytes do not hold one whole.
    explicit LetterModel(std::span<const std::byte> section);

    int order() const { return order_; }

    /// A word read symbol by symbol from the boundary before it, each symbol's log probability
    /// after those before it backed off from the longest history the model has seen. A copy goes
    /// on from where the original stands.
    class Spelling {
    public:
        explicit Spelling(const LetterModel& model);
        /// Natural log of the probability of `symbol` next; then it is the last symbol read.
        double next(int symbol);

    private:
        /// The nodes of `symbol` after each history: [h + 1], after the last h symbols read; -1
        /// where there is none.
        std::array<std::int64_t, maxOrder + 1> follow(int symbol) const;

        const LetterModel* model_;
        std::array<std::int64_t, maxOrder + 1> histories_{};  // [h]: the node of the last h symbols, or -1
    };

private:
    struct Level {
        std::uint32_t count = 0;
        const float* probabilities = nullptr;
        const float* backoffs = nullptr;
        const std::uint32_t* childBase = nullptr;
        const std::uint16_t* childOffset = nullptr;
        const std::uint8_t* symbols = nullptr;
        const std::uint8_t* probabilityCodes = nullptr;
        const std::uint8_t* backoffCodes = nullptr;
        std::uint32_t childrenOf(std::uint32_t node) const { return childBase[node / childBlock] + childOffset[node]; }
    };
    /// The node of `symbol` among `level`'s nodes [begin, end), or -1.
    static std::int64_t find(const Level& level, std::uint32_t begin, std::uint32_t end, int symbol);

    int order_ = 0;
    std::array<Level, maxOrder + 1> levels_{};  // levels_[k]: the n-grams of k symbols
};

}  // namespace parlivox::language
