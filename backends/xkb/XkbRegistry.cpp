// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbRegistry.h"

#include "backends/xkb/XkbHandles.h"

#include <unicode/locid.h>
#include <xkbcommon/xkbregistry.h>

namespace parlivox::xkb {

const XkbRegistry& XkbRegistry::shared() {
    static const XkbRegistry registry;
    return registry;
}

XkbRegistry::XkbRegistry() {
    RegistryPtr context(rxkb_context_new(RXKB_CONTEXT_NO_FLAGS));
    if (!context) return;
    rxkb_context_set_log_level(context.get(), RXKB_LOG_LEVEL_CRITICAL);
    // The context already searches the default paths; adding them again parses every file twice.
    if (!rxkb_context_parse(context.get(), "evdev")) return;

    std::unordered_map<std::string, std::vector<std::string>> baseLanguages;
    for (rxkb_layout* layout = rxkb_layout_first(context.get()); layout != nullptr; layout = rxkb_layout_next(layout)) {
        const char* name = rxkb_layout_get_name(layout);
        const char* variant = rxkb_layout_get_variant(layout);
        const char* description = rxkb_layout_get_description(layout);
        if (name == nullptr) continue;
        Layout entry{description != nullptr ? description : "", {}};
        for (rxkb_iso639_code* code = rxkb_layout_get_iso639_first(layout); code != nullptr;
             code = rxkb_iso639_code_next(code)) {
            if (const char* value = rxkb_iso639_code_get_code(code))
                entry.languages.push_back(shortLanguageCode(value));
        }
        const bool isVariant = variant != nullptr && *variant != '\0';
        if (!isVariant) baseLanguages.try_emplace(name, entry.languages);
        layouts_.try_emplace(isVariant ? std::string(name) + "(" + variant + ")" : std::string(name), std::move(entry));
    }
    // A variant that lists no languages of its own is for the languages of its layout.
    for (auto& [key, entry] : layouts_) {
        const auto open = key.find('(');
        if (!entry.languages.empty() || open == std::string::npos) continue;
        if (auto base = baseLanguages.find(key.substr(0, open)); base != baseLanguages.end())
            entry.languages = base->second;
    }
}

std::optional<XkbRegistry::Layout> XkbRegistry::layout(std::string_view name) const {
    if (const auto found = layouts_.find(std::string(name)); found != layouts_.end()) return found->second;
    // A keymap may name any section of a layout's symbols ("us(basic)", "ru(winkeys)"), and
    // the registry lists only some: the others are for what their layout is for.
    const auto open = name.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    if (const auto base = layouts_.find(std::string(name.substr(0, open))); base != layouts_.end()) return base->second;
    return std::nullopt;
}

std::string XkbRegistry::shortLanguageCode(std::string_view code) {
    // ICU's canonical form replaces three-letter codes with their two-letter aliases ("eng" -> "en",
    // also the bibliographic "ger" -> "de").
    const std::string value(code);
    const icu::Locale canonical = icu::Locale::createCanonical(value.c_str());
    if (canonical.isBogus() || *canonical.getLanguage() == '\0') return value;
    return canonical.getLanguage();
}

}  // namespace parlivox::xkb
