// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

namespace parlivox {

using platform::InputSourceProperty;
using platform::InputSourceRef;

namespace {

namespace K = platform::KeyCodes;

constexpr std::uint32_t noModifiers = 0;
constexpr std::uint32_t shiftModifier = platform::ModifierState::shift;

std::uint32_t currentKeyboardType() {
    auto* service = platform::services().keyboardType;
    return service != nullptr ? std::uint32_t{service->keyboardType()} : 0;
}

std::string utf8Of(char32_t scalar) {
    char bytes[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, scalar);
    return std::string(bytes, length);
}

/// The first character of the UTF-16 text. One scalar needs no segmentation, which keeps the
/// translation of a key press cheap.
std::optional<text::Character> firstCharacter(const char16_t* units, std::size_t length) {
    if (length == 1 && !U16_IS_SURROGATE(units[0])) return text::Character(utf8Of(units[0]));
    if (length == 2 && U16_IS_LEAD(units[0]) && U16_IS_TRAIL(units[1]))
        return text::Character(utf8Of(U16_GET_SUPPLEMENTARY(units[0], units[1])));
    auto split = text::characters(text::fromUtf16(std::u16string_view(units, length)));
    if (split.empty()) return std::nullopt;
    return std::move(split.front());
}

}  // namespace

std::optional<text::Character> LayoutMapping::translateKey(const platform::LayoutData& layoutData,
                                                           std::uint16_t keyCode, std::uint32_t modifiers,
                                                           std::uint32_t keyboardType) {
    auto* service = platform::services().keyTranslation;
    if (service == nullptr) return std::nullopt;
    // A fresh dead-key state each time: no key is ever combined with the one before it.
    std::uint32_t deadKeyState = 0;
    const auto result = service->translate(layoutData, keyCode, platform::keyActionDown, modifiers, keyboardType,
                                           platform::translateNoDeadKeys, deadKeyState);
    if (result.status != 0 || result.length < 1) return std::nullopt;
    const std::size_t length = std::min<std::size_t>(result.length, result.units.size());
    return firstCharacter(result.units.data(), length);
}

std::optional<LayoutMapping::KeyTable> LayoutMapping::keyTable(const InputSourceRef& source,
                                                               std::uint32_t keyboardType) {
    const auto data = property<platform::LayoutDataRef>(source, InputSourceProperty::layoutData);
    if (!data || !*data) return std::nullopt;

    KeyTable table;
    table.unshifted.reserve(K::characterKeys.size());
    table.shifted.reserve(K::characterKeys.size());
    // Row by row: the order decides which key wins when two keys give the same character.
    for (const auto key : K::characterKeys) {
        table.unshifted.push_back(translateKey(**data, key, noModifiers, keyboardType));
        table.shifted.push_back(translateKey(**data, key, shiftModifier, keyboardType));
    }
    auto* keyboards = platform::services().keyboardType;
    // The extra key of ISO keyboards is paired after all the others: it never wins over a key every keyboard has.
    if (keyboards != nullptr && keyboards->isISO(keyboardType)) {
        table.extraUnshifted.push_back(translateKey(**data, K::isoSection, noModifiers, keyboardType));
        table.extraShifted.push_back(translateKey(**data, K::isoSection, shiftModifier, keyboardType));
    }
    return table;
}

CharacterMap LayoutMapping::map(const KeyTable& from, const KeyTable& to) {
    CharacterMap result;
    result.reserve(from.unshifted.size() + from.shifted.size());
    auto pair = [&result](const std::vector<std::optional<text::Character>>& keys,
                          const std::vector<std::optional<text::Character>>& values) {
        const std::size_t count = std::min(keys.size(), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (!keys[i] || !values[i]) continue;
            // The first pairing of a character wins: unshifted before shifted, earlier keys first.
            result.try_emplace(*keys[i], *values[i]);
        }
    };
    pair(from.unshifted, to.unshifted);
    pair(from.shifted, to.shifted);
    // Last, so it adds only characters no other key gave: in "us" it repeats "<" and ">" of
    // Shift+comma and Shift+period, which must still pair with "Б" and "Ю".
    pair(from.extraUnshifted, to.extraUnshifted);
    pair(from.extraShifted, to.extraShifted);
    return result;
}

std::optional<ConversionMaps> LayoutMapping::makeConversionMaps(const InputSourceRef& english,
                                                                const InputSourceRef& russian,
                                                                std::uint32_t keyboardType) {
    const auto englishTable = keyTable(english, keyboardType);
    if (!englishTable) return std::nullopt;
    const auto russianTable = keyTable(russian, keyboardType);
    if (!russianTable) return std::nullopt;

    // Some Russian layouts put the Latin "Ë" where "Ё" belongs; convert to the Cyrillic letter,
    // yet still accept the Latin one when converting back.
    static const text::Character latinEDiaeresis("\u00CB");
    static const text::Character cyrillicIO("\u0401");
    KeyTable corrected = *russianTable;
    for (auto* shifted : {&corrected.shifted, &corrected.extraShifted})
        for (auto& entry : *shifted)
            if (entry && *entry == latinEDiaeresis) entry = cyrillicIO;

    ConversionMaps maps;
    maps.toEnglish = map(corrected, *englishTable);
    for (auto& [key, value] : map(*russianTable, *englishTable)) maps.toEnglish.try_emplace(key, value);
    maps.toRussian = map(*englishTable, corrected);
    return maps;
}

const ConversionMaps* LayoutMapping::currentMaps() {
    const auto english = mappingSource(CurrentLayout::english);
    const auto russian = mappingSource(CurrentLayout::russian);
    if (!english || !russian) return nullptr;
    const std::uint32_t keyboardType = currentKeyboardType();

    const std::string key = property<std::string>(english, InputSourceProperty::identifier).value_or("?") + "|" +
                            property<std::string>(russian, InputSourceProperty::identifier).value_or("?") + "|" +
                            std::to_string(keyboardType);
    if (cachedMaps_ && cachedMaps_->key == key) return &cachedMaps_->maps;

    auto maps = makeConversionMaps(english, russian, keyboardType);
    if (!maps) return nullptr;
    Logger::shared().log("Convert: built maps for " + key);
    cachedMaps_ = CachedMaps{key, std::move(*maps)};
    return &cachedMaps_->maps;
}

std::optional<text::Character> LayoutMapping::characterFromKeyCode(std::uint16_t keyCode, std::uint32_t modifiers) {
    if (!cachedLayoutData_) {
        adoptCurrentSource();
        if (!cachedLayoutData_) return std::nullopt;
    }
    return translateKey(*cachedLayoutData_, keyCode, modifiers, currentKeyboardType());
}

const std::vector<text::Character>& LayoutMapping::charactersFromKeyCode(std::uint16_t keyCode,
                                                                         std::uint32_t modifiers) {
    typed_.clear();
    if (!cachedLayoutData_) {
        adoptCurrentSource();
        if (!cachedLayoutData_) return typed_;
    }
    auto* service = platform::services().keyTranslation;
    if (service == nullptr) return typed_;
    const bool afterDeadKey = deadKeyState_ != 0;
    const auto result = service->translate(*cachedLayoutData_, keyCode, platform::keyActionDown, modifiers,
                                           currentKeyboardType(), 0, deadKeyState_);
    if (result.status != 0 || result.length < 1) return typed_;
    const std::size_t length = std::min<std::size_t>(result.length, result.units.size());
    if (!afterDeadKey) {
        // One key types one character; a layout that gives a key more keeps only the first.
        if (auto character = firstCharacter(result.units.data(), length)) typed_.push_back(std::move(*character));
        return typed_;
    }
    // The accents that waited come out with the key: all of it is on screen.
    typed_ = text::characters(text::fromUtf16(std::u16string_view(result.units.data(), length)));
    return typed_;
}

bool LayoutMapping::cancelDeadKey() {
    const bool waiting = deadKeyState_ != 0;
    deadKeyState_ = 0;
    return waiting;
}

}  // namespace parlivox
