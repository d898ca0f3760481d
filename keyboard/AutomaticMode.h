// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/NeverConvertList.h"
#include "keyboard/PhraseBuffer.h"
#include "language/Judge.h"
#include "language/ModelSet.h"
#include "layout/LayoutMapping.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {

/// The automatic mode's side of the engine: when the user finishes a word with a space, it asks
/// the judgement whether the word was meant in the other layout and says what to convert. It
/// erases and types nothing itself. The models are read at the first word it judges. Main thread only.
class AutomaticMode {
public:
    struct Files {
        /// The folder of the language models.
        std::filesystem::path models;
        /// The user's never-convert list; none: a list in memory only.
        std::filesystem::path neverConvert;
    };

    explicit AutomaticMode(Files files = {});

    /// What to convert: the last `characters` of the phrase (the word, the space after it, and
    /// the short words before it that go with it) and the word as typed.
    struct Request {
        std::size_t characters = 0;
        std::string typed;
    };
    /// The word at the end of the phrase was just finished by a space (`bySpace`, the space at the
    /// phrase's end), or is being finished by a key the field has not had yet (Enter, Tab).
    std::optional<Request> wordFinished(const PhraseBuffer& phrase, LayoutMapping& layouts, bool bySpace = true);

    /// The phrase began again: the words before are forgotten.
    void phraseCleared();
    /// The phrase was forgotten while the user may be in the middle of a word: the word it begins
    /// with now may be the end of one, not to be judged.
    void phraseLostMidWord() {
        phraseCleared();
        midWord_ = true;
    }
    /// The user switched the layout: the next word is typed as they chose.
    void userSwitchedLayout() { layoutChosen_ = true; }
    /// The last `characters` of a phrase of `phraseLength` were converted: they stand.
    void converted(std::size_t phraseLength) { settled_ = phraseLength; }
    /// The user undid the conversion of `typed` with a double Shift: never again.
    void neverConvert(const std::string& typed);

    NeverConvertList& neverConvertList() { return neverConvert_; }

private:
    /// How many words before the one finished the judgement is shown.
    static constexpr std::size_t wordsBefore = 5;

    struct Chunk {
        std::size_t begin = 0, end = 0;  // in the phrase, the word and the whitespace after it
        language::TypedWord word;
        bool usable = true;  // one layout, letters or marks
    };
    std::vector<Chunk> chunks(const PhraseBuffer& phrase, LayoutMapping& layouts, std::size_t from);
    language::Judge& judge();

    Files files_;
    NeverConvertList neverConvert_;
    std::unique_ptr<language::ModelSet> models_;
    std::unique_ptr<language::Judge> judge_;
    bool layoutChosen_ = false;
    bool midWord_ = false;
    /// The phrase up to here was converted or judged before a conversion: it stands.
    std::size_t settled_ = 0;
};

}  // namespace parlivox
