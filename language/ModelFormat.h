// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The model file of one language, as the build writes it and the program reads it: a header, then
// sections, each a tag, its size and its bytes, 8-byte aligned, little-endian.

#include <cstdint>
#include <string_view>

namespace parlivox::language::format {

inline constexpr char magic[8] = {'P', 'X', 'L', 'M', 'O', 'D', 'E', 'L'};
inline constexpr std::uint32_t version = 2;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t sectionCount;
    char language[8];  // "en", "ru", "uk", "be", NUL-padded
};

struct SectionHeader {
    char tag[4];
    std::uint32_t reserved;
    std::uint64_t size;
};

// The letters of the language, lower case, as UTF-32: symbol 2 is the first of them.
inline constexpr std::string_view alphabetTag = "ALPH";
// Every word form of the dictionary and every counted word, spelt in the letter model's symbols:
// u32 first state, u32 transition count, then the transitions of a language::WordAutomaton.
inline constexpr std::string_view wordTag = "WORD";
// What is known of the counted words, by the hash of each: sorted, the high 32 bits of the hashes
// (u32[count]), then i16 log frequencies in thousandths of a nat, 8 more bits of the hashes and u8
// flags, each [count], after a u32 count and 4 bytes reserved. Looked up only for a word of the
// automaton, which makes a wrong hit of 40 bits a matter of chance too small to meet.
inline constexpr std::string_view frequencyTag = "FREQ";
// The letter model: a language::LetterModel.
inline constexpr std::string_view spellingTag = "CHAR";

// Symbols of the letter model.
inline constexpr int boundarySymbol = 0;
inline constexpr int otherSymbol = 1;
inline constexpr int firstLetterSymbol = 2;
inline constexpr int maxSymbols = 63;

// Word flags.
inline constexpr std::uint8_t seenAllCapitals = 1;  // written in capitals (an abbreviation) in the counts
inline constexpr std::uint8_t seenCapitalized = 2;  // mostly with a capital first letter (a name)
inline constexpr std::uint8_t inDictionary = 4;     // the dictionary has it
inline constexpr std::int16_t noFrequency = INT16_MIN;

/// The hash of a lower-case word, the same at build and at run time.
constexpr std::uint64_t wordHash(std::u32string_view word) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char32_t c : word) {
        h ^= static_cast<std::uint64_t>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h == 0 ? 1 : h;
}

}  // namespace parlivox::language::format
