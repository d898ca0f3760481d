// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimTextField.h"

#include "text/Character.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace parlivox::sim {

namespace {

struct Alignment {
    std::size_t before;    // new characters before the common boundary
    std::size_t oldIndex;  // the old character that starts there
};

/// The first old character start that the new split also has as a boundary.
std::optional<Alignment> firstCommonBoundary(const std::vector<std::size_t>& lengths,
                                             const std::vector<std::size_t>& oldStarts) {
    std::size_t boundary = 0, k = 0;
    for (std::size_t o = 0; o < oldStarts.size(); ++o) {
        while (boundary < oldStarts[o] && k < lengths.size()) boundary += lengths[k++];
        if (boundary == oldStarts[o]) return Alignment{k, o};
    }
    return std::nullopt;
}

}  // namespace

std::string SimTextField::text() const {
    std::string out;
    out.reserve(bytes_.size());
    bytes_.copy(0, bytes_.size(), out);
    return out;
}

void SimTextField::setText(std::string_view value) {
    const std::string valid = text::repairUtf8(value);
    bytes_.assign(valid);
    lengths_.assign(text::characterLengths(valid));
    anchor_ = lengths_.size();
    anchorByte_ = bytes_.size();
    setCaret(anchor_);
}

void SimTextField::setCaret(std::size_t position) {
    caret_ = std::min(position, length());
    selectionStart_ = caret_;
    selectionLength_ = 0;
}

void SimTextField::select(std::size_t location, std::size_t length) {
    selectionStart_ = std::min(location, this->length());
    selectionLength_ = std::min(length, this->length() - selectionStart_);
    caret_ = selectionStart_ + selectionLength_;
}

std::string SimTextField::selectedText() const {
    const std::size_t from = byteOffset(selectionStart_);
    std::size_t to = from;
    for (std::size_t i = selectionStart_; i < selectionStart_ + selectionLength_; ++i) to += lengths_[i];
    std::string out;
    bytes_.copy(from, to, out);
    return out;
}

void SimTextField::insert(std::string_view value) {
    setCaret(replace(selectionStart_, selectionLength_, text::repairUtf8(value)));
}

void SimTextField::deleteBackward() {
    if (selectionLength_ > 0) {
        insert("");
    } else if (caret_ > 0) {
        setCaret(replace(caret_ - 1, 1, ""));
    }
}

std::size_t SimTextField::byteOffset(std::size_t position) const {
    std::size_t offset = anchorByte_;
    for (std::size_t i = anchor_; i < position; ++i) offset += lengths_[i];
    for (std::size_t i = position; i < anchor_; ++i) offset -= lengths_[i];
    return offset;
}

std::size_t SimTextField::replace(std::size_t location, std::size_t count, std::string_view value) {
    // Whether a character boundary stands somewhere depends only on the text before it and the one
    // scalar after it. So every boundary up to the start of the character before the edit stays,
    // and once the new text has a boundary where an old character after the edit starts, every
    // boundary from there on stays too. Only the text between the two is split again.
    const std::size_t begin = location > 0 ? location - 1 : 0;
    const std::size_t beginByte = byteOffset(begin);
    const std::size_t editByte = beginByte + (location > begin ? lengths_[begin] : 0);
    std::size_t removedEndByte = editByte;
    for (std::size_t i = location; i < location + count; ++i) removedEndByte += lengths_[i];

    std::string window;
    bytes_.copy(beginByte, editByte, window);
    window += value;
    const std::size_t insertedEnd = window.size();

    std::vector<std::size_t> oldStarts;  // in the window
    std::size_t next = location + count, nextByte = removedEndByte;
    std::vector<std::size_t> split;
    std::optional<Alignment> common;
    // A run of regional indicators carries a change to its end; taking twice as many old
    // characters each round keeps the work linear in what changes.
    for (std::size_t take = 1;; take *= 2) {
        for (const std::size_t last = std::min(next + take, length()); next < last; ++next) {
            oldStarts.push_back(window.size());
            bytes_.copy(nextByte, nextByte + lengths_[next], window);
            nextByte += lengths_[next];
        }
        split = text::characterLengths(window);
        common = firstCommonBoundary(split, oldStarts);
        if (common || next == length()) break;
    }
    split.resize(common ? common->before : split.size());
    const std::size_t resplitEnd = common ? location + count + common->oldIndex : length();

    bytes_.replace(editByte, removedEndByte - editByte, value);
    lengths_.replace(begin, resplitEnd - begin, split);

    std::size_t caret = begin, caretByte = beginByte;
    for (const std::size_t length : split) {
        if (caretByte - beginByte >= insertedEnd) break;
        ++caret;
        caretByte += length;
    }
    anchor_ = caret;
    anchorByte_ = caretByte;
    return caret;
}

}  // namespace parlivox::sim
