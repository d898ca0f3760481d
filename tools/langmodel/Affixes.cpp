// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/Affixes.h"

#include "language/Letters.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace parlivox::langmodel {

using language::lower;
using language::toUtf32;

namespace {

/// One element of a condition: a character, a set of them, or any character.
struct ConditionPart {
    std::u32string set;
    bool negated = false;
    bool any = false;
    // The comparison with `negated` flips the answer for a set written with "^".
    bool matches(char32_t c) const {
        if (any) return true;
        return (set.find(c) != std::u32string::npos) != negated;
    }
};

// Each part stands for exactly one character of the word, so the number of parts is the length of
// text tested: "[^ab]c" gives two.
std::vector<ConditionPart> parseCondition(const std::u32string& text) {
    std::vector<ConditionPart> parts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ConditionPart part;
        if (text[i] == U'.') {
            part.any = true;
        } else if (text[i] == U'[') {
            // The set's loop stops on the closing bracket, which the outer loop's increment then
            // steps over. An unclosed set runs to the end of the text.
            ++i;
            if (i < text.size() && text[i] == U'^') {
                part.negated = true;
                ++i;
            }
            while (i < text.size() && text[i] != U']') part.set += text[i++];
        } else {
            part.set = text.substr(i, 1);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

struct Rule {
    std::u32string strip, add;
    std::vector<ConditionPart> condition;
};

struct AffixClass {
    bool prefix = false;
    bool crossProduct = false;
    std::vector<Rule> rules;
};

// The condition is anchored at the end where the affix goes: the word's first characters for a
// prefix, its last for a suffix. An empty condition holds for every word.
bool conditionHolds(const Rule& rule, const std::u32string& word, bool prefix) {
    const auto& c = rule.condition;
    // Must come before the subtraction below, which would wrap around for a word shorter than the
    // condition.
    if (c.size() > word.size()) return false;
    const std::size_t start = prefix ? 0 : word.size() - c.size();
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (!c[i].matches(word[start + i])) return false;
    }
    return true;
}

// Gives nothing when the condition fails or the text to strip is not there. A suffix rule that
// strips "y" and adds "ies" turns "city" into "cities".
std::optional<std::u32string> apply(const Rule& rule, const std::u32string& word, bool prefix) {
    if (!conditionHolds(rule, word, prefix)) return std::nullopt;
    if (prefix) {
        if (word.compare(0, rule.strip.size(), rule.strip) != 0) return std::nullopt;
        return rule.add + word.substr(rule.strip.size());
    }
    if (word.size() < rule.strip.size() ||
        word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip) != 0) {
        return std::nullopt;
    }
    return word.substr(0, word.size() - rule.strip.size()) + rule.add;
}

}  // namespace

// Reads all affix classes first, then goes through the entries one at a time, passing on the bare
// word, its suffixed forms, its prefixed forms and those with both. "lock" with cross-product
// classes for "ed" and "un" gives lock, locked, unlock, unlocked. A form that can be made in two
// ways is passed on twice.
void forEachForm(const std::filesystem::path& aff, const std::filesystem::path& dic,
                 const std::function<void(const std::u32string&)>& form) {
    std::ifstream affixes(aff);
    if (!affixes) throw std::runtime_error("cannot read " + aff.string());
    std::map<char32_t, AffixClass> classes;
    std::u32string excludedFlags;
    for (std::string line; std::getline(affixes, line);) {
        std::istringstream fields(line);
        std::string kind, flag, third, fourth, fifth;
        fields >> kind >> flag >> third >> fourth;
        if (kind == "ONLYINCOMPOUND" || kind == "NEEDAFFIX" || kind == "FORBIDDENWORD") {
            excludedFlags += toUtf32(flag);
            continue;
        }
        // Flags are looked up below one code point at a time, which any other flag notation would
        // break.
        if (kind == "FLAG") throw std::runtime_error(aff.string() + ": only one-character flags are read");
        if (kind != "SFX" && kind != "PFX") continue;
        const auto f = toUtf32(flag);
        if (f.size() != 1) continue;
        auto& c = classes[f[0]];
        // A header has four fields and a rule at least five, so failing to read a fifth tells them
        // apart.
        if (!(fields >> fifth)) {  // the class's header: flag, cross product, rule count
            c.prefix = kind == "PFX";
            c.crossProduct = third == "Y";
            continue;
        }
        Rule rule;
        rule.strip = third == "0" ? U"" : toUtf32(third);
        // Flags after the slash are dropped, so a rule's result gets no further affixes from them.
        const auto add = fourth.substr(0, fourth.find('/'));
        rule.add = add == "0" ? U"" : toUtf32(add);
        if (fifth != ".") rule.condition = parseCondition(toUtf32(fifth));
        c.rules.push_back(std::move(rule));
    }

    std::ifstream entries(dic);
    if (!entries) throw std::runtime_error("cannot read " + dic.string());
    std::string line;
    std::getline(entries, line);  // the entry count
    while (std::getline(entries, line)) {
        std::string entry;
        // Takes the text up to the first white space and leaves out any further fields on the
        // line.
        std::istringstream(line) >> entry;
        if (entry.empty()) continue;
        // A slash that is part of the word is escaped.
        std::size_t slash = 0;
        while ((slash = entry.find('/', slash)) != std::string::npos && slash > 0 && entry[slash - 1] == '\\') ++slash;
        auto word = toUtf32(entry.substr(0, slash));
        const auto flags = slash == std::string::npos ? std::u32string() : toUtf32(entry.substr(slash + 1));
        std::erase(word, U'\\');
        if (word.empty() || flags.find_first_of(excludedFlags) != std::u32string::npos) continue;
        form(word);
        // Holds only forms from cross-product suffix classes. The suffix loop has to finish before
        // the prefix loop, which combines its own rules with these.
        std::vector<std::u32string> suffixed;
        for (char32_t f : flags) {
            const auto it = classes.find(f);
            if (it == classes.end() || it->second.prefix) continue;
            for (const auto& rule : it->second.rules) {
                if (auto suffixedForm = apply(rule, word, false)) {
                    form(*suffixedForm);
                    if (it->second.crossProduct) suffixed.push_back(std::move(*suffixedForm));
                }
            }
        }
        for (char32_t f : flags) {
            const auto it = classes.find(f);
            if (it == classes.end() || !it->second.prefix) continue;
            for (const auto& rule : it->second.rules) {
                if (auto prefixed = apply(rule, word, true)) form(*prefixed);
                // Both classes must allow the cross product; otherwise the prefix goes on the bare
                // word alone.
                if (!it->second.crossProduct) continue;
                for (const auto& s : suffixed) {
                    if (auto prefixed = apply(rule, s, true)) form(*prefixed);
                }
            }
        }
    }
}

std::vector<std::u32string> expandDictionary(const std::filesystem::path& aff, const std::filesystem::path& dic) {
    std::vector<std::u32string> forms;
    forEachForm(aff, dic, [&](const std::u32string& f) { forms.push_back(f); });
    return forms;
}

}  // namespace parlivox::langmodel
