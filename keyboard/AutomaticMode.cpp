// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/AutomaticMode.h"

#include "keyboard/KeyBuffer.h"
#include "logging/Logger.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace parlivox {

namespace {

/// The word without the marks around it: what the never-convert list names.
std::string bare(const std::string& text) {
    const auto characters = text::characters(text);
    std::size_t b = 0, e = characters.size();
    const auto letter = [&](std::size_t i) { return u_isalpha(static_cast<UChar32>(characters[i].firstScalar())); };
    while (b < e && !letter(b)) ++b;
    while (e > b && !letter(e - 1)) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i) out += characters[i].utf8();
    return out;
}

std::string margin(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

AutomaticMode::AutomaticMode(Files files) : files_(std::move(files)), neverConvert_(files_.neverConvert) {}

language::Judge& AutomaticMode::judge() {
    if (!judge_) {
        models_ = std::make_unique<language::ModelSet>(files_.models);
        models_->onError = [](const std::string& error) { Logger::shared().log("Auto: " + error); };
        judge_ = std::make_unique<language::Judge>(*models_);
    }
    return *judge_;
}

void AutomaticMode::phraseCleared() {
    settled_ = 0;
    midWord_ = false;
}

void AutomaticMode::neverConvert(const std::string& typed) {
    std::size_t start = 0;
    while (start < typed.size()) {
        const auto end = std::min(typed.find(' ', start), typed.size());
        const auto word = bare(typed.substr(start, end - start));
        if (!word.empty()) {
            const bool saved = neverConvert_.add(word);
            Logger::shared().log("Auto: \"" + word + "\" will not be converted again" +
                                 (saved ? "" : " (until the program quits: the list cannot be written)"));
        }
        start = end + 1;
    }
}

std::vector<AutomaticMode::Chunk> AutomaticMode::chunks(const PhraseBuffer& phrase, LayoutMapping& layouts,
                                                        std::size_t from) {
    const auto& characters = phrase.characters();
    const auto cyrillicId = layouts.lastSourceID().count(CurrentLayout::russian)
                                ? layouts.lastSourceID().at(CurrentLayout::russian)
                                : std::string("ru");
    const auto cyrillic = language::cyrillicLanguageOfLayout(cyrillicId).value_or(language::Language::russian);
    // The judgement reads a few words before the last: start where they do.
    std::size_t i = characters.size(), words = 0;
    while (i > from && words <= wordsBefore) {
        while (i > from && KeyBuffer::isWhitespaceOrNewline(characters[i - 1].character)) --i;
        while (i > from && !KeyBuffer::isWhitespaceOrNewline(characters[i - 1].character)) --i;
        ++words;
    }
    std::vector<Chunk> out;
    while (i < characters.size()) {
        Chunk chunk;
        chunk.begin = i;
        std::vector<BufferedCharacter> word;
        while (i < characters.size() && !KeyBuffer::isWhitespaceOrNewline(characters[i].character)) {
            word.push_back(characters[i++]);
        }
        while (i < characters.size() && KeyBuffer::isWhitespaceOrNewline(characters[i].character)) ++i;
        chunk.end = i;
        if (word.empty()) continue;
        const auto layout = word.front().layout;
        for (const auto& c : word) chunk.usable = chunk.usable && c.layout == layout;
        chunk.usable = chunk.usable && layout != CurrentLayout::unknown;
        if (chunk.usable) {
            const bool english = layout == CurrentLayout::english;
            std::string shown;
            for (const auto& c : word) shown += c.character.utf8();
            chunk.word.shown = {shown, english ? language::Language::english : cyrillic};
            chunk.word.other = {
                layouts.retype(word, english ? ConversionDirection::toRussian : ConversionDirection::toEnglish),
                english ? cyrillic : language::Language::english};
        }
        out.push_back(std::move(chunk));
    }
    return out;
}

std::optional<AutomaticMode::Request> AutomaticMode::wordFinished(const PhraseBuffer& phrase, LayoutMapping& layouts,
                                                                  bool bySpace) {
    const auto& characters = phrase.characters();
    const auto n = characters.size();
    // Only the first space after a word finishes it; another key, a word with no space after it.
    const std::size_t word = bySpace ? 2 : 1;
    if (n < word || KeyBuffer::isWhitespaceOrNewline(characters[n - word].character) ||
        (bySpace && !KeyBuffer::isWhitespaceOrNewline(characters[n - 1].character))) {
        return std::nullopt;
    }
    const bool layoutChosen = std::exchange(layoutChosen_, false);
    settled_ = std::min(settled_, n);
    auto words = chunks(phrase, layouts, settled_);
    if (words.empty()) return std::nullopt;
    auto& last = words.back();
    if (std::exchange(midWord_, false) && last.begin == 0) {
        Logger::shared().log("Auto: keeping the word (its beginning was not seen)");
        return std::nullopt;
    }
    if (!last.usable) {
        Logger::shared().log("Auto: keeping the word (typed in more than one layout)");
        return std::nullopt;
    }
    last.word.layoutChosen = layoutChosen && words.size() == 1 && settled_ == 0;
    const auto& shown = last.word.shown.text;
    if (neverConvert_.contains(bare(shown)) || neverConvert_.contains(bare(last.word.other.text))) {
        Logger::shared().log("Auto: keeping \"" + shown + "\" (on the never-convert list)");
        return std::nullopt;
    }
    std::vector<language::TypedWord> before;
    for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (!words[k].usable) {
            before.clear();  // nothing before a word typed in two layouts says much
            continue;
        }
        before.push_back(words[k].word);
    }
    const auto verdict = judge().judge(last.word, before);
    if (!verdict.convert) {
        Logger::shared().log("Auto: keeping \"" + shown + "\" (" + verdict.reason + ")");
        return std::nullopt;
    }
    const auto& first = words[words.size() - 1 - verdict.previousWords];
    Request request;
    request.characters = n - first.begin;
    for (std::size_t k = words.size() - 1 - verdict.previousWords; k < words.size(); ++k) {
        if (!request.typed.empty()) request.typed += ' ';
        request.typed += words[k].word.shown.text;
    }
    Logger::shared().log("Auto: \"" + request.typed + "\" is likelier in the other layout (" + margin(verdict.margin) +
                         ")");
    return request;
}

}  // namespace parlivox
