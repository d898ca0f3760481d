// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5FieldText.h"

#include "backends/fcitx5/FcitxLogStream.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>

namespace parlivox::fcitx5 {

namespace {

std::optional<Fcitx5FieldText::State> stateOf(const fcitx::InputContext& ic) {
    if (!ic.capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText) || !ic.surroundingText().isValid())
        return std::nullopt;
    const auto& surrounding = ic.surroundingText();
    return Fcitx5FieldText::State{surrounding.text(), surrounding.cursor(), surrounding.anchor()};
}

}  // namespace

namespace {

/// The bytes of `text` from code point `from` (at most its length) to code point `to`.
std::string codePoints(const std::string& text, std::size_t from, std::size_t to) {
    const auto length = fcitx::utf8::length(text);
    from = std::min(from, length);
    to = std::clamp(to, from, length);
    const auto start = fcitx::utf8::ncharByteLength(text.begin(), from);
    return text.substr(start, fcitx::utf8::ncharByteLength(text.begin() + start, to - from));
}

}  // namespace

std::string Fcitx5FieldText::State::beforeCursor() const { return codePoints(text, 0, cursor); }

std::string Fcitx5FieldText::State::selectedText() const {
    return codePoints(text, selectionStart(), std::max(cursor, anchor));
}

unsigned int Fcitx5FieldText::State::selectionStart() const { return std::min(cursor, anchor); }

bool Fcitx5FieldText::sameBeforeCursor(std::string_view reported, std::string_view expected) {
    if (reported == expected) return true;
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        return text;
    };
    return reported.size() < expected.size() && trimmed(reported) == trimmed(expected);
}

bool Fcitx5FieldText::focusIn(const fcitx::InputContext& ic, bool returned) {
    terminal_ = ic.capabilityFlags().test(fcitx::CapabilityFlag::Terminal);
    unreportedKeys_ = 0;
    keyAfterReport_ = false;
    const auto left = std::exchange(left_, std::nullopt);
    // A context that comes back keeps what it reported since it went, if anything.
    if (returned) return left && last_ && *left == *last_;
    last_ = stateOf(ic);
    follows_ = false;
    awaitingEdits_ = false;
    editShown_.reset();
    caretBehind_ = false;
    return false;
}

void Fcitx5FieldText::focusOut() {
    // What the input context holds now is this field's; the next field tells its own.
    left_ = std::exchange(last_, std::nullopt);
    follows_ = false;
    awaitingEdits_ = false;
    editShown_.reset();
    caretBehind_ = false;
}

std::optional<Fcitx5FieldText::Report> Fcitx5FieldText::reported(const fcitx::InputContext& ic) {
    auto state = stateOf(ic);
    if (!state) return std::nullopt;
    FCITX_LOGC(parlivoxLog, Debug) << "Field: reports " << fcitx::utf8::length(state->text) << " character(s), cursor "
                                   << state->cursor << ", anchor " << state->anchor;
    terminal_ = ic.capabilityFlags().test(fcitx::CapabilityFlag::Terminal);
    keyAfterReport_ = false;
    const auto previous = std::exchange(last_, std::move(state));
    if (!previous || *previous == *last_) return Report::nothingNew;
    follows_ = true;
    // Firefox reports a key's text first and its caret after it: the caret catching up with
    // text the report before changed is that key's, not a click.
    const bool caretCatchingUp = std::exchange(caretBehind_, false) && last_->text == previous->text &&
                                 last_->cursor > previous->cursor && last_->cursor == last_->anchor;
    caretBehind_ = last_->text != previous->text && last_->cursor == previous->cursor;
    if (caretCatchingUp) return Report::typed;
    // The edits' own report is theirs, also when keys typed since come after it.
    if (editShown_ && last_->beforeCursor() == *editShown_) {
        editShown_.reset();
        awaitingEdits_ = false;
        return Report::edited;
    }
    // Without the white space at its end it is the report of the edits but their last
    // (LibreOffice's at its paragraph's end), or one halfway through them (Qt's before the
    // last commit): what comes next tells.
    if (editShown_ && sameBeforeCursor(last_->beforeCursor(), *editShown_)) return Report::edited;
    // Past the edits: a report that does not show them is a key's, and they are behind it.
    if (!awaitingEdits_) editShown_.reset();
    const bool typed = unreportedKeys_ > 0;
    if (typed) --unreportedKeys_;
    if (awaitingEdits_) {
        if (!editedText_) awaitingEdits_ = false;
        return Report::edited;
    }
    return typed ? Report::typed : Report::changedByItself;
}

void Fcitx5FieldText::typed() {
    ++unreportedKeys_;
    keyAfterReport_ = true;
    awaitingEdits_ = false;
}

void Fcitx5FieldText::edited(const std::optional<std::string>& textBeforeCursor) {
    awaitingEdits_ = true;
    editedText_ = textBeforeCursor;
    editShown_ = textBeforeCursor;
}

std::optional<std::string> Fcitx5FieldText::textBeforeCursor() const {
    // The addon's own last edit is newer than any report that does not show it yet.
    if (awaitingEdits_ && editedText_) return editedText_;
    if (!last_ || keyAfterReport_ || awaitingEdits_) return std::nullopt;
    return last_->beforeCursor();
}

std::optional<Fcitx5FieldText::State> Fcitx5FieldText::selection() const {
    if (!last_ || !follows_ || terminal_ || keyAfterReport_ || awaitingEdits_ || last_->cursor == last_->anchor)
        return std::nullopt;
    return last_;
}

}  // namespace parlivox::fcitx5
