// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::text {

/// One user-perceived character: an extended grapheme cluster, kept as UTF-8. Two characters
/// are equal, and hash alike, when they are canonically equivalent.
class Character {
public:
    /// `cluster` must be exactly one grapheme cluster of valid UTF-8 (what `characters()` yields).
    explicit Character(std::string cluster);

    /// The character as it was given.
    const std::string& utf8() const { return text_; }
    /// Its NFC form: the identity used for equality and hashing.
    const std::string& normalized() const { return normalized_.empty() ? text_ : normalized_; }
    /// Its UTF-16 code units.
    std::u16string utf16() const;
    /// The first Unicode scalar.
    char32_t firstScalar() const;
    /// Number of Unicode scalars.
    std::size_t scalarCount() const;

    bool operator==(const Character& other) const { return normalized() == other.normalized(); }
    bool operator!=(const Character& other) const { return !(*this == other); }

private:
    std::string text_;
    std::string normalized_;  // empty when `text_` is already NFC
};

/// Replaces every ill-formed UTF-8 sequence with U+FFFD; well-formed text comes back unchanged.
std::string repairUtf8(std::string_view bytes);

/// Splits a text into user-perceived characters, in order. Ill-formed UTF-8 is repaired first.
std::vector<Character> characters(std::string_view utf8);

/// The byte lengths of the user-perceived characters of well-formed UTF-8, in order.
std::vector<std::size_t> characterLengths(std::string_view utf8);

/// Number of user-perceived characters.
std::size_t characterCount(std::string_view utf8);

/// Concatenation of the characters' UTF-8.
std::string join(const std::vector<Character>& characters);

/// Equality under canonical equivalence (compares NFC forms).
bool canonicallyEqual(std::string_view a, std::string_view b);

/// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view units);
std::u16string toUtf16(std::string_view utf8);

/// `next` typed right after `previous`: the one character the two make on screen when they make one
/// (a lone combining mark after a letter, a line feed after a carriage return); none when `next`
/// is a character of its own.
std::optional<Character> joined(const Character& previous, const Character& next);

/// True when the first scalar has the White_Space property or is a line break.
bool isWhitespaceOrNewline(const Character& character);

}  // namespace parlivox::text

template <>
struct std::hash<parlivox::text::Character> {
    std::size_t operator()(const parlivox::text::Character& c) const noexcept {
        return std::hash<std::string>{}(c.normalized());
    }
};
