// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "layout/LayoutTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox {

/// The characters typed since the last word boundary, each with the layout it was typed in.
/// Main thread only.
class KeyBuffer {
public:
    static bool isWordBoundary(std::int64_t keyCode);
    static bool isWhitespaceOrNewline(const text::Character& character);

    const std::vector<BufferedCharacter>& buffer() const { return buffer_; }
    std::size_t count() const { return buffer_.size(); }
    bool isEmpty() const { return buffer_.empty(); }
    std::string currentWord() const;
    bool endsWithWhitespace() const;

    /// A character that joins the last one into one on screen (a lone combining mark after a
    /// letter) becomes part of it, so that each entry stays one character of the field.
    void append(const text::Character& character, CurrentLayout layout);
    void removeLast();
    void clear();
    void replace(std::string_view text, CurrentLayout layout);

private:
    bool joinPrevious(const text::Character& character);

    std::vector<BufferedCharacter> buffer_;
};

}  // namespace parlivox
