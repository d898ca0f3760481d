// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language/Language.h"
#include "language/LetterModel.h"
#include "language/ModelError.h"
#include "language/WordAutomaton.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::language {

/// What is known of a counted word.
struct WordCount {
    /// Natural log of its share of the running words of the language's texts; none when it was
    /// seen only in the dictionary.
    std::optional<double> logFrequency;
    bool seenAllCapitals = false;
    bool seenCapitalized = false;
    bool inDictionary = false;
};

/// What the build learnt of one language from its dictionary, word counts and texts: which word
/// forms exist, how often the common ones are used, and how likely a spelling is letter by letter.
/// Immutable: one object serves every thread.
class Model {
public:
    /// Throws ModelError when the bytes are not a model of this version.
    static std::shared_ptr<const Model> fromBytes(std::vector<std::byte> bytes);
    static std::shared_ptr<const Model> fromFile(const std::filesystem::path& path);
    /// Its parts point into its bytes.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Language language() const { return language_; }
    /// The letter model's symbol of a lower-case character (the "other" symbol for one outside
    /// the alphabet).
    int symbol(char32_t lowercase) const;
    bool isLetter(char32_t lowercase) const;

    /// Whether the dictionary or the counts have this lower-case form.
    bool isKnown(std::u32string_view lowercase) const;
    /// The counts' word, or none.
    std::optional<WordCount> count(std::u32string_view lowercase) const;
    /// Natural log of the letter model's probability of the lower-case word, from the boundary
    /// before it to the boundary after it.
    double spelling(std::u32string_view lowercase) const;
    /// Bytes held.
    std::size_t size() const { return bytes_.size(); }

private:
    explicit Model(std::vector<std::byte> bytes);
    template <typename T>
    const T* array(std::size_t offset) const {
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }

    std::vector<std::byte> bytes_;
    Language language_ = Language::english;
    // The symbol of each character below U+0500 (Latin and Cyrillic); the rest are "other".
    std::uint8_t symbols_[0x500] = {};
    WordAutomaton words_;
    std::uint32_t frequencyCount_ = 0;
    std::size_t frequencyHigh_ = 0, frequencyValues_ = 0, frequencyLow_ = 0, frequencyFlags_ = 0;
    LetterModel letters_;
};

}  // namespace parlivox::language
