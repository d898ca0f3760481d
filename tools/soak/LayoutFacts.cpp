// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/LayoutFacts.h"

#include "backends/sim/SimDesktop.h"
#include "backends/xkb/XkbRegistry.h"
#include "layout/LayoutMapping.h"
#include "platform/KeyCodes.h"

#include <stdexcept>

#include <unicode/uchar.h>

namespace parlivox::soak {

namespace {

constexpr std::uint32_t shift = platform::ModifierState::shift;

/// The one printable character a key types, if it types exactly one.
std::optional<std::string> printableCharacter(const xkb::XkbLayoutData& data, std::uint16_t keyCode,
                                              std::uint32_t modifiers) {
    const auto* typed = data.translation(keyCode, modifiers);
    if (!typed || typed->length == 0) return std::nullopt;
    const std::string utf8 = text::fromUtf16(std::u16string_view(typed->units.data(), typed->length));
    const auto characters = text::characters(utf8);
    if (characters.size() != 1 || characters.front().scalarCount() != 1) return std::nullopt;
    const char32_t scalar = characters.front().firstScalar();
    if (!u_isgraph(static_cast<UChar32>(scalar))) return std::nullopt;
    return utf8;
}

platform::InputSourceRef sourceNamed(sim::SimDesktop& desktop, const std::string& id) {
    auto source = desktop.inputSources().find(id);
    if (!source) throw std::runtime_error("no input source " + id);
    return source;
}

}  // namespace

CurrentLayout LayoutFacts::classOf(std::string_view id) {
    const auto described = xkb::XkbRegistry::shared().layout(id);
    if (!described || described->languages.empty()) return CurrentLayout::english;
    const std::string& language = described->languages.front();
    return language == "ru" || language == "uk" || language == "be" ? CurrentLayout::russian : CurrentLayout::english;
}

LayoutFacts::LayoutFacts(const SessionSetup& setup) {
    for (const auto& id : setup.layouts) {
        Keys keys{xkb::XkbLayoutData::fromLayoutName(id), {}, {}, {}};
        // The main block only: keypad keys type what the main keys do, and the ISO key too.
        for (const std::uint16_t code : platform::KeyCodes::characterKeys) {
            for (const std::uint32_t modifiers : {0u, shift}) {
                const auto character = printableCharacter(*keys.data, code, modifiers);
                // Only what the simulated user knows a key for.
                if (!character || !keys.data->keyStrokeFor(*character)) continue;
                const bool letter = u_isalpha(static_cast<UChar32>(text::characters(*character).front().firstScalar()));
                (!letter ? keys.symbols : modifiers ? keys.capitals : keys.letters).push_back(*character);
            }
        }
        ids_.emplace(classOf(id), id);
        keys_.emplace(id, std::move(keys));
    }

    runtime::VirtualRuntime scratch;
    sim::SimDesktop::Options options;
    options.layouts = setup.layouts;
    options.keyboardType = setup.iso ? platform::KeyboardTypes::iso : platform::KeyboardTypes::ansi;
    options.runtime = &scratch;
    sim::SimDesktop desktop(options);
    auto maps =
        LayoutMapping::makeConversionMaps(sourceNamed(desktop, idOf(CurrentLayout::english)),
                                          sourceNamed(desktop, idOf(CurrentLayout::russian)), options.keyboardType);
    if (!maps) throw std::runtime_error("the layouts give no conversion maps");
    maps_ = std::move(*maps);
}

const std::string& LayoutFacts::idOf(CurrentLayout layout) const {
    const auto found = ids_.find(layout);
    if (found == ids_.end()) throw std::logic_error(std::string("no layout of class ") + rawValue(layout));
    return found->second;
}

const LayoutFacts::Keys& LayoutFacts::keys(const std::string& id) const {
    const auto found = keys_.find(id);
    if (found == keys_.end()) throw std::logic_error("no layout " + id);
    return found->second;
}

std::optional<std::string> LayoutFacts::typedBy(const std::string& id, std::uint16_t keyCode,
                                                std::uint32_t modifiers) const {
    const auto* typed = keys(id).data->translation(keyCode, modifiers);
    if (!typed || typed->length == 0) return std::nullopt;
    const std::u16string_view units(typed->units.data(), typed->length);
    // A text field takes no control character (Return, Tab, Escape).
    if (units.size() == 1 && (units.front() < 0x20 || units.front() == 0x7F)) return std::nullopt;
    return text::fromUtf16(units);
}

std::optional<std::string> LayoutFacts::retyped(std::string_view character, const std::string& from,
                                                const std::string& to) const {
    const auto stroke = keys(from).data->keyStrokeFor(character);
    if (!stroke) return std::nullopt;
    const auto* typed = keys(to).data->translation(stroke->keyCode, stroke->modifiers);
    if (!typed || typed->length == 0) return std::string();
    return text::fromUtf16(std::u16string_view(typed->units.data(), typed->length));
}

}  // namespace parlivox::soak
