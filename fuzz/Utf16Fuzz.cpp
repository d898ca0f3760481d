// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 from outside (key translation, accessibility, the clipboard) and back: the input is read
// both as UTF-16 code units and as UTF-8 bytes.
#include "fuzz/FuzzSupport.h"
#include "text/Character.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace parlivox;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    const std::string utf8 = text::fromUtf16(units);
    require(utf8 == fuzz::referenceFromUtf16(units), "fromUtf16 makes each unpaired surrogate one U+FFFD");
    require(fuzz::isValidUtf8(utf8), "fromUtf16 gives valid UTF-8");
    require(text::fromUtf16(text::toUtf16(utf8)) == utf8, "UTF-8 from UTF-16 round-trips through UTF-16");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string repaired = text::repairUtf8(bytes);
    const std::u16string repairedUnits = text::toUtf16(repaired);
    require(text::fromUtf16(repairedUnits) == repaired, "valid UTF-8 round-trips through UTF-16");
    require(text::toUtf16(bytes) == repairedUnits, "toUtf16 repairs ill-formed UTF-8 as repairUtf8 does");

    std::size_t count = 0;
    for (const auto& c : text::characters(bytes)) count += c.utf16().size();
    require(count == repairedUnits.size(), "the characters' UTF-16 adds up to the text's");
    return 0;
}
