// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace parlivox::language {

/// UTF-8 to UTF-32; ill-formed bytes become U+FFFD.
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

char32_t lower(char32_t c);
char32_t upper(char32_t c);
bool isUpper(char32_t c);
bool isLower(char32_t c);
bool isLetter(char32_t c);
bool isDigit(char32_t c);
std::u32string lower(std::u32string_view text);
/// The form a word is looked up by: lower case, and for Russian "ё" as "е", as its dictionary
/// and most texts write it.
std::u32string lookupForm(std::u32string_view text, bool russian);

}  // namespace parlivox::language
