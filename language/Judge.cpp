#include "language/Judge.h"

#include "language/Letters.h"
#include "language/Shape.h"

#include <algorithm>

namespace parlivox::language {

namespace {

enum class Casing { lower, capitalized, allCapitals, mixed };

constexpr std::u32string_view leadingMarks = U"([{\"'`<«„“‘*-";
constexpr std::u32string_view trailingMarks = U")]}\"'`>»”’.,;:!?*…";

double markCost(char32_t c, bool leading) {
    if (!leading && (c == U'.' || c == U',')) return 1.0;
    if (std::u32string_view(leading ? U"(\"«-" : U"!?:;)\"»").find(c) != std::u32string_view::npos) return 2.5;
    return 4.0;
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
    bool clean = false;  // letters of its language, with hyphens between parts
    bool known = false;  // each part is a dictionary or counted form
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

    const auto lowered = lower(a.core);
    a.clean = a.letters > 0;
    a.known = true;
    double score = 0;
    std::size_t parts = 0;
    for (std::size_t start = 0; start <= lowered.size();) {
        auto end = lowered.find(U'-', start);
        if (end == std::u32string::npos) end = lowered.size();
        const std::u32string_view part(lowered.data() + start, end - start);
        ++parts;
        const bool letters =
            !part.empty() && std::all_of(part.begin(), part.end(), [&](char32_t c) { return model->isLetter(c); });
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
        if (parts == 1 && end == lowered.size() && count) {
            a.logFrequency = count->logFrequency;
            a.seenAllCapitals = count->seenAllCapitals;
            a.seenCapitalized = count->seenCapitalized;
        }
        start = end + 1;
    }
    a.known = a.known && a.clean;
    a.score = score - 3.0 * static_cast<double>(parts - 1) - marks - (a.casing == Casing::mixed ? 4.0 : 0.0);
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

std::optional<Judge::Scores> Judge::scores(const TypedWord& word) {
    const auto shown = analyse(word.shown);
    const auto other = analyse(word.other);
    if (!shown || !other) return std::nullopt;
    return Scores{shown->score, other->score};
}

Verdict Judge::judge(const TypedWord& word, std::span<const TypedWord> before) {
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
    const auto m = margin(*shown, *other);
    if (!m) return keep("not a word");
    if (shown->clean && shown->logFrequency && *shown->logFrequency >= tuning_.frequentLevel &&
        shown->casing != Casing::mixed) {
        return keep("frequent");
    }
    const double context = this->context(before, word.shown.language, word.other.language);
    const double evidence = *m + tuning_.contextBonus * context;
    verdict.margin = evidence;
    if (shown->casing == Casing::allCapitals && shown->letters <= 4) {
        if (!other->known || context <= 0 || shown->seenAllCapitals) return keep("abbreviation");
    }
    // A capital letter alone inside a sentence is an initial or a name ("C", "X"), not a
    // preposition; "I" is a word of its own.
    if (other->letters == 1 && other->casing == Casing::capitalized && !other->seenCapitalized && !before.empty() &&
        !endsSentence(before.back().shown.text)) {
        return keep("initial");
    }
    const double threshold = shown->letters <= 2 ? tuning_.shortThreshold : tuning_.threshold;
    if (evidence <= threshold) return keep("unlikely");
    verdict.convert = true;

    // Short words just before it, typed in the same layout and kept, were most likely meant in
    // the same language ("d ujhjlt" is "в городе").
    for (auto it = before.rbegin(); it != before.rend() && verdict.previousWords < 3; ++it) {
        if (it->converted || it->shown.language != word.shown.language) break;
        if (shapeOf(toUtf32(it->shown.text)) != Shape::prose) break;
        const auto s = analyse(it->shown);
        const auto o = analyse(it->other);
        if (!s || !o || !o->known) break;
        const auto pm = margin(*s, *o);
        if (!pm || *pm + tuning_.contextBonus <= tuning_.previousThreshold) break;
        ++verdict.previousWords;
    }
    return verdict;
}

}  // namespace parlivox::language
