// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the fuzz targets: a property check that libFuzzer reports as a crash, and plain
// reference decoders written from the Unicode standard, so the code under test is compared with
// something that does not share its implementation (ICU).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::fuzz {

/// Aborts when a property fails: libFuzzer then keeps the input that broke it.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}

/// One step of UTF-8 decoding: a scalar and its length, or scalar -1 and the length of the
/// maximal ill-formed subpart (Unicode 15, section 3.9, table 3-7 and "U+FFFD substitution").
struct Decoded {
    std::int32_t scalar;
    std::size_t length;
};

inline Decoded decodeUtf8At(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return k < s.size() ? static_cast<int>(static_cast<unsigned char>(s[k])) : -1;
    };
    const int lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t trail = 0;
    int low = 0x80, high = 0xBF;  // the range of the first trail byte; the others are always 80..BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {-1, 1};
    }
    std::int32_t value = lead & (0x3F >> trail);
    for (std::size_t k = 1; k <= trail; ++k) {
        const int b = byte(i + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {-1, k};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, trail + 1};
}

inline void appendUtf8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

inline bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto d = decodeUtf8At(s, i);
        if (d.scalar < 0) return false;
        i += d.length;
    }
    return true;
}

/// The text with each maximal ill-formed subpart replaced by one U+FFFD.
inline std::string referenceRepair(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto d = decodeUtf8At(s, i);
        if (d.scalar < 0) {
            appendUtf8(out, 0xFFFD);
        } else {
            out.append(s.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

/// The scalars of valid UTF-8.
inline std::vector<char32_t> scalarsOf(std::string_view valid) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < valid.size();) {
        const auto d = decodeUtf8At(valid, i);
        require(d.scalar >= 0, "scalarsOf is given valid UTF-8");
        out.push_back(static_cast<char32_t>(d.scalar));
        i += d.length;
    }
    return out;
}

/// UTF-16 to UTF-8 with each unpaired surrogate as U+FFFD.
inline std::string referenceFromUtf16(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        const bool lead = u >= 0xD800 && u <= 0xDBFF;
        const bool paired = lead && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (paired) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace parlivox::fuzz
