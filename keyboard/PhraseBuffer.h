#pragma once

#include "layout/LayoutTypes.h"

#include <cstddef>
#include <deque>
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

    const std::deque<BufferedCharacter>& characters() const { return buffer_; }
    std::vector<BufferedCharacter> buffer() const { return {buffer_.begin(), buffer_.end()}; }
    std::size_t count() const { return buffer_.size(); }
    bool isEmpty() const { return buffer_.empty(); }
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
    void push(text::Character character, CurrentLayout layout);

    std::deque<BufferedCharacter> buffer_;
};

}  // namespace parlivox
