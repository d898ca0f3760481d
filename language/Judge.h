// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language/Language.h"
#include "language/ModelSet.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace parlivox::language {

/// A text in the field and the language of the layout it is in.
struct Reading {
    std::string text;
    Language language = Language::english;
};

/// A word with both its readings: as the field shows it, and as the same keys type it in the
/// other layout.
struct TypedWord {
    Reading shown;
    Reading other;
    /// The automatic mode converted it: what it shows is what the mode chose.
    bool converted = false;
    /// Typed right after the user switched the layout: what it shows is what the user chose, unless
    /// the other reading is overwhelmingly likelier.
    bool layoutChosen = false;
};

struct Verdict {
    bool convert = false;
    /// How many of the words just before it, kept so far, are to be converted with it.
    std::size_t previousWords = 0;
    /// The evidence for the other reading over the typed one, in nats (for the log).
    double margin = 0;
    /// Why it is kept: "digit", "url", "frequent", "abbreviation", "unlikely"... ; empty when converted.
    std::string reason;
};

/// The weights of the judgement; the defaults are the tuned ones.
struct Tuning {
    double threshold = 6.0;          // margin a word needs to be converted
    double shortThreshold = 6.0;     // the same for words of one or two letters
    double contextBonus = 4.0;       // for the reading in the language of the words before
    double knownFloor = -15.5;       // log frequency of a dictionary form that was not counted
    double unknownPrior = -3.0;      // log share of words no dictionary has
    double frequentLevel = -9.0;     // a typed word at least this frequent is never converted
    double previousThreshold = 2.0;  // margin a short word before a converted one needs
    double unknownOtherCost = 4.0;   // against a reading no dictionary has
    double codeThreshold = 12.0;     // margin a text needs to become code ("/proc/self", "arg_max")
    double chosenThreshold = 20.0;   // the same for a word typed right after the user chose the layout
};

/// Decides whether a word just typed was meant in the other layout. Reads its models at the first
/// decision. One thread at a time.
class Judge {
public:
    explicit Judge(ModelSet& models, Tuning tuning = {});

    /// `word` as typed (never converted), `before` the words before it in the field, oldest first.
    Verdict judge(const TypedWord& word, std::span<const TypedWord> before);

private:
    struct Analysis;
    std::optional<Analysis> analyse(const Reading& reading);
    /// `after`: what the word after it says of the language (1: the other reading's); `pulled`:
    /// judged as a short word before a converted one.
    Verdict decide(const TypedWord& word, std::span<const TypedWord> before, double after, bool pulled);
    /// From -1 (the words before are in the shown reading's language) to 1 (in the other's).
    double context(std::span<const TypedWord> before, Language shownLanguage, Language otherLanguage);
    std::optional<double> margin(const Analysis& shown, const Analysis& other) const;
    static double casingCost(const Analysis& a, bool midSentence);

    ModelSet& models_;
    Tuning tuning_;
};

}  // namespace parlivox::language
