#pragma once

// The model file of one language, as the build writes it and the program reads it: a header, then
// sections, each a tag, its size and its bytes, 8-byte aligned, little-endian.

#include <cstdint>
#include <string_view>

namespace parlivox::language::format {

inline constexpr char magic[8] = {'P', 'X', 'L', 'M', 'O', 'D', 'E', 'L'};
inline constexpr std::uint32_t version = 1;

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
// Every word form of the dictionary: two parallel sorted arrays, the high 32 bits of each form's
// hash (u32 count, then u32[count]) and 8 more of its bits (u8[count]).
inline constexpr std::string_view lexiconTag = "LEXI";
// The counted words: an open-addressed table (u64 capacity, then u64 keys, i16 log frequencies
// in thousandths of a nat, u8 flags, each [capacity]); key 0 is an empty slot.
inline constexpr std::string_view frequencyTag = "FREQ";
// The letter model: u32 order, u32 reserved, u64 capacity, then u64 keys, i16 log probabilities,
// i16 log back-off weights, each [capacity], in thousandths of a nat.
inline constexpr std::string_view spellingTag = "CHAR";

// Symbols of the letter model.
inline constexpr int boundarySymbol = 0;
inline constexpr int otherSymbol = 1;
inline constexpr int firstLetterSymbol = 2;
inline constexpr int maxSymbols = 63;
inline constexpr int maxOrder = 6;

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

/// The key of an n-gram of symbols: its order in the top bits, 6 bits a symbol.
constexpr std::uint64_t ngramKey(const int* symbols, int order) {
    std::uint64_t key = static_cast<std::uint64_t>(order) << 60;
    for (int i = 0; i < order; ++i) key |= static_cast<std::uint64_t>(symbols[i]) << (6 * i);
    return key;
}

/// The slot where an open-addressed table starts looking for `key`.
constexpr std::uint64_t slotOf(std::uint64_t key, std::uint64_t capacity) {
    key ^= key >> 29;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 32;
    return key & (capacity - 1);
}

}  // namespace parlivox::language::format
