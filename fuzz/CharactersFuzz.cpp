// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting untrusted bytes into characters: repair, segmentation, counts, scalars, UTF-16 and
// canonical equality, each compared with a reference that does not go through text/.
#include "fuzz/FuzzSupport.h"
#include "text/Character.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace parlivox;
using fuzz::require;

std::string normalized(std::string_view valid, bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer =
        composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    require(U_SUCCESS(status), "ICU gives its normalizers");
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    require(U_SUCCESS(status), "ICU normalizes valid text");
    std::string out;
    result.toUTF8String(out);
    return out;
}

/// The characters' byte lengths as ICU's break iterator finds them over UTF-16, not UTF-8.
std::vector<std::size_t> referenceLengths(std::string_view valid) {
    static const std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        require(U_SUCCESS(status) && created != nullptr, "ICU gives a character break iterator");
        return created;
    }();
    // The byte offset of each UTF-16 index that starts a scalar.
    std::vector<std::size_t> byteAt;
    for (std::size_t i = 0; i < valid.size();) {
        const auto d = fuzz::decodeUtf8At(valid, i);
        byteAt.push_back(i);
        if (d.scalar >= 0x10000) byteAt.push_back(i);
        i += d.length;
    }
    byteAt.push_back(valid.size());
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    breaks->setText(text);
    std::vector<std::size_t> lengths;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        lengths.push_back(byteAt.at(static_cast<std::size_t>(end)) - byteAt.at(static_cast<std::size_t>(start)));
    return lengths;
}

void checkCharacter(const text::Character& c) {
    const std::string& utf8 = c.utf8();
    require(!utf8.empty(), "no character is empty");
    const auto scalars = fuzz::scalarsOf(utf8);
    require(c.scalarCount() == scalars.size(), "scalarCount counts the scalars");
    require(c.firstScalar() == scalars.front(), "firstScalar is the first scalar");
    require(c.utf16() == text::toUtf16(utf8), "a character's UTF-16 is its text's");
    require(text::fromUtf16(c.utf16()) == utf8, "a character's UTF-16 converts back");
    require(c.normalized() == normalized(utf8, true), "a character's identity is its NFC form");

    const auto alone = text::characters(utf8);
    require(alone.size() == 1 && alone.front().utf8() == utf8, "a character taken alone is one character");

    const std::string decomposed = normalized(utf8, false);
    require(text::canonicallyEqual(utf8, decomposed), "a character is canonically equal to its NFD form");
    const auto split = text::characters(decomposed);
    if (split.size() == 1) {
        require(split.front() == c, "canonically equivalent characters are equal");
        require(std::hash<text::Character>{}(split.front()) == std::hash<text::Character>{}(c),
                "equal characters hash alike");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string repaired = text::repairUtf8(input);
    require(repaired == fuzz::referenceRepair(input), "repair puts one U+FFFD for each maximal ill-formed subpart");
    require(text::repairUtf8(repaired) == repaired, "repairing is idempotent");
    if (fuzz::isValidUtf8(input)) require(repaired == input, "valid UTF-8 comes back unchanged");

    const auto characters = text::characters(input);
    require(text::join(characters) == repaired, "joining the characters gives the repaired text");
    require(text::characterCount(input) == characters.size(), "characterCount agrees with the split");
    const auto lengths = text::characterLengths(repaired);
    require(lengths.size() == characters.size(), "characterLengths agrees with the split");
    for (std::size_t i = 0; i < lengths.size(); ++i)
        require(lengths[i] == characters[i].utf8().size(), "characterLengths gives each character's length");
    require(lengths == referenceLengths(repaired), "the split is ICU's over UTF-16");
    for (const auto& c : characters) checkCharacter(c);

    // Canonical equality of two halves, against NFC computed here.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::string_view a = input.substr(0, cut), b = input.substr(cut);
    const bool equal = text::canonicallyEqual(a, b);
    require(equal == text::canonicallyEqual(b, a), "canonical equality is symmetric");
    require(equal == (a == b || normalized(text::repairUtf8(a), true) == normalized(text::repairUtf8(b), true)),
            "canonical equality compares the NFC forms of the repaired texts");
    require(text::canonicallyEqual(input, normalized(repaired, false)), "a text is canonically equal to its NFD form");
    return 0;
}
