// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Shape.h"

#include "language/Letters.h"

#include <algorithm>

namespace parlivox::language {

namespace {

// Sorts a typed text into prose or one of the kinds that are not, by tests in a fixed order where
// the first that fits wins. Punctuation is stripped from both ends first; the tests for digits and
// "://" still look at the whole text, the others at what is left.
bool isLatin(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool isEmail(std::u32string_view t) {
    const auto at = t.find(U'@');
    // Needs exactly one "@", with something before it.
    if (at == 0 || at == std::u32string_view::npos || t.find(U'@', at + 1) != std::u32string_view::npos) return false;
    const auto domain = t.substr(at + 1);
    const auto dot = domain.find(U'.');
    return dot != std::u32string_view::npos && dot > 0 && dot + 1 < domain.size() && isLatin(domain[dot + 1]);
}

}  // namespace

Shape shapeOf(std::u32string_view text) {
    // Edge punctuation does not change what the text is. On the other layout some of it is
    // punctuation too: ":" is "^" there, "?" is "&", ";" is "$", "." is "/", a quote "@".
    const auto leading = [](char32_t c) {
        return std::u32string_view(U"([{\"'`<*@").find(c) != std::u32string_view::npos;
    };
    const auto trailing = [](char32_t c) {
        // "/" is stripped at the end but not at the start, so "/usr/" becomes "/usr" and still
        // reads as a path.
        return std::u32string_view(U")]}\"'`>.,;:!?*^$&/@").find(c) != std::u32string_view::npos;
    };
    std::size_t b = 0, e = text.size();
    while (b < e && leading(text[b])) ++b;
    while (e > b && trailing(text[e - 1])) --e;
    const auto t = text.substr(b, e - b);
    // One digit anywhere is enough: "mp3" is a number here.
    if (std::any_of(text.begin(), text.end(), [](char32_t c) { return isDigit(c); })) return Shape::number;
    if (text.find(U"://") != std::u32string_view::npos || t.starts_with(U"www.")) return Shape::url;
    // Nothing but punctuation; the front() calls below need at least one character.
    if (t.empty()) return Shape::prose;
    if (isEmail(t)) return Shape::email;
    if (t.front() == U'/' || t.starts_with(U"~/") || t.starts_with(U"./") || t.starts_with(U"../")) {
        return Shape::path;
    }
    // The bounds leave a neighbour on both sides: "and/or" is a path.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == U'/' && isLetter(t[i - 1]) && isLetter(t[i + 1])) return Shape::path;
    }
    if (t.front() == U'-') {
        const auto name = t.find_first_not_of(U'-');
        // The index equals the number of dashes, so "-v" and "--help" pass and "---x" does not.
        if (name != std::u32string_view::npos && name <= 2 && isLetter(t[name])) return Shape::option;
    }
    if (t.find_first_of(U"_=$%\\|#&^") != std::u32string_view::npos) return Shape::identifier;
    // The closing bracket is already stripped, so "f()" comes here as "f(" and still matches.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        // camelCase, GnuPG: a capital after a small letter, in one script.
        if (isLower(t[i]) && isUpper(t[i + 1]) && isLatin(t[i]) == isLatin(t[i + 1])) return Shape::identifier;
        // f(), printf(x)
        if (isLetter(t[i]) && t[i + 1] == U'(') return Shape::identifier;
    }
    return Shape::prose;
}

}  // namespace parlivox::language
