// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Judge.h"

#include "language/Letters.h"
#include "language/Shape.h"

#include <algorithm>

namespace parlivox::language {

namespace {

enum class Casing { lower, capitalized, allCapitals, mixed };

constexpr std::u32string_view leadingMarks = U"([{\"'`<«„“‘*-";
constexpr std::u32string_view trailingMarks = U")]}\"'`>»”’.,;:!?*…";

/// What a mark before or after a word costs, in nats: prose has full stops and commas after its
/// words, brackets and quotes around some, the rest seldom.
double markCost(char32_t c, bool leading) {
    if (!leading && (c == U'.' || c == U',')) return 1.0;
    if (std::u32string_view(leading ? U"(\"«„“-" : U"!?:;)\"»”…").find(c) != std::u32string_view::npos) return 2.5;
    if (c == U'\'') return 3.0;
    return 5.5;
}

bool isLatin(Language language) { return language == Language::english; }

bool mixesScripts(std::u32string_view text) {
    bool latin = false, cyrillic = false;
    for (char32_t c : text) {
        latin = latin || (c < 0x250 && isLetter(c));
        cyrillic = cyrillic || (c >= 0x400 && c < 0x530);
    }
    return latin && cyrillic;
}

bool endsSentence(std::string_view text) {
    const auto u = toUtf32(text);
    for (auto it = u.rbegin(); it != u.rend(); ++it) {
        if (*it == U'.' || *it == U'!' || *it == U'?' || *it == U'…') return true;
        if (std::u32string_view(U")]}\"'»”’").find(*it) == std::u32string_view::npos) return false;
    }
    return false;
}

}  // namespace

struct Judge::Analysis {
    std::u32string core;
    std::size_t letters = 0;
    Casing casing = Casing::lower;
    bool clean = false;     // letters of its language, with hyphens between parts
    bool known = false;     // each part is a dictionary or counted form
    bool codeLike = false;  // words joined by marks other than a hyphen
    std::size_t longestSegment = 0;
    std::optional<double> logFrequency;
    bool seenAllCapitals = false;
    bool seenCapitalized = false;
    double score = 0;
};

Judge::Judge(ModelSet& models, Tuning tuning) : models_(models), tuning_(tuning) {}

std::optional<Judge::Analysis> Judge::analyse(const Reading& reading) {
    const Model* model = models_.model(reading.language);
    if (!model) return std::nullopt;
    const auto text = toUtf32(reading.text);
    Analysis a;
    std::size_t b = 0, e = text.size();
    double marks = 0;
    while (b < e && leadingMarks.find(text[b]) != std::u32string_view::npos) marks += markCost(text[b++], true);
    while (e > b && trailingMarks.find(text[e - 1]) != std::u32string_view::npos) marks += markCost(text[--e], false);
    a.core = text.substr(b, e - b);
    if (a.core.empty()) {
        a.score = -20 - marks;
        return a;
    }
    std::size_t uppers = 0;
    for (char32_t c : a.core) {
        if (!isLetter(c)) continue;
        ++a.letters;
        uppers += isUpper(c) ? 1 : 0;
    }
    if (uppers == 0) {
        a.casing = Casing::lower;
    } else if (uppers == a.letters && a.letters > 1) {
        a.casing = Casing::allCapitals;
    } else if (uppers == 1 && isUpper(a.core.front())) {
        a.casing = Casing::capitalized;
    } else {
        a.casing = Casing::mixed;
    }

    // Runs of letters between separators: one word, a compound ("well-known"), or code made of
    // words ("/proc/self", "LIRC_GET_MIN_TIMEOUT").
    const auto lowered = lookupForm(a.core, reading.language == Language::russian);
    a.clean = a.letters > 0;
    a.known = true;
    double score = 0;
    std::size_t segments = 0;
    const auto inWord = [&](char32_t c) { return model->isLetter(c) || isLetter(c); };
    for (std::size_t i = 0; i < lowered.size();) {
        if (!inWord(lowered[i])) {
            const auto end = std::find_if(lowered.begin() + static_cast<std::ptrdiff_t>(i), lowered.end(), inWord);
            const std::u32string_view separator(lowered.data() + i,
                                                static_cast<std::size_t>(end - lowered.begin()) - i);
            score -= separator == U"-" ? 3.0 : 5.0 * static_cast<double>(separator.size());
            if (separator != U"-") a.codeLike = true;
            if (i == 0) a.codeLike = true;
            i = static_cast<std::size_t>(end - lowered.begin());
            continue;
        }
        const auto end = std::find_if_not(lowered.begin() + static_cast<std::ptrdiff_t>(i), lowered.end(), inWord);
        const std::u32string_view part(lowered.data() + i, static_cast<std::size_t>(end - lowered.begin()) - i);
        const bool whole = i == 0 && end == lowered.end();
        i = static_cast<std::size_t>(end - lowered.begin());
        ++segments;
        a.longestSegment = std::max(a.longestSegment, part.size());
        const bool letters = std::all_of(part.begin(), part.end(), [&](char32_t c) { return model->isLetter(c); });
        if (!letters) a.clean = false;
        std::optional<WordCount> count = letters ? model->count(part) : std::nullopt;
        if (count && count->logFrequency) {
            score += *count->logFrequency;
        } else if (letters && model->isKnown(part)) {
            score += tuning_.knownFloor;
        } else {
            score += tuning_.unknownPrior + model->spelling(part);
            a.known = false;
        }
        if (whole && count) {
            a.logFrequency = count->logFrequency;
            a.seenAllCapitals = count->seenAllCapitals;
            a.seenCapitalized = count->seenCapitalized;
        }
    }
    a.known = a.known && a.clean;
    a.score = score - marks - (a.casing == Casing::mixed ? 4.0 : 0.0);
    return a;
}

double Judge::context(std::span<const TypedWord> before, Language shownLanguage, Language otherLanguage) {
    // The words before vote for the language each most likely is in, the nearest the most.
    constexpr double weights[] = {1.0, 0.6, 0.4, 0.3};
    double vote = 0, total = 0;
    std::size_t looked = 0;
    for (auto it = before.rbegin(); it != before.rend() && looked < std::size(weights); ++it) {
        const auto shown = analyse(it->shown);
        const auto other = analyse(it->other);
        if (!shown || !other) return 0;
        if (shown->letters == 0) continue;  // numbers and marks say nothing of the language
        const double w = weights[looked++];
        total += w;
        Language language;
        if (shown->clean && shown->score > other->score - 3.0 && shown->score > -30) {
            language = it->shown.language;
        } else if (other->clean && other->score > shown->score + 3.0 && other->score > -30) {
            language = it->other.language;
        } else {
            continue;
        }
        if (language == otherLanguage) vote += w;
        if (language == shownLanguage) vote -= w;
    }
    return total > 0 ? vote / total : 0;
}

std::optional<double> Judge::margin(const Analysis& shown, const Analysis& other) const {
    if (!other.clean) return std::nullopt;
    return other.score - shown.score;
}

double Judge::casingCost(const Analysis& a, bool midSentence) {
    // Inside a sentence a capital starts names, and words a dictionary does not know; seldom a
    // common word.
    if (!midSentence || a.casing != Casing::capitalized) return 0;
    if (!a.known) return 1.2;
    return a.seenCapitalized ? 0.0 : 5.5;
}

Verdict Judge::judge(const TypedWord& word, std::span<const TypedWord> before) {
    auto verdict = decide(word, before, 0, false);
    if (!verdict.convert) return verdict;
    // Short words just before it, typed in the same layout and kept, were most likely meant in
    // the same language ("d ujhjlt" is "в городе"): judged again knowing the word after them.
    while (verdict.previousWords < std::min<std::size_t>(3, before.size())) {
        const auto& p = before[before.size() - 1 - verdict.previousWords];
        if (p.converted || p.layoutChosen || p.shown.language != word.shown.language) break;
        if (!decide(p, before.first(before.size() - 1 - verdict.previousWords), 1.0, true).convert) break;
        ++verdict.previousWords;
    }
    return verdict;
}

Verdict Judge::decide(const TypedWord& word, std::span<const TypedWord> before, double after, bool pulled) {
    Verdict verdict;
    const auto keep = [&](const char* reason) {
        verdict.reason = reason;
        return verdict;
    };
    const auto typed = toUtf32(word.shown.text);
    if (std::none_of(typed.begin(), typed.end(), [](char32_t c) { return isLetter(c); })) return keep("no letters");
    if (mixesScripts(typed)) return keep("mixed scripts");
    switch (shapeOf(typed)) {
        case Shape::number:
            return keep("digit");
        case Shape::url:
            return keep("url");
        case Shape::email:
            return keep("e-mail");
        case Shape::path:
            if (isLatin(word.shown.language)) return keep("path");
            break;
        case Shape::option:
            if (isLatin(word.shown.language)) return keep("option");
            break;
        case Shape::identifier:
            if (isLatin(word.shown.language)) return keep("identifier");
            break;
        case Shape::prose:
            break;
    }
    const auto shown = analyse(word.shown);
    const auto other = analyse(word.other);
    if (!shown || !other) return keep("no model");
    const bool midSentence = !before.empty() && !endsSentence(before.back().shown.text);
    auto m = margin(*shown, *other);
    if (!m) return keep("the other reading is no word");
    *m += casingCost(*shown, midSentence) - casingCost(*other, midSentence);
    // A short text no dictionary has is no evidence of anything ("т." is "n/").
    if (!other->known && other->letters <= 2) return keep("the other reading is no word");
    if (!other->known) *m -= tuning_.unknownOtherCost;
    // Code is typed in the Latin layout: only there is a reading made of words and marks one.
    if (other->codeLike && (!isLatin(word.other.language) || other->letters < 4 || *m <= tuning_.codeThreshold)) {
        return keep("the other reading is no word");
    }
    if (shown->clean && shown->logFrequency && *shown->logFrequency >= tuning_.frequentLevel &&
        shown->casing != Casing::mixed) {
        return keep("a frequent word");
    }
    const double context = this->context(before, word.shown.language, word.other.language) + after;
    const double evidence = *m + tuning_.contextBonus * context;
    verdict.margin = evidence;
    if (shown->casing == Casing::allCapitals && shown->longestSegment <= 4) {
        if (!other->known || context <= 0 || shown->seenAllCapitals) return keep("abbreviation");
    }
    // A capital letter alone inside a sentence is an initial or a name ("C", "X"), not a
    // preposition; "I" is a word of its own.
    if (!pulled && other->letters == 1 && other->casing == Casing::capitalized && !other->seenCapitalized &&
        !before.empty() && !endsSentence(before.back().shown.text)) {
        return keep("initial");
    }
    // The user chose the layout for this word: only overwhelming evidence overrules them, and
    // never on a word of one or two letters.
    if (word.layoutChosen && shown->letters <= 2) return keep("layout chosen");
    const double threshold = word.layoutChosen      ? tuning_.chosenThreshold
                             : pulled              ? tuning_.previousThreshold
                             : shown->letters <= 2 ? tuning_.shortThreshold
                                                   : tuning_.threshold;
    if (evidence <= threshold) return keep(word.layoutChosen ? "layout chosen" : "likelier as typed");
    verdict.convert = true;
    return verdict;
}

}  // namespace parlivox::language
