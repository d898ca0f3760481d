// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::soak {

/// The model's own text field: its text, caret and selection, counted in user-perceived
/// characters. Plain and slow on purpose (every edit splits the whole text again), so that it
/// shares nothing with the simulated field it is compared with.
class FieldModel {
public:
    const std::string& text() const { return text_; }
    std::size_t length() const { return lengths_.size(); }
    /// At the selection's end.
    std::size_t caret() const { return selectionLocation_ + selectionLength_; }
    std::size_t selectionLocation() const { return selectionLocation_; }
    std::size_t selectionLength() const { return selectionLength_; }
    std::string selectedText() const;
    /// The `count` characters just before the caret (fewer at the start of the text).
    std::string beforeCaret(std::size_t count) const;

    /// New contents; the caret at the end, nothing selected.
    void setText(std::string_view text);
    /// Moves the caret (kept within the text) and drops the selection.
    void setCaret(std::size_t position);
    /// Selects within the text; the caret goes to the selection's end.
    void select(std::size_t location, std::size_t length);
    /// Typing or pasting: the text replaces the selection, or goes in at the caret, and the
    /// caret follows it.
    void insert(std::string_view text);
    /// Backspace: the selection goes, or else the character before the caret.
    void deleteBackward();

private:
    std::size_t offset(std::size_t position) const;
    /// Replaces bytes [from, to) and puts the caret at the first boundary at or after the end of
    /// what went in.
    void replaceBytes(std::size_t from, std::size_t to, std::string_view with);

    std::string text_;
    std::vector<std::size_t> lengths_;
    std::size_t selectionLocation_ = 0;
    std::size_t selectionLength_ = 0;
};

}  // namespace parlivox::soak
