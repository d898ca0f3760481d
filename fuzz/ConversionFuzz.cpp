// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversion over random characters and real XKB layouts: the engine's LayoutMapping on
// simulated input sources, in virtual time, against a model of the conversion written here.
#include "backends/sim/SimLayoutServices.h"
#include "fuzz/FuzzSupport.h"
#include "layout/LayoutMapping.h"
#include "runtime/VirtualRuntime.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace parlivox;
using fuzz::require;
using platform::InputSourceRef;

/// Layouts of xkeyboard-config; any of them may stand for English or Russian. Dead keys
/// (us(intl), de, fr), another letter order (dvorak, colemak, phonetic), other Cyrillic (ua, by).
const char* const layoutNames[] = {"us",           "ru", "de", "us(dvorak)",     "ua",         "us(intl)", "fr",
                                   "ru(phonetic)", "by", "gb", "ru(typewriter)", "us(colemak)"};

/// Letters, digits, punctuation and characters no layout types, to mix with the layouts' own.
const char* const extraCharacters[] = {" ",
                                       "1",
                                       "?",
                                       ".",
                                       ",",
                                       "\r\n",
                                       "\t",
                                       "\u00E9",
                                       "e\u0301",
                                       "\u0401",
                                       "\u00CB",
                                       "\u0456",
                                       "\u03B1",
                                       "\U0001F600",
                                       "\u200D",
                                       "\u0301",
                                       "\U0001F1F7\U0001F1FA",
                                       "\u00A0",
                                       "\u2028"};

/// The layout services of a simulated desktop with every layout above, installed for good.
struct Desk : sim::SimLayoutServices {
    Desk() {
        for (const char* name : layoutNames) layouts.push_back(sources.addLayout(name));
        builtInRussian = sources.find(platform::builtInRussianLayoutID);
        require(builtInRussian != nullptr, "the simulated sources have a built-in Russian layout");
        mapping.startLayoutChangeNotifications();
    }

    std::vector<InputSourceRef> layouts;
    InputSourceRef builtInRussian;
    // Last: gone before the services it observes.
    LayoutMapping mapping;
};

Desk* desk = nullptr;

/// What the conversion of one pair of layouts needs to know, computed once.
struct Pair {
    ConversionMaps maps;
    /// Every character either map knows, then the extras, in a fixed order.
    std::vector<text::Character> alphabet;
    /// Letters that convert to a letter of the other layout which converts back to them.
    std::vector<text::Character> reversible;
    /// No character of the maps joins a neighbour into one character (a combining mark, a joiner,
    /// a jamo, a regional indicator, an emoji). Only then does a conversion keep the count.
    bool joinFree = true;
};

/// One scalar that never joins a neighbour: grapheme cluster break "Other", no emoji.
bool standsAlone(const text::Character& c) {
    const auto scalars = fuzz::scalarsOf(c.utf8());
    const auto scalar = static_cast<UChar32>(scalars.front());
    return scalars.size() == 1 && u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER &&
           !u_hasBinaryProperty(scalar, UCHAR_EXTENDED_PICTOGRAPHIC);
}

std::optional<CurrentLayout> ownLayout(const text::Character& c) {
    const char32_t first = c.firstScalar();
    if (first >= 0x0400 && first <= 0x04FF) return CurrentLayout::russian;
    const auto& s = c.utf8();
    if (s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return CurrentLayout::english;
    return std::nullopt;
}

CurrentLayout other(CurrentLayout layout) {
    return layout == CurrentLayout::russian ? CurrentLayout::english : CurrentLayout::russian;
}

const CharacterMap& mapFrom(const ConversionMaps& maps, CurrentLayout layout) {
    return layout == CurrentLayout::russian ? maps.toEnglish : maps.toRussian;
}

using Keys = std::map<std::pair<std::uint16_t, int>, std::string>;

/// What each key types in a layout, without and with Shift: (key code, level) -> character.
const Keys& keysOf(const InputSourceRef& source, std::uint32_t keyboardType) {
    static std::map<std::pair<const void*, std::uint32_t>, Keys> cache;
    auto& keys = cache[{source.get(), keyboardType}];
    if (!keys.empty()) return keys;
    const auto data = desk->sources.properties(source).layoutData();
    require(data != nullptr, "a layout of xkeyboard-config has key data");
    for (std::uint16_t code = 0; code < 128; ++code) {
        for (const int level : {0, 1}) {
            std::uint32_t deadKeyState = 0;
            const auto result = desk->translation.translate(*data, code, platform::keyActionDown,
                                                            level == 1 ? platform::ModifierState::shift : 0,
                                                            keyboardType, platform::translateNoDeadKeys, deadKeyState);
            if (result.status != 0 || result.length == 0) continue;
            const auto length = std::min<std::size_t>(result.length, result.units.size());
            const auto typed = text::characters(text::fromUtf16(std::u16string_view(result.units.data(), length)));
            if (!typed.empty()) keys[{code, level}] = typed.front().utf8();
        }
    }
    return keys;
}

/// Every pair of a map is typed by one key at one level in both layouts (a Latin "Ë" in the
/// Russian layout standing for "Ё").
bool witnessed(const CharacterMap& map, const Keys& from, const Keys& to) {
    const auto same = [](const std::string& typed, const text::Character& c) {
        return text::canonicallyEqual(typed, c.utf8()) ||
               (typed == "\u00CB" && text::canonicallyEqual(c.utf8(), "\u0401"));
    };
    for (const auto& [key, value] : map) {
        bool found = false;
        for (const auto& [position, typed] : from) {
            const auto there = to.find(position);
            if (same(typed, key) && there != to.end() && same(there->second, value)) found = true;
        }
        if (!found) return false;
    }
    return true;
}

const Pair& pairOf(const InputSourceRef& english, const InputSourceRef& russian, std::uint32_t keyboardType) {
    static std::map<std::tuple<const void*, const void*, std::uint32_t>, Pair> pairs;
    const auto key = std::make_tuple(english.get(), russian.get(), keyboardType);
    if (const auto found = pairs.find(key); found != pairs.end()) return found->second;

    const auto maps = LayoutMapping::makeConversionMaps(english, russian, keyboardType);
    require(maps.has_value(), "layouts of xkeyboard-config give conversion maps");
    Pair pair{*maps, {}, {}};
    const Keys& englishKeys = keysOf(english, keyboardType);
    const Keys& russianKeys = keysOf(russian, keyboardType);
    require(witnessed(pair.maps.toRussian, englishKeys, russianKeys), "each pair of toRussian is typed by one key");
    require(witnessed(pair.maps.toEnglish, russianKeys, englishKeys), "each pair of toEnglish is typed by one key");
    for (const auto* map : {&pair.maps.toRussian, &pair.maps.toEnglish}) {
        for (const auto& [from, to] : *map) {
            require(text::characters(from.utf8()).size() == 1 && text::characters(to.utf8()).size() == 1,
                    "the maps hold single characters");
            pair.alphabet.push_back(from);
            pair.alphabet.push_back(to);
            pair.joinFree = pair.joinFree && standsAlone(from) && standsAlone(to);
        }
    }
    const auto byText = [](const text::Character& a, const text::Character& b) { return a.utf8() < b.utf8(); };
    std::sort(pair.alphabet.begin(), pair.alphabet.end(), byText);
    pair.alphabet.erase(std::unique(pair.alphabet.begin(), pair.alphabet.end(),
                                    [](const auto& a, const auto& b) { return a.utf8() == b.utf8(); }),
                        pair.alphabet.end());
    for (const auto& c : pair.alphabet) {
        const auto own = ownLayout(c);
        if (!own) continue;
        const auto& there = mapFrom(pair.maps, *own);
        const auto to = there.find(c);
        if (to == there.end() || ownLayout(to->second) != other(*own)) continue;
        const auto& back = mapFrom(pair.maps, other(*own));
        const auto again = back.find(to->second);
        if (again != back.end() && again->second.utf8() == c.utf8()) pair.reversible.push_back(c);
    }
    for (const char* extra : extraCharacters) pair.alphabet.emplace_back(extra);
    return pairs.emplace(key, std::move(pair)).first->second;
}

/// Each character's layout: its typed or own one; one with neither takes the nearest decided one
/// before it, else the first after it, else the current layout (English unless it is Russian).
std::vector<CurrentLayout> expectedLayouts(const std::vector<BufferedCharacter>& characters, CurrentLayout current) {
    std::vector<std::optional<CurrentLayout>> decided;
    for (const auto& c : characters)
        decided.push_back(c.layout != CurrentLayout::unknown ? std::optional(c.layout) : ownLayout(c.character));
    std::vector<CurrentLayout> out;
    for (std::size_t i = 0; i < decided.size(); ++i) {
        std::optional<CurrentLayout> layout;
        for (std::size_t k = i + 1; k-- > 0 && !layout;) layout = decided[k];
        for (std::size_t k = i; k < decided.size() && !layout; ++k) layout = decided[k];
        out.push_back(
            layout.value_or(current == CurrentLayout::russian ? CurrentLayout::russian : CurrentLayout::english));
    }
    return out;
}

/// Converts through the engine and checks the result against the model.
std::string checkedConversion(const std::vector<BufferedCharacter>& characters, const Pair& pair,
                              CurrentLayout current) {
    const auto result = desk->mapping.convert(characters);
    const auto layouts = expectedLayouts(characters, current);
    require(LayoutMapping::resolveLayouts(characters, current) == layouts, "each character's layout as modelled");

    std::string expected;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto& map = mapFrom(pair.maps, layouts[i]);
        const auto found = map.find(characters[i].character);
        expected += found != map.end() ? found->second.utf8() : characters[i].character.utf8();
    }
    require(result.text == expected, "each character is replaced by its image in its layout's map, or kept");
    require(fuzz::isValidUtf8(result.text), "a conversion gives valid UTF-8");
    // Each character is replaced by one character; the count may change only where a map's
    // character joins a neighbour.
    if (pair.joinFree) {
        std::string input;
        for (const auto& c : characters) input += c.character.utf8();
        require(text::characterCount(result.text) == text::characterCount(input),
                "a conversion by maps of characters that join nothing keeps the number of characters");
    }
    const auto russian = std::count(layouts.begin(), layouts.end(), CurrentLayout::russian);
    const bool toEnglish = russian > static_cast<std::ptrdiff_t>(layouts.size()) - russian;
    require(result.direction == (toEnglish ? ConversionDirection::toEnglish : ConversionDirection::toRussian),
            "the direction is the majority's other layout, Russian on a tie");
    return result.text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine expects its shared runtime before anything asks for it.
    runtime::Runtime::installShared(std::make_shared<runtime::VirtualRuntime>());
    desk = new Desk();  // for the whole process: LayoutMapping keeps observing its services
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::size_t count = desk->layouts.size();

    // One English and one Russian, Ukrainian or Belarusian source (or none, for the built-in
    // Russian one); the rest are of another language and never used.
    const auto english = in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    auto russian = in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    if (russian == english) russian = count;  // none enabled
    const char* const cyrillicLanguages[] = {"ru", "uk", "be"};
    const char* const cyrillic = cyrillicLanguages[in.ConsumeIntegralInRange<std::size_t>(0, 2)];
    for (std::size_t i = 0; i < count; ++i)
        desk->sources.properties(desk->layouts[i])
            .setLanguages(std::vector<std::string>{i == english   ? "en"
                                                   : i == russian ? cyrillic
                                                                  : "de"});
    const auto keyboardType = in.ConsumeBool() ? platform::KeyboardTypes::iso : platform::KeyboardTypes::ansi;
    desk->keyboard.setKeyboardType(keyboardType);
    const auto current = in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    desk->sources.setCurrent(desk->layouts[current]);
    desk->mapping.refreshLayoutState();
    const CurrentLayout currentLayout = current == english   ? CurrentLayout::english
                                        : current == russian ? CurrentLayout::russian
                                                             : CurrentLayout::unknown;
    require(desk->mapping.cachedLayout() == currentLayout, "the current source's layout class is known");

    const Pair& pair =
        pairOf(desk->layouts[english], russian < count ? desk->layouts[russian] : desk->builtInRussian, keyboardType);

    // Any key with any modifiers types at most one character.
    const auto keyCode = in.ConsumeIntegral<std::uint16_t>();
    if (const auto typed = desk->mapping.characterFromKeyCode(keyCode, in.ConsumeIntegral<std::uint32_t>()))
        require(text::characters(typed->utf8()).size() == 1, "a key types one whole character");

    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: {  // any text, as a selection or the clipboard gives it
            const std::string text = in.ConsumeRemainingBytesAsString();
            std::vector<BufferedCharacter> characters;
            for (auto& c : text::characters(text)) characters.push_back({std::move(c), CurrentLayout::unknown});
            const auto converted = checkedConversion(characters, pair, currentLayout);
            require(desk->mapping.convert(std::string_view(text)).text == converted,
                    "a text converts as its characters do");
            break;
        }
        case 1: {  // typed characters, each with the layout it was typed in
            std::vector<BufferedCharacter> characters;
            while (in.remaining_bytes() > 0) {
                const auto& c = pair.alphabet[in.ConsumeIntegralInRange<std::size_t>(0, pair.alphabet.size() - 1)];
                const auto layout = static_cast<CurrentLayout>(in.ConsumeIntegralInRange(0, 2));
                characters.push_back({c, layout});
            }
            checkedConversion(characters, pair, currentLayout);
            break;
        }
        default: {  // a word of letters the maps pair both ways converts back to itself
            if (pair.reversible.empty()) break;
            std::string word;
            while (in.remaining_bytes() > 0)
                word += pair.reversible[in.ConsumeIntegralInRange<std::size_t>(0, pair.reversible.size() - 1)].utf8();
            const auto there = desk->mapping.convert(std::string_view(word));
            const auto back = desk->mapping.convert(std::string_view(there.text));
            require(back.text == word, "a reversible word converts back to itself");
            require(text::characterCount(there.text) == text::characterCount(word),
                    "a reversible word keeps its number of characters");
            break;
        }
    }
    return 0;
}
