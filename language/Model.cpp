// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Model.h"

#include "language/ModelFormat.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace parlivox::language {

namespace {

// Loads one language's model from bytes and answers questions about words from it. Loading checks
// the header, then walks the tagged sections; the automaton, the frequency table and the letter
// model are used in place, inside the bytes the object holds. A word's counts are looked up by
// hash only after the automaton has accepted the word, while its spelling can be scored whether it
// is known or not. Words must come in lower case, since nothing here lowers them.
constexpr double unit = 1000.0;  // the file's log values are in thousandths of a nat

template <typename T>
T read(const std::vector<std::byte>& bytes, std::size_t offset) {
    if (offset + sizeof(T) > bytes.size()) throw ModelError("the model file is cut short");
    T value;
    // Copying lets a value be read at an offset that is not aligned for its type.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void need(const std::vector<std::byte>& bytes, std::size_t offset, std::size_t size) {
    // The offset is tested first so that the subtraction cannot wrap; adding the two instead could
    // overflow with a huge size from the file.
    if (offset > bytes.size() || size > bytes.size() - offset) throw ModelError("the model file is cut short");
}

}  // namespace

std::shared_ptr<const Model> Model::fromBytes(std::vector<std::byte> bytes) {
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<const Model>(new Model(std::move(bytes)));
}

std::shared_ptr<const Model> Model::fromFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ModelError("cannot open " + path.string());
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    std::vector<std::byte> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw ModelError("cannot read " + path.string());
    }
    return fromBytes(std::move(bytes));
}

Model::Model(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {
    const auto header = read<format::Header>(bytes_, 0);
    if (std::memcmp(header.magic, format::magic, sizeof header.magic) != 0) throw ModelError("not a model file");
    if (header.version != format::version) throw ModelError("a model file of another version");
    // The length is bounded by the field, so a name that fills all 8 bytes without a NUL is not
    // read past.
    const auto language = languageOfCode(std::string_view(header.language, strnlen(header.language, 8)));
    if (!language) throw ModelError("a model of an unknown language");
    language_ = *language;

    // Sections may come in any order and unknown tags are skipped, so what was met is noted here
    // and checked at the end.
    bool alphabet = false, words = false, frequency = false, spelling = false;
    std::size_t offset = sizeof(format::Header);
    for (std::uint32_t i = 0; i < header.sectionCount; ++i) {
        const auto section = read<format::SectionHeader>(bytes_, offset);
        offset += sizeof section;
        // Must come before `end` is computed: a size that passes cannot make that sum wrap.
        need(bytes_, offset, section.size);
        const std::string_view tag(section.tag, 4);
        const std::size_t start = offset, end = offset + section.size;
        if (tag == format::alphabetTag) {
            const std::size_t letters = section.size / sizeof(char32_t);
            // Allows 61 letters at most, symbols 2 to 62, which fit the automaton's six bits.
            if (letters + format::firstLetterSymbol > format::maxSymbols) throw ModelError("too many letters");
            for (std::size_t k = 0; k < letters; ++k) {
                const auto c = read<char32_t>(bytes_, start + k * sizeof(char32_t));
                if (c >= std::size(symbols_)) throw ModelError("a letter outside Latin and Cyrillic");
                // The position in the section sets the symbol: the third letter, k = 2, gets 4.
                symbols_[c] = static_cast<std::uint8_t>(format::firstLetterSymbol + k);
            }
            alphabet = true;
        } else if (tag == format::wordTag) {
            const auto first = read<std::uint32_t>(bytes_, start);
            const auto count = read<std::uint32_t>(bytes_, start + 4);
            need(bytes_, start + 8, std::size_t{count} * 4);
            // Also refuses an empty automaton, as 0 >= 0.
            if (first >= count) throw ModelError("a word automaton that starts outside itself");
            words_ = WordAutomaton({array<std::uint32_t>(start + 8), count}, first);
            words = true;
        } else if (tag == format::frequencyTag) {
            frequencyCount_ = read<std::uint32_t>(bytes_, start);
            // Four arrays follow each other. For 10 words the values begin 40 bytes after the
            // hashes, the low hash bytes 20 after that and the flags 10 further.
            frequencyHigh_ = start + 8;
            frequencyValues_ = frequencyHigh_ + std::size_t{frequencyCount_} * 4;
            frequencyLow_ = frequencyValues_ + std::size_t{frequencyCount_} * 2;
            frequencyFlags_ = frequencyLow_ + frequencyCount_;
            // Each word takes 4 + 2 + 1 + 1 = 8 bytes over the four arrays.
            need(bytes_, frequencyHigh_, std::size_t{frequencyCount_} * 8);
            frequency = true;
        } else if (tag == format::spellingTag) {
            letters_ = LetterModel(std::span(bytes_).subspan(start, section.size));
            spelling = true;
        }
        // The next section starts at a multiple of 8: an end at 61 gives 64, and 64 stays. The
        // arrays read in place rely on this for their alignment.
        offset = (end + 7) & ~std::size_t{7};
    }
    // The writer pads the last section too: a file of another length was cut or added to.
    if (offset != bytes_.size()) throw ModelError("the model file is cut short");
    if (!alphabet || !words || !frequency || !spelling) throw ModelError("a model file without all its parts");
}

int Model::symbol(char32_t lowercase) const {
    // Zero in the table marks a character that is no letter, which is free to mean that because
    // letters start at symbol 2.
    if (lowercase < std::size(symbols_) && symbols_[lowercase] != 0) return symbols_[lowercase];
    return format::otherSymbol;
}

bool Model::isLetter(char32_t lowercase) const { return lowercase < std::size(symbols_) && symbols_[lowercase] != 0; }

bool Model::isKnown(std::u32string_view lowercase) const {
    // The -1 makes the automaton refuse the word at once, so a word with any character outside the
    // alphabet is unknown. An empty word is unknown too.
    return words_.contains(lowercase, [this](char32_t c) { return isLetter(c) ? symbols_[c] : -1; });
}

std::optional<WordCount> Model::count(std::u32string_view lowercase) const {
    if (!isKnown(lowercase)) return std::nullopt;
    const auto hash = format::wordHash(lowercase);
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    // The 8 bits just below the high 32, so 40 bits of the hash are compared in all.
    const auto low = static_cast<std::uint8_t>(hash >> 24);
    const auto* highs = array<std::uint32_t>(frequencyHigh_);
    const auto* lows = array<std::uint8_t>(frequencyLow_);
    // Different words may share the high 32 bits. The search lands on the first of them, and the
    // loop goes through the rest until the low byte fits.
    for (auto* p = std::lower_bound(highs, highs + frequencyCount_, high); p != highs + frequencyCount_ && *p == high;
         ++p) {
        const auto at = static_cast<std::size_t>(p - highs);
        if (lows[at] != low) continue;
        WordCount word;
        const auto value = array<std::int16_t>(frequencyValues_)[at];
        // A stored -6908 becomes -6.908, a share of about 0.001.
        if (value != format::noFrequency) word.logFrequency = value / unit;
        const auto flags = array<std::uint8_t>(frequencyFlags_)[at];
        word.seenAllCapitals = flags & format::seenAllCapitals;
        word.seenCapitalized = flags & format::seenCapitalized;
        word.inDictionary = flags & format::inDictionary;
        return word;
    }
    // A word the automaton has but the counts do not ends here.
    return std::nullopt;
}

double Model::spelling(std::u32string_view lowercase) const {
    LetterModel::Spelling spelling(letters_);
    double total = 0;
    for (char32_t c : lowercase) total += spelling.next(symbol(c));
    // The closing boundary scores the word as ending here, so three letters sum four terms;
    // without it a mere beginning of a word would score like a whole one.
    return total + spelling.next(format::boundarySymbol);
}

}  // namespace parlivox::language
