// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "tools/langmodel/AutomatonBuilder.h"
#include "tools/langmodel/LetterModelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace parlivox;
using namespace parlivox::language;
using parlivox::langmodel::AutomatonBuilder;
using parlivox::langmodel::forEachForm;
namespace fmt = parlivox::language::format;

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

std::int16_t milli(double logValue) {
    return static_cast<std::int16_t>(std::clamp(std::lround(logValue * 1000.0), -32000L, 32000L));
}

/// A word of the alphabet in the letter model's symbols: a letter by its place, a hyphen "other".
class Speller {
public:
    explicit Speller(const std::u32string& alphabet) : alphabet_(alphabet) {}
    std::string operator()(const std::u32string& word) const {
        std::string symbols;
        symbols.reserve(word.size());
        for (char32_t c : word) {
            const auto at = alphabet_.find(c);
            symbols += static_cast<char>(at == std::u32string::npos ? fmt::otherSymbol
                                                                    : fmt::firstLetterSymbol + static_cast<int>(at));
        }
        return symbols;
    }

private:
    std::u32string alphabet_;
};

bool hasOther(const std::string& symbols) {
    return symbols.find(static_cast<char>(fmt::otherSymbol)) != std::string::npos;
}

struct WordEntry {
    std::int16_t logFrequency = fmt::noFrequency;
    std::uint8_t flags = 0;
};

/// The words of letters alone, sorted: a hyphenated word is looked up by its parts.
std::string wordSection(const std::vector<std::string>& words) {
    AutomatonBuilder builder;
    for (const auto& w : words) {
        if (!hasOther(w)) builder.add(w);
    }
    const auto automaton = builder.finish();
    std::string out;
    put(out, automaton.start);
    put(out, static_cast<std::uint32_t>(automaton.transitions.size()));
    putAll(out, automaton.transitions);
    return out;
}

std::string frequencySection(const std::unordered_map<std::u32string, WordEntry>& words) {
    std::vector<std::pair<std::uint64_t, WordEntry>> entries;
    for (const auto& [word, entry] : words) {
        if (word.find(U'-') == std::u32string::npos) entries.emplace_back(fmt::wordHash(word) >> 24, entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    put(out, static_cast<std::uint32_t>(entries.size()));
    put(out, std::uint32_t{0});
    for (const auto& e : entries) put(out, static_cast<std::uint32_t>(e.first >> 8));
    for (const auto& e : entries) put(out, e.second.logFrequency);
    for (const auto& e : entries) put(out, static_cast<std::uint8_t>(e.first));
    for (const auto& e : entries) put(out, e.second.flags);
    return out;
}

void sortOnce(std::vector<std::string>& words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

int run(int argc, char** argv) {
    std::optional<Language> language;
    std::string out;
    std::vector<std::string> dictionaries, countFiles, textFiles, borrowed;
    langmodel::LetterModelOptions letterModel;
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
            letterModel.pruneBelow = std::stod(value);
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
                     "[--counts FILE.lm]... [--text FILE]... [--borrow FILE]...\n";
        return 2;
    }
    const auto alphabet = alphabetOf(*language);
    russianForms = *language == Language::russian;
    const Speller spell(alphabet);

    // Every form of the dictionary, in lower case, spelt in symbols; those in capitals are
    // remembered as such.
    std::vector<std::string> forms;
    std::unordered_map<std::u32string, WordEntry> words;
    for (const auto& d : dictionaries) {
        forEachForm(d + ".aff", d + ".dic", [&](const std::u32string& form) {
            const auto l = folded(form);
            if (!isWordOf(l, alphabet)) return;
            if (allCapitals(form)) words[l].flags |= fmt::seenAllCapitals;
            forms.push_back(spell(l));
        });
    }
    sortOnce(forms);
    const std::size_t formCount = forms.size();
    const auto inDictionary = [&](const std::u32string& w) {
        return std::binary_search(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(formCount), spell(w));
    };

    // Word frequencies: the mean of each source's shares.
    std::vector<Counts> sources;
    for (const auto& f : countFiles) sources.push_back(readOnboard(f, alphabet));
    for (const auto& f : textFiles) sources.push_back(readText(f, alphabet));
    // A language without counts of its own borrows a related one's for the forms its dictionary
    // shares with it (я, не, на, мы): a guess at which of its words are common.
    for (const auto& f : borrowed) {
        auto counts = readText(f, alphabet);
        std::erase_if(counts.words, [&](const auto& w) { return !inDictionary(w.first); });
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
        if (inDictionary(w)) entry.flags |= fmt::inDictionary;
    }

    // The letter model learns every form once, and the counted words too; the words of letters
    // alone are the words known.
    std::vector<std::string>& known = forms;
    for (const auto& [w, s] : shares) {
        if (!inDictionary(w) && w.find(U'-') == std::u32string::npos) known.push_back(spell(w));
    }
    sortOnce(known);
    letterModel.symbolCount = fmt::firstLetterSymbol + static_cast<int>(alphabet.size());

    Writer writer(*language);
    std::string alphabetBytes;
    for (char32_t c : alphabet) put(alphabetBytes, c);
    writer.section(fmt::alphabetTag, alphabetBytes);
    writer.section(fmt::wordTag, wordSection(known));
    writer.section(fmt::frequencyTag, frequencySection(words));
    writer.section(fmt::spellingTag, langmodel::letterModelSection(known, letterModel));
    const auto bytes = writer.finish();
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + out);
    std::cout << "parlivox-langmodel: " << code(*language) << ": " << formCount << " forms, " << words.size()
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
