// parlivox-langmodel: makes the automatic mode's model of one language from Debian's data.
//   parlivox-langmodel --language CODE --out FILE [--hunspell DIR/NAME]... [--counts FILE.lm]...
//                      [--text FILE]... [--borrow FILE]...
// --hunspell names a dictionary by its two files without their endings (/usr/share/hunspell/ru_RU),
// --counts an onboard word-count model, --text a plain-text corpus (dasher's training texts),
// --borrow a plain-text corpus of a related language whose words count where the dictionary has them.
#include "language/Language.h"
#include "language/Letters.h"
#include "language/ModelFormat.h"
#include "tools/langmodel/Affixes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace parlivox;
using namespace parlivox::language;
using parlivox::langmodel::expandDictionary;
namespace fmt = parlivox::language::format;

constexpr int order = 5;
double pruneBelow = 2;

std::u32string alphabetOf(Language language) {
    switch (language) {
        case Language::english:
            return U"abcdefghijklmnopqrstuvwxyz'";
        case Language::russian:
            return U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
        case Language::ukrainian:
            return U"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя'";
        case Language::belarusian:
            return U"абвгдеёжзійклмнопрстуўфхцчшыьэюя'";
    }
    return U"";
}

/// A word of letters of the alphabet, with hyphens between them; what the counts keep.
bool isWordOf(const std::u32string& lowercase, const std::u32string& alphabet) {
    if (lowercase.empty() || lowercase.front() == U'-' || lowercase.back() == U'-') return false;
    return std::all_of(lowercase.begin(), lowercase.end(),
                       [&](char32_t c) { return c == U'-' || alphabet.find(c) != std::u32string::npos; });
}

bool allCapitals(const std::u32string& word) {
    return word.size() > 1 && std::all_of(word.begin(), word.end(), [](char32_t c) { return !isLower(c); }) &&
           std::any_of(word.begin(), word.end(), [](char32_t c) { return isUpper(c); });
}

/// Set by the language given: the lookup form of its words.
bool russianForms = false;
std::u32string folded(const std::u32string& word) { return lookupForm(word, russianForms); }

struct Counted {
    double count = 0, allCapitals = 0, capitalized = 0;
};

/// Running words of one source, by their lower-case form.
struct Counts {
    std::unordered_map<std::u32string, Counted> words;
    double total = 0;
    void add(const std::u32string& word, double n) {
        auto& c = words[folded(word)];
        c.count += n;
        if (allCapitals(word)) {
            c.allCapitals += n;
        } else if (isUpper(word.front())) {
            c.capitalized += n;
        }
        total += n;
    }
};

/// The unigrams of an onboard model: "COUNT WORD" lines between \1-grams: and the next section.
Counts readOnboard(const std::string& path, const std::u32string& alphabet) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Counts counts;
    bool unigrams = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("\\")) {
            unigrams = line == "\\1-grams:";
            continue;
        }
        if (!unigrams) continue;
        std::istringstream fields(line);
        double n = 0;
        std::string word;
        if (!(fields >> n >> word)) continue;
        const auto w = toUtf32(word);
        if (isWordOf(folded(w), alphabet)) counts.add(w, n);
    }
    return counts;
}

/// The words of a plain text: runs of letters, with an apostrophe inside a word kept where the
/// alphabet has one; hyphenated words count as their parts.
Counts readText(const std::string& path, const std::u32string& alphabet) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream all;
    all << in.rdbuf();
    const auto text = toUtf32(all.str());
    Counts counts;
    std::u32string word;
    const bool apostrophes = alphabet.find(U'\'') != std::u32string::npos;
    const auto flush = [&] {
        while (!word.empty() && word.back() == U'\'') word.pop_back();
        if (!word.empty() && isWordOf(folded(word), alphabet)) counts.add(word, 1);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i] == U'\u2019' ? U'\'' : text[i];
        if (isLetter(c)) {
            word += c;
        } else if (c == U'\'' && apostrophes && !word.empty() && i + 1 < text.size() && isLetter(text[i + 1])) {
            word += c;
        } else {
            // A letter before a full stop is an abbreviation ("т.е.", "e.g."), not a word.
            if (word.size() == 1 && c == U'.') word.clear();
            flush();
        }
    }
    flush();
    return counts;
}

class Writer {
public:
    explicit Writer(Language language) {
        fmt::Header header{};
        std::memcpy(header.magic, fmt::magic, sizeof header.magic);
        header.version = fmt::version;
        const auto c = code(language);
        std::memcpy(header.language, c.data(), c.size());
        append(&header, sizeof header);
    }
    void section(std::string_view tag, const std::string& bytes) {
        fmt::SectionHeader h{};
        std::memcpy(h.tag, tag.data(), 4);
        h.size = bytes.size();
        append(&h, sizeof h);
        out_ += bytes;
        while (out_.size() % 8) out_ += '\0';
        ++sections_;
    }
    std::string finish() {
        auto* header = reinterpret_cast<fmt::Header*>(out_.data());
        header->sectionCount = sections_;
        return out_;
    }

private:
    void append(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string out_;
    std::uint32_t sections_ = 0;
};

template <typename T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
void putAll(std::string& out, const std::vector<T>& values) {
    out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::uint64_t capacityFor(std::size_t entries) {
    std::uint64_t capacity = 16;
    while (capacity * 6 < entries * 10) capacity *= 2;
    return capacity;
}

std::int16_t milli(double logValue) {
    return static_cast<std::int16_t>(std::clamp(std::lround(logValue * 1000.0), -32000L, 32000L));
}

std::string lexiconSection(const std::vector<std::u32string>& forms) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(forms.size());
    for (const auto& f : forms) hashes.push_back(fmt::wordHash(f) >> 24);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    std::string out;
    put(out, static_cast<std::uint32_t>(hashes.size()));
    put(out, std::uint32_t{0});
    for (auto h : hashes) put(out, static_cast<std::uint32_t>(h >> 8));
    for (auto h : hashes) put(out, static_cast<std::uint8_t>(h));
    return out;
}

struct WordEntry {
    std::int16_t logFrequency = fmt::noFrequency;
    std::uint8_t flags = 0;
};

std::string frequencySection(const std::unordered_map<std::u32string, WordEntry>& words) {
    const auto capacity = capacityFor(words.size());
    std::vector<std::uint64_t> keys(capacity, 0);
    std::vector<std::int16_t> values(capacity, fmt::noFrequency);
    std::vector<std::uint8_t> flags(capacity, 0);
    for (const auto& [word, entry] : words) {
        const auto key = fmt::wordHash(word);
        auto slot = fmt::slotOf(key, capacity);
        while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (capacity - 1);
        keys[slot] = key;
        values[slot] = entry.logFrequency;
        flags[slot] = entry.flags;
    }
    std::string out;
    put(out, capacity);
    putAll(out, keys);
    putAll(out, values);
    putAll(out, flags);
    return out;
}

/// A letter model of `order`, Witten-Bell interpolated, written as back-off n-grams.
std::string spellingSection(const std::vector<std::u32string>& words, const std::u32string& alphabet) {
    const int symbolCount = fmt::firstLetterSymbol + static_cast<int>(alphabet.size());
    std::vector<std::unordered_map<std::uint64_t, double>> grams(order + 1);
    std::vector<int> symbols;
    for (const auto& w : words) {
        symbols.assign(order - 1, fmt::boundarySymbol);
        for (char32_t c : w) {
            const auto at = alphabet.find(c);
            symbols.push_back(at == std::u32string::npos ? fmt::otherSymbol
                                                         : fmt::firstLetterSymbol + static_cast<int>(at));
        }
        symbols.push_back(fmt::boundarySymbol);
        for (std::size_t i = order - 1; i < symbols.size(); ++i) {
            for (int k = 1; k <= order; ++k) grams[k][fmt::ngramKey(&symbols[i + 1 - k], k)] += 1.0;
        }
    }
    // The context of each n-gram: its total and how many different symbols follow it.
    std::vector<std::unordered_map<std::uint64_t, std::pair<double, double>>> contexts(order + 1);
    const auto contextKey = [](std::uint64_t key, int k) {  // the first k-1 symbols
        std::uint64_t symbolsPart = key & ((std::uint64_t{1} << 60) - 1);
        symbolsPart &= (std::uint64_t{1} << (6 * (k - 1))) - 1;
        return (static_cast<std::uint64_t>(k - 1) << 60) | symbolsPart;
    };
    const auto lowerKey = [](std::uint64_t key, int k) {  // the last k-1 symbols
        std::uint64_t symbolsPart = (key & ((std::uint64_t{1} << 60) - 1)) >> 6;
        return (static_cast<std::uint64_t>(k - 1) << 60) | symbolsPart;
    };
    for (int k = 2; k <= order; ++k) {
        for (const auto& [key, n] : grams[k]) {
            auto& c = contexts[k - 1][contextKey(key, k)];
            c.first += n;
            c.second += 1;
        }
    }
    std::vector<std::unordered_map<std::uint64_t, double>> logP(order + 1);
    double total = 0;
    for (const auto& [key, n] : grams[1]) total += n;
    for (int s = 0; s < symbolCount; ++s) {
        const auto key = fmt::ngramKey(&s, 1);
        const auto it = grams[1].find(key);
        logP[1][key] = std::log(((it == grams[1].end() ? 0.0 : it->second) + 1.0) / (total + symbolCount));
    }
    for (int k = 2; k <= order; ++k) {
        for (const auto& [key, n] : grams[k]) {
            const auto& [count, types] = contexts[k - 1].at(contextKey(key, k));
            const double lowerP = std::exp(logP[k - 1].at(lowerKey(key, k)));
            logP[k][key] = std::log((n + types * lowerP) / (count + types));
        }
    }
    // Long n-grams seen once say little and take most of the room: they are left to their shorter
    // ones (their contexts keep their weights).
    for (int k = 3; k <= order; ++k) {
        std::erase_if(logP[k], [&](const auto& entry) { return grams[k].at(entry.first) < pruneBelow; });
    }
    std::size_t entries = 0;
    for (int k = 1; k <= order; ++k) entries += logP[k].size();
    const auto capacity = capacityFor(entries);
    std::vector<std::uint64_t> keys(capacity, 0);
    std::vector<std::int16_t> values(capacity, 0), backoffs(capacity, 0);
    for (int k = 1; k <= order; ++k) {
        for (const auto& [key, lp] : logP[k]) {
            auto slot = fmt::slotOf(key, capacity);
            while (keys[slot] != 0) slot = (slot + 1) & (capacity - 1);
            keys[slot] = key;
            values[slot] = milli(lp);
            if (const auto c = contexts[k].find(key); c != contexts[k].end()) {
                backoffs[slot] = milli(std::log(c->second.second / (c->second.first + c->second.second)));
            }
        }
    }
    std::string out;
    put(out, static_cast<std::uint32_t>(order));
    put(out, std::uint32_t{0});
    put(out, capacity);
    putAll(out, keys);
    putAll(out, values);
    putAll(out, backoffs);
    return out;
}

int run(int argc, char** argv) {
    std::optional<Language> language;
    std::string out;
    std::vector<std::string> dictionaries, countFiles, textFiles, borrowed;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--language") {
            language = languageOfCode(value);
        } else if (option == "--out") {
            out = value;
        } else if (option == "--hunspell") {
            dictionaries.push_back(value);
        } else if (option == "--counts") {
            countFiles.push_back(value);
        } else if (option == "--prune") {
            pruneBelow = std::stod(value);
        } else if (option == "--borrow") {
            borrowed.push_back(value);
        } else if (option == "--text") {
            textFiles.push_back(value);
        } else {
            throw std::runtime_error("unknown option " + option);
        }
    }
    if (!language || out.empty() || argc % 2 == 0) {
        std::cerr << "usage: parlivox-langmodel --language en|ru|uk|be --out FILE [--hunspell DIR/NAME]... "
                     "[--counts FILE.lm]... [--text FILE]...\n";
        return 2;
    }
    const auto alphabet = alphabetOf(*language);
    russianForms = *language == Language::russian;

    // Every form of the dictionary, in lower case; those in capitals are remembered as such.
    std::vector<std::u32string> forms;
    std::unordered_map<std::u32string, WordEntry> words;
    for (const auto& d : dictionaries) {
        for (auto& form : expandDictionary(d + ".aff", d + ".dic")) {
            auto l = folded(form);
            if (!isWordOf(l, alphabet)) continue;
            if (allCapitals(form)) words[l].flags |= fmt::seenAllCapitals;
            forms.push_back(std::move(l));
        }
    }
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());

    // Word frequencies: the mean of each source's shares.
    std::vector<Counts> sources;
    for (const auto& f : countFiles) sources.push_back(readOnboard(f, alphabet));
    for (const auto& f : textFiles) sources.push_back(readText(f, alphabet));
    // A language without counts of its own borrows a related one's for the forms its dictionary
    // shares with it (я, не, на, мы): a guess at which of its words are common.
    for (const auto& f : borrowed) {
        auto counts = readText(f, alphabet);
        std::erase_if(counts.words,
                      [&](const auto& w) { return !std::binary_search(forms.begin(), forms.end(), w.first); });
        sources.push_back(std::move(counts));
    }
    std::unordered_map<std::u32string, Counted> shares;
    for (const auto& source : sources) {
        for (const auto& [w, c] : source.words) {
            auto& s = shares[w];
            s.count += c.count / source.total / static_cast<double>(sources.size());
            s.allCapitals += c.allCapitals / c.count;
            s.capitalized += c.capitalized / c.count;
        }
    }
    for (const auto& [w, s] : shares) {
        auto& entry = words[w];
        entry.logFrequency = milli(std::log(s.count));
        int seenIn = 0;
        for (const auto& source : sources) seenIn += source.words.count(w) ? 1 : 0;
        if (s.allCapitals / seenIn > 0.5) entry.flags |= fmt::seenAllCapitals;
        if (s.capitalized / seenIn > 0.5) entry.flags |= fmt::seenCapitalized;
    }
    for (auto& [w, entry] : words) {
        if (std::binary_search(forms.begin(), forms.end(), w)) entry.flags |= fmt::inDictionary;
    }

    // The letter model learns every form once, and the counted words too.
    std::vector<std::u32string> training = forms;
    for (const auto& [w, s] : shares) {
        if (!std::binary_search(forms.begin(), forms.end(), w) && w.find(U'-') == std::u32string::npos) {
            training.push_back(w);
        }
    }

    Writer writer(*language);
    std::string alphabetBytes;
    for (char32_t c : alphabet) put(alphabetBytes, c);
    writer.section(fmt::alphabetTag, alphabetBytes);
    writer.section(fmt::lexiconTag, lexiconSection(forms));
    writer.section(fmt::frequencyTag, frequencySection(words));
    writer.section(fmt::spellingTag, spellingSection(training, alphabet));
    const auto bytes = writer.finish();
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + out);
    std::cout << "parlivox-langmodel: " << code(*language) << ": " << forms.size() << " forms, " << words.size()
              << " counted words, " << bytes.size() / 1024 << " KiB\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "parlivox-langmodel: " << error.what() << "\n";
        return 1;
    }
}
