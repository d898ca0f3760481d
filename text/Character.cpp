// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Character.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace parlivox::text {

namespace {

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) throw std::runtime_error("ICU: no NFC normalizer");
    return *normalizer;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

/// NFC of valid UTF-8; empty when the text is already in NFC.
std::string nfcIfDifferent(const std::string& utf8) {
    if (isAscii(utf8)) return {};
    const auto& normalizer = nfc();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(utf8);
    if (normalizer.quickCheck(source, status) == UNORM_YES && U_SUCCESS(status)) return {};
    status = U_ZERO_ERROR;
    icu::UnicodeString normalized = normalizer.normalize(source, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    normalized.toUTF8String(out);
    return out == utf8 ? std::string{} : out;
}

/// A character break iterator per thread: creating one is expensive.
icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !created) throw std::runtime_error("ICU: no character break iterator");
        return created;
    }();
    return *iterator;
}

bool isWellFormed(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

Character::Character(std::string cluster) : text_(std::move(cluster)), normalized_(nfcIfDifferent(text_)) {}

std::u16string Character::utf16() const { return toUtf16(text_); }

char32_t Character::firstScalar() const {
    if (text_.empty()) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(text_.size()), c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::size_t Character::scalarCount() const {
    std::size_t count = 0;
    for (unsigned char c : text_)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string repairUtf8(std::string_view bytes) {
    if (isWellFormed(bytes)) return std::string(bytes);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size() + 8);
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::vector<std::size_t> characterLengths(std::string_view valid) {
    std::vector<std::size_t> lengths;
    if (valid.empty()) return lengths;
    if (isAscii(valid)) {
        // Only CR LF joins two ASCII characters into one cluster.
        lengths.reserve(valid.size());
        for (std::size_t i = 0; i < valid.size(); ++i) {
            const bool crlf = valid[i] == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n';
            lengths.push_back(crlf ? 2 : 1);
            if (crlf) ++i;
        }
        return lengths;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU: cannot open text");
    auto& breaks = characterBreaks();
    breaks.setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        throw std::runtime_error("ICU: cannot segment text");
    }
    // With UTF-8 UText the break positions are byte offsets.
    int32_t start = breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
        lengths.push_back(static_cast<std::size_t>(end - start));
    }
    breaks.setText(icu::UnicodeString());  // drop the reference to `ut`
    utext_close(ut);
    return lengths;
}

std::vector<Character> characters(std::string_view input) {
    const std::string valid = repairUtf8(input);
    const auto lengths = characterLengths(valid);
    std::vector<Character> result;
    result.reserve(lengths.size());
    std::size_t start = 0;
    for (const auto length : lengths) {
        result.emplace_back(valid.substr(start, length));
        start += length;
    }
    return result;
}

std::size_t characterCount(std::string_view utf8) { return characters(utf8).size(); }

std::optional<Character> joined(const Character& previous, const Character& next) {
    if (next.utf8().empty()) return std::nullopt;
    // Most characters start a cluster of their own; only the rest need segmenting. Below U+0300
    // (a first byte under 0xCC) only a line feed after a carriage return joins anything.
    const auto lead = static_cast<unsigned char>(next.utf8().front());
    if (lead < 0xCC && lead != '\n') return std::nullopt;
    if (u_getIntPropertyValue(next.firstScalar(), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER) return std::nullopt;
    std::string both = previous.utf8() + next.utf8();
    if (characterCount(both) != 1) return std::nullopt;
    return Character(std::move(both));
}

std::string join(const std::vector<Character>& characters) {
    std::size_t size = 0;
    for (const auto& c : characters) size += c.utf8().size();
    std::string out;
    out.reserve(size);
    for (const auto& c : characters) out += c.utf8();
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::string na(repairUtf8(a)), nb(repairUtf8(b));
    std::string fa = nfcIfDifferent(na), fb = nfcIfDifferent(nb);
    return (fa.empty() ? na : fa) == (fb.empty() ? nb : fb);
}

std::string fromUtf16(std::u16string_view units) {
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()));
    std::string out;
    s.toUTF8String(out);  // unpaired surrogates come out as U+FFFD
    return out;
}

std::u16string toUtf16(std::string_view utf8) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

bool isWhitespaceOrNewline(const Character& character) {
    const char32_t c = character.firstScalar();
    switch (c) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
    }
}

}  // namespace parlivox::text
