// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/GapBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlivox::sim {

/// A text field's contents, caret and selection. Positions and lengths count user-perceived
/// characters, which are always what splitting the whole text would give; an edit costs what it
/// changes, not the length of the text.
class SimTextField {
public:
    std::string text() const;
    /// Number of characters.
    std::size_t length() const { return lengths_.size(); }
    /// Sets the text (ill-formed UTF-8 repaired); the caret goes to the end and nothing is selected.
    void setText(std::string_view text);

    std::size_t caret() const { return caret_; }
    /// Moves the caret (clamped to the text) and drops the selection.
    void setCaret(std::size_t position);
    std::size_t selectionLocation() const { return selectionStart_; }
    std::size_t selectionLength() const { return selectionLength_; }
    /// Selects `length` characters from `location` (clamped); the caret goes to the selection's end.
    void select(std::size_t location, std::size_t length);
    std::string selectedText() const;

    /// Replaces the selection (or inserts at the caret) with `text`. The caret goes after the
    /// inserted text, or after the character that absorbed its end.
    void insert(std::string_view text);
    /// Removes the selection, or else the character before the caret.
    void deleteBackward();

private:
    /// Replaces `count` characters at `location` with valid UTF-8 and re-splits around the edit.
    /// Returns where the caret goes.
    std::size_t replace(std::size_t location, std::size_t count, std::string_view text);
    /// Byte offset of a character position, counted from the last edit.
    std::size_t byteOffset(std::size_t position) const;

    GapBuffer<char> bytes_;
    GapBuffer<std::uint32_t> lengths_;  // byte length of each character
    // A character position and its byte offset, near where the edits happen.
    std::size_t anchor_ = 0;
    std::size_t anchorByte_ = 0;
    std::size_t caret_ = 0;
    std::size_t selectionStart_ = 0;
    std::size_t selectionLength_ = 0;
};

}  // namespace parlivox::sim
