// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "layout/LayoutTypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox {

/// Everything typed since the phrase began, each character with the layout it was typed in: the
/// newest `maxLength` characters. Unlike the word, a space does not end it; what moves the caret
/// or changes the field's context does (the monitor clears it then). Logs nothing: the key
/// buffer's lines already show every key. Main thread only.
class PhraseBuffer {
public:
    static constexpr std::size_t maxLength = 1000;

    /// Oldest first; valid until the phrase next changes.
    std::span<const BufferedCharacter> characters() const {
        return std::span<const BufferedCharacter>(storage_).subspan(start_);
    }
    std::vector<BufferedCharacter> buffer() const {
        return {storage_.begin() + static_cast<std::ptrdiff_t>(start_), storage_.end()};
    }
    std::size_t count() const { return storage_.size() - start_; }
    bool isEmpty() const { return count() == 0; }
    std::string text() const;

    /// A character that joins the last one into one on screen becomes part of it, as in the key
    /// buffer. Past `maxLength` the oldest character goes.
    void append(const text::Character& character, CurrentLayout layout);
    void removeLast();
    void clear();
    /// The phrase is now `text`, every character of it in `layout` (its last `maxLength`).
    void replace(std::string_view text, CurrentLayout layout);
    /// Its last `count` characters (all of it when it holds fewer) are now `text` in `layout`: the
    /// word at its end was converted.
    void replaceLast(std::size_t count, std::string_view text, CurrentLayout layout);

private:
    /// Characters dropped from the front stay in the storage until this many have gone, so that
    /// each key costs one append; the storage moves down only once in that many keys.
    static constexpr std::size_t dropsBeforeMoving = 8 * maxLength;

    /// Makes room for one more: past `maxLength` the oldest goes.
    void makeRoom();

    std::vector<BufferedCharacter> storage_;
    /// Where the phrase begins in `storage_`.
    std::size_t start_ = 0;
};

}  // namespace parlivox
