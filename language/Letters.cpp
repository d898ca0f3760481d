// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Letters.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace parlivox::language {

// Converts text between UTF-8 and UTF-32 and answers questions of case and character class through
// ICU. Case is mapped one code point to one, so lowering a string keeps its length and takes no
// account of locale or neighbouring letters. The lookup form is built on that lowering.
std::u32string toUtf32(std::string_view utf8) {
    std::u32string out;
    // UTF-8 has at least one byte for each code point, so this room is enough.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past what it read, even when ill-formed, so the loop always advances; c is then
        // negative.
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text) {
        std::uint8_t bytes[4];
        std::int32_t n = 0;
        UBool error = false;
        // Surrogates and values above U+10FFFF set the error and append nothing; U+FFFD is written
        // in their place.
        U8_APPEND(bytes, n, 4, static_cast<UChar32>(c), error);
        if (error) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
        }
    }
    return out;
}

char32_t lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }
char32_t upper(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
bool isUpper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool isLower(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }
bool isLetter(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }

std::u32string lower(std::u32string_view text) {
    std::u32string out(text);
    for (auto& c : out) c = lower(c);
    return out;
}

std::u32string lookupForm(std::u32string_view text, bool russian) {
    std::u32string out = lower(text);
    // Comes after lowering, so that a capital "Ё" is folded as well.
    if (russian) std::replace(out.begin(), out.end(), U'ё', U'е');
    return out;
}

}  // namespace parlivox::language
