// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "logging/Logger.h"

#include <algorithm>

namespace parlivox {

namespace {

/// The layout a character reveals by itself, if any: Cyrillic letters are Russian, plain Latin
/// letters English; digits, punctuation and everything else could have been typed in either.
std::optional<CurrentLayout> ownLayout(const text::Character& character) {
    const char32_t first = character.firstScalar();
    if (first >= 0x0400 && first <= 0x04FF) return CurrentLayout::russian;
    if (character.scalarCount() == 1 && ((first >= U'A' && first <= U'Z') || (first >= U'a' && first <= U'z')))
        return CurrentLayout::english;
    return std::nullopt;
}

}  // namespace

std::vector<CurrentLayout> LayoutMapping::resolveLayouts(const std::vector<BufferedCharacter>& characters,
                                                         CurrentLayout fallback) {
    std::vector<std::optional<CurrentLayout>> decided;
    decided.reserve(characters.size());
    for (const auto& c : characters)
        decided.push_back(c.layout == CurrentLayout::unknown ? ownLayout(c.character)
                                                             : std::optional<CurrentLayout>(c.layout));

    const auto firstDecided = std::find_if(decided.begin(), decided.end(), [](const auto& d) { return d.has_value(); });
    // With nothing decided, the current layout counts, and an unknown one as English.
    CurrentLayout running = fallback == CurrentLayout::russian ? CurrentLayout::russian : CurrentLayout::english;
    if (firstDecided != decided.end()) running = **firstDecided;
    std::vector<CurrentLayout> resolved;
    resolved.reserve(decided.size());
    for (const auto& d : decided) {
        if (d) running = *d;
        resolved.push_back(running);
    }
    return resolved;
}

std::string LayoutMapping::convert(const std::vector<BufferedCharacter>& characters,
                                   const std::vector<CurrentLayout>& typedIn, const ConversionMaps& maps) {
    std::string output;
    const std::size_t count = std::min(characters.size(), typedIn.size());
    for (std::size_t i = 0; i < count; ++i) {
        const CharacterMap& map = typedIn[i] == CurrentLayout::russian ? maps.toEnglish : maps.toRussian;
        const auto found = map.find(characters[i].character);
        output += found != map.end() ? found->second.utf8() : characters[i].character.utf8();
    }
    return output;
}

LayoutMapping::Conversion LayoutMapping::convert(std::string_view text) {
    std::vector<BufferedCharacter> buffered;
    for (auto& character : text::characters(text))
        buffered.push_back(BufferedCharacter{std::move(character), CurrentLayout::unknown});
    return convert(buffered);
}

LayoutMapping::Conversion LayoutMapping::convert(const std::vector<BufferedCharacter>& characters) {
    std::string input;
    for (const auto& c : characters) input += c.character.utf8();

    const ConversionMaps* maps = currentMaps();
    if (maps == nullptr) {
        Logger::shared().log("Convert: no English/Russian layout available, leaving text unchanged");
        return {std::move(input), ConversionDirection::toRussian};
    }

    const auto layouts = resolveLayouts(characters, cachedLayout_);
    std::string output = convert(characters, layouts, *maps);

    const auto russian = static_cast<std::size_t>(std::count(layouts.begin(), layouts.end(), CurrentLayout::russian));
    const std::size_t others = layouts.size() - russian;
    const ConversionDirection direction =
        others < russian ? ConversionDirection::toEnglish : ConversionDirection::toRussian;

    auto& logger = Logger::shared();
    if (logger.isEnabled())
        logger.log("Convert: \"" + input + "\" -> \"" + output + "\" (direction: " + name(direction) + ")");
    return {std::move(output), direction};
}

std::string LayoutMapping::retype(const std::vector<BufferedCharacter>& characters, ConversionDirection direction) {
    const ConversionMaps* maps = currentMaps();
    const CurrentLayout target = layoutOf(direction);
    const auto layouts = resolveLayouts(characters, cachedLayout_);
    std::string output;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const text::Character& character = characters[i].character;
        if (maps == nullptr || layouts[i] == target) {
            output += character.utf8();
            continue;
        }
        const CharacterMap& map = layouts[i] == CurrentLayout::russian ? maps->toEnglish : maps->toRussian;
        const auto found = map.find(character);
        output += found != map.end() ? found->second.utf8() : character.utf8();
    }
    return output;
}

}  // namespace parlivox
