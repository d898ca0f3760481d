// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/IntentModel.h"

#include "backends/sim/SimPasteboard.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTranslation.h"
#include "text/Character.h"

#include <algorithm>
#include <optional>

namespace parlivox::soak {

namespace {

namespace keys = platform::KeyCodes;

bool isWhitespace(const std::string& character) { return text::isWhitespaceOrNewline(text::Character(character)); }

/// The layout a character shows by itself, if any.
std::optional<CurrentLayout> scriptOf(const text::Character& character) {
    const char32_t first = character.firstScalar();
    if (first >= 0x0400 && first <= 0x04FF) return CurrentLayout::russian;
    const bool latinLetter = (first >= U'a' && first <= U'z') || (first >= U'A' && first <= U'Z');
    if (latinLetter && character.scalarCount() == 1) return CurrentLayout::english;
    return std::nullopt;
}

platform::Pasteboard::Contents plainText(const std::string& text) {
    return {{platform::Pasteboard::plainTextType, text}};
}

}  // namespace

IntentModel::IntentModel(const SessionSetup& setup, const LayoutFacts& facts)
    : facts_(facts), apps_{App{"Editor", {}, true, false, false}}, layout_(setup.layouts.at(0)) {}

platform::Pasteboard::Contents IntentModel::image() {
    sim::SimPasteboard pasteboard;
    pasteboard.putImage();
    return pasteboard.contents();
}

void IntentModel::apply(const Step& step) {
    std::visit([this](const auto& s) { (*this)(s); }, step);
}

std::string IntentModel::word() const {
    std::string out;
    for (const auto& typed : word_) out += typed.character;
    return out;
}

void IntentModel::type(const std::string& character) {
    front().field.insert(character);
    if (!isWhitespace(character) && !word_.empty() && isWhitespace(word_.back().character)) word_.clear();
    word_.push_back({character, LayoutFacts::classOf(layout_)});
}

void IntentModel::backspace() {
    front().field.deleteBackward();
    if (!word_.empty()) word_.pop_back();
}

void IntentModel::operator()(const steps::Type& step) {
    for (const auto& character : text::characters(step.text)) type(character.utf8());
}

void IntentModel::operator()(const steps::Key& step) {
    App& app = front();
    if (step.command || step.control) {
        boundary();
        if (!step.command) return;
        if (step.code == keys::c && !app.ignoresCopy && app.field.selectionLength() > 0) {
            pasteboard_ = plainText(app.field.selectedText());
        } else if (step.code == keys::v && !app.ignoresPaste) {
            const auto text = pasteboard_.find(platform::Pasteboard::plainTextType);
            if (text != pasteboard_.end()) app.field.insert(text->second);
        }
        return;
    }
    switch (step.code) {
        case keys::deleteKey:
            backspace();
            return;
        // The simulated field takes no control character: these only end the word.
        case keys::returnKey:
        case keys::tab:
        case keys::escape:
            boundary();
            return;
        default:
            break;
    }
    // A character key types what its layout gives with those modifiers, if anything.
    const std::uint32_t modifiers = (step.shift ? platform::ModifierState::shift : 0) |
                                    (step.caps ? platform::ModifierState::capsLock : 0) |
                                    (step.option ? platform::ModifierState::option : 0);
    if (const auto typed = facts_.typedBy(layout_, step.code, modifiers)) type(*typed);
}

void IntentModel::operator()(const steps::DoubleShiftTypingOn& step) {
    const std::string before = layout_;
    doubleShift();
    if (!step.text.empty() || step.deletes > 0) count("typed on during a conversion");
    for (const auto& character : text::characters(step.text)) {
        const auto typed = facts_.retyped(character.utf8(), before, layout_);
        if (!typed) throw ModelError("no key types \"" + character.utf8() + "\" in " + before);
        if (!typed->empty()) type(*typed);
    }
    for (std::size_t i = 0; i < step.deletes; ++i) backspace();
}

void IntentModel::operator()(const steps::Select& step) {
    boundary();
    front().field.select(step.location, step.length);
}

void IntentModel::operator()(const steps::Caret& step) {
    boundary();
    front().field.setCaret(step.position);
}

void IntentModel::operator()(const steps::App& step) {
    auto found = std::find_if(apps_.begin(), apps_.end(), [&](const App& app) { return app.name == step.name; });
    if (found == apps_.end()) found = apps_.insert(apps_.end(), App{step.name, {}, true, false, false});
    const auto index = static_cast<std::size_t>(found - apps_.begin());
    if (index != frontmost_) boundary();
    frontmost_ = index;
    found->accessible = !step.inaccessible;
}

void IntentModel::operator()(const steps::Text& step) {
    boundary();
    front().field.setText(step.text);
}

void IntentModel::operator()(const steps::SwitchLayout& step) {
    if (step.id != layout_) boundary();
    layout_ = step.id;
}

void IntentModel::operator()(const steps::Pasteboard& step) {
    switch (step.kind) {
        case steps::Pasteboard::Kind::text:
            pasteboard_ = plainText(step.text);
            break;
        case steps::Pasteboard::Kind::image:
            pasteboard_ = image();
            break;
        case steps::Pasteboard::Kind::none:
            pasteboard_.clear();
            break;
    }
}

void IntentModel::operator()(const steps::Ignore& step) {
    front().ignoresCopy = step.what == "copy";
    front().ignoresPaste = step.what == "paste";
}

void IntentModel::doubleShift() {
    App& app = front();
    FieldModel& field = app.field;
    const auto saved = pasteboard_;
    const std::string selected = field.selectedText();

    if (app.accessible && !selected.empty()) {
        const auto converted = convert(guessLayouts(selected));
        if (!converted.changed) {
            count("selection unchanged");
            return;
        }
        pasteOver("selection", converted, saved);
        return;
    }

    if (!word_.empty()) {
        const std::string typed = word();
        if (field.selectionLength() > 0 || field.beforeCaret(word_.size()) != typed)
            throw ModelError("the word \"" + typed + "\" is not what stands before the caret");
        const auto converted = convert(word_);
        if (!converted.changed) {
            count("word unchanged");
            return;
        }
        count("word converted");
        for (std::size_t i = 0; i < word_.size(); ++i) field.deleteBackward();
        field.insert(converted.text);
        word_.clear();
        for (const auto& character : text::characters(converted.text))
            word_.push_back({character.utf8(), converted.target});
        switchTo(converted.target);
        return;
    }

    if (app.accessible) {
        // Its field says nothing is selected: no copy, which would take nothing the user selected.
        count("nothing selected");
        return;
    }
    // The user's pasteboard stays theirs while the copy is awaited, and comes back as it was after
    // an answer that converts to nothing new.
    const std::string copied = app.ignoresCopy ? std::string() : selected;
    if (copied.empty()) {
        count("nothing copied");
        return;
    }
    const auto converted = convert(guessLayouts(copied));
    if (!converted.changed) {
        count("copy unchanged");
        pasteboard_ = saved;
        return;
    }
    pasteOver("copy", converted, saved);
}

void IntentModel::pasteOver(const std::string& source, const Conversion& converted,
                            const platform::Pasteboard::Contents& saved) {
    App& app = front();
    count(source + (app.ignoresPaste ? " converted, paste ignored" : " converted"));
    // A paste the application never takes is no conversion: the layout stays, and so does the pasteboard.
    if (app.ignoresPaste) {
        pasteboard_ = saved;
        return;
    }
    restorePasteboard(saved, converted.text);
    app.field.insert(converted.text);
    switchTo(converted.target);
    boundary();
}

void IntentModel::restorePasteboard(const platform::Pasteboard::Contents& saved, const std::string& leftIfEmpty) {
    pasteboard_ = saved.empty() ? plainText(leftIfEmpty) : saved;
}

void IntentModel::switchTo(CurrentLayout target) {
    layout_ = facts_.idOf(target);
    if (soundOn_) ++sounds_;
}

std::vector<IntentModel::Typed> IntentModel::guessLayouts(const std::string& text) const {
    const auto characters = text::characters(text);
    std::vector<std::optional<CurrentLayout>> own;
    for (const auto& character : characters) own.push_back(scriptOf(character));
    // Before the first letter, the first letter's layout; with no letter at all, the current one.
    const auto first = std::find_if(own.begin(), own.end(), [](const auto& layout) { return layout.has_value(); });
    CurrentLayout running = first != own.end() ? **first : LayoutFacts::classOf(layout_);
    std::vector<Typed> guessed;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (own[i]) running = *own[i];
        guessed.push_back({characters[i].utf8(), running});
    }
    return guessed;
}

IntentModel::Conversion IntentModel::convert(const std::vector<Typed>& characters) const {
    std::string original, converted;
    std::size_t russian = 0;
    for (const auto& typed : characters) {
        const bool fromRussian = typed.layout == CurrentLayout::russian;
        russian += fromRussian ? 1 : 0;
        const auto& map = fromRussian ? facts_.maps().toEnglish : facts_.maps().toRussian;
        const auto found = map.find(text::Character(typed.character));
        original += typed.character;
        converted += found != map.end() ? found->second.utf8() : typed.character;
    }
    const bool mostlyRussian = characters.size() - russian < russian;
    return {converted, mostlyRussian ? CurrentLayout::english : CurrentLayout::russian,
            !text::canonicallyEqual(original, converted)};
}

}  // namespace parlivox::soak
