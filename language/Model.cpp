#include "language/Model.h"

#include "language/ModelFormat.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace parlivox::language {

namespace {

constexpr double unit = 1000.0;  // the file's log values are in thousandths of a nat

template <typename T>
T read(const std::vector<std::byte>& bytes, std::size_t offset) {
    if (offset + sizeof(T) > bytes.size()) throw ModelError("the model file is cut short");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void need(const std::vector<std::byte>& bytes, std::size_t offset, std::size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) throw ModelError("the model file is cut short");
}

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

std::shared_ptr<const Model> Model::fromBytes(std::vector<std::byte> bytes) {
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
    const auto language = languageOfCode(std::string_view(header.language, strnlen(header.language, 8)));
    if (!language) throw ModelError("a model of an unknown language");
    language_ = *language;

    bool alphabet = false, lexicon = false, frequency = false, spelling = false;
    std::size_t offset = sizeof(format::Header);
    for (std::uint32_t i = 0; i < header.sectionCount; ++i) {
        const auto section = read<format::SectionHeader>(bytes_, offset);
        offset += sizeof section;
        need(bytes_, offset, section.size);
        const std::string_view tag(section.tag, 4);
        const std::size_t start = offset, end = offset + section.size;
        if (tag == format::alphabetTag) {
            const std::size_t letters = section.size / sizeof(char32_t);
            if (letters + format::firstLetterSymbol > format::maxSymbols) throw ModelError("too many letters");
            for (std::size_t k = 0; k < letters; ++k) {
                const auto c = read<char32_t>(bytes_, start + k * sizeof(char32_t));
                if (c >= std::size(symbols_)) throw ModelError("a letter outside Latin and Cyrillic");
                symbols_[c] = static_cast<std::uint8_t>(format::firstLetterSymbol + k);
            }
            alphabet = true;
        } else if (tag == format::lexiconTag) {
            lexiconCount_ = read<std::uint32_t>(bytes_, start);
            lexiconHigh_ = start + 8;
            lexiconLow_ = lexiconHigh_ + std::size_t{lexiconCount_} * 4;
            need(bytes_, lexiconHigh_, std::size_t{lexiconCount_} * 5);
            lexicon = true;
        } else if (tag == format::frequencyTag) {
            frequencyCapacity_ = read<std::uint64_t>(bytes_, start);
            if (!isPowerOfTwo(frequencyCapacity_)) throw ModelError("a word table of a bad size");
            frequencyKeys_ = start + 8;
            frequencyValues_ = frequencyKeys_ + frequencyCapacity_ * 8;
            frequencyFlags_ = frequencyValues_ + frequencyCapacity_ * 2;
            need(bytes_, frequencyKeys_, frequencyCapacity_ * 11);
            frequency = true;
        } else if (tag == format::spellingTag) {
            order_ = static_cast<int>(read<std::uint32_t>(bytes_, start));
            spellingCapacity_ = read<std::uint64_t>(bytes_, start + 8);
            if (order_ < 1 || order_ > format::maxOrder) throw ModelError("a letter model of a bad order");
            if (!isPowerOfTwo(spellingCapacity_)) throw ModelError("a letter model of a bad size");
            spellingKeys_ = start + 16;
            spellingLogP_ = spellingKeys_ + spellingCapacity_ * 8;
            spellingBackoff_ = spellingLogP_ + spellingCapacity_ * 2;
            need(bytes_, spellingKeys_, spellingCapacity_ * 12);
            spelling = true;
        }
        offset = (end + 7) & ~std::size_t{7};
    }
    if (!alphabet || !lexicon || !frequency || !spelling) throw ModelError("a model file without all its parts");
}

int Model::symbol(char32_t lowercase) const {
    if (lowercase < std::size(symbols_) && symbols_[lowercase] != 0) return symbols_[lowercase];
    return format::otherSymbol;
}

bool Model::isLetter(char32_t lowercase) const { return lowercase < std::size(symbols_) && symbols_[lowercase] != 0; }

bool Model::isKnown(std::u32string_view lowercase) const {
    const auto hash = format::wordHash(lowercase);
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    const auto low = static_cast<std::uint8_t>(hash >> 24);
    const auto* highs = array<std::uint32_t>(lexiconHigh_);
    const auto* lows = array<std::uint8_t>(lexiconLow_);
    for (auto* p = std::lower_bound(highs, highs + lexiconCount_, high); p != highs + lexiconCount_ && *p == high;
         ++p) {
        if (lows[p - highs] == low) return true;
    }
    return count(lowercase).has_value();
}

std::optional<WordCount> Model::count(std::u32string_view lowercase) const {
    const auto key = format::wordHash(lowercase);
    const auto* keys = array<std::uint64_t>(frequencyKeys_);
    for (auto slot = format::slotOf(key, frequencyCapacity_);; slot = (slot + 1) & (frequencyCapacity_ - 1)) {
        if (keys[slot] == 0) return std::nullopt;
        if (keys[slot] != key) continue;
        WordCount word;
        const auto value = array<std::int16_t>(frequencyValues_)[slot];
        if (value != format::noFrequency) word.logFrequency = value / unit;
        const auto flags = array<std::uint8_t>(frequencyFlags_)[slot];
        word.seenAllCapitals = flags & format::seenAllCapitals;
        word.seenCapitalized = flags & format::seenCapitalized;
        word.inDictionary = flags & format::inDictionary;
        return word;
    }
}

double Model::letterLogProbability(const int* history, int historyLength, int symbol) const {
    // Back off from the longest history the model has seen, as an ARPA model does.
    const auto* keys = array<std::uint64_t>(spellingKeys_);
    const auto find = [&](const int* symbols, int order) -> std::int64_t {
        const auto key = format::ngramKey(symbols, order);
        for (auto slot = format::slotOf(key, spellingCapacity_);; slot = (slot + 1) & (spellingCapacity_ - 1)) {
            if (keys[slot] == 0) return -1;
            if (keys[slot] == key) return static_cast<std::int64_t>(slot);
        }
    };
    int gram[format::maxOrder];
    double backoff = 0;
    for (int h = historyLength; h >= 0; --h) {
        std::copy(history + historyLength - h, history + historyLength, gram);
        gram[h] = symbol;
        if (const auto slot = find(gram, h + 1); slot >= 0) {
            return backoff + array<std::int16_t>(spellingLogP_)[slot] / unit;
        }
        if (h > 0) {
            if (const auto context = find(gram, h); context >= 0) {
                backoff += array<std::int16_t>(spellingBackoff_)[context] / unit;
            }
        }
    }
    return backoff - 12.0;  // a symbol the model never saw
}

double Model::spelling(std::u32string_view lowercase) const {
    const int pad = order_ - 1;
    int history[format::maxOrder] = {};  // the boundary before the word
    double total = 0;
    const auto next = [&](int symbol) {
        total += letterLogProbability(history, pad, symbol);
        if (pad > 0) {
            std::copy(history + 1, history + pad, history);
            history[pad - 1] = symbol;
        }
    };
    for (char32_t c : lowercase) next(symbol(c));
    next(format::boundarySymbol);
    return total;
}

}  // namespace parlivox::language
