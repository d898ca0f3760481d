// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5InputSources.h"

#include "backends/xkb/XkbLayout.h"
#include "backends/xkb/XkbRegistry.h"

#include <fcitx/inputmethodentry.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>

namespace parlivox::fcitx5 {

using platform::InputSourceProperty;

namespace {
constexpr std::string_view keyboardPrefix = "keyboard-";
}

class Fcitx5InputSources::Source final : public platform::InputSource {
public:
    Source(std::string identifier, std::string xkbName, std::vector<std::string> languages, std::string name,
           bool isKeyboard, bool isInstalledOnly)
        : identifier(std::move(identifier)),
          xkbName(std::move(xkbName)),
          languages(std::move(languages)),
          name(std::move(name)),
          isKeyboard(isKeyboard),
          isInstalledOnly(isInstalledOnly) {}

    platform::LayoutDataRef layoutData() const {
        if (xkbName.empty()) return nullptr;
        // Compiled on first use and cached by name.
        try {
            return xkb::XkbLayoutData::fromLayoutName(xkbName);
        } catch (const xkb::LayoutError&) {
            return nullptr;
        }
    }

    const std::string identifier;
    const std::string xkbName;
    const std::vector<std::string> languages;
    const std::string name;
    const bool isKeyboard;
    const bool isInstalledOnly;
};

Fcitx5InputSources::Fcitx5InputSources(fcitx::Instance& instance, std::function<fcitx::InputContext*()> focused)
    : instance_(instance), focused_(std::move(focused)) {
    installed_.push_back(std::make_shared<const Source>(platform::builtInEnglishLayoutID, "us",
                                                        std::vector<std::string>{"en"}, "U.S.", true, true));
    installed_.push_back(std::make_shared<const Source>(platform::builtInRussianLayoutID, "ru",
                                                        std::vector<std::string>{"ru"}, "Russian", true, true));
}

Fcitx5InputSources::~Fcitx5InputSources() = default;

std::string Fcitx5InputSources::layoutOfInputMethod(const std::string& name) {
    if (!name.starts_with(keyboardPrefix) || name.size() == keyboardPrefix.size()) return {};
    // Layout names have no dash; a variant may ("keyboard-us-alt-intl").
    const std::string rest = name.substr(keyboardPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos) return rest;
    return rest.substr(0, dash) + "(" + rest.substr(dash + 1) + ")";
}

std::shared_ptr<const Fcitx5InputSources::Source> Fcitx5InputSources::source(const std::string& name) {
    if (auto found = sources_.find(name); found != sources_.end()) return found->second;
    const auto* entry = instance_.inputMethodManager().entry(name);
    if (!entry) return nullptr;
    const std::string layout = layoutOfInputMethod(name);
    const bool isKeyboard = entry->isKeyboard() && !layout.empty();
    std::vector<std::string> languages;
    if (isKeyboard) {
        if (const auto described = xkb::XkbRegistry::shared().layout(layout)) languages = described->languages;
    }
    if (languages.empty() && !entry->languageCode().empty()) {
        // "ru" or "en_US": the language without its region.
        const auto& code = entry->languageCode();
        languages.push_back(xkb::XkbRegistry::shortLanguageCode(code.substr(0, code.find('_'))));
    }
    auto made = std::make_shared<const Source>(name, isKeyboard ? layout : std::string(), std::move(languages),
                                               entry->name(), isKeyboard, false);
    sources_.emplace(name, made);
    return made;
}

std::vector<std::shared_ptr<const Fcitx5InputSources::Source>> Fcitx5InputSources::enabled() {
    std::vector<std::shared_ptr<const Source>> list;
    if (instance_.inputMethodManager().groupCount() == 0) return list;
    for (const auto& item : instance_.inputMethodManager().currentGroup().inputMethodList()) {
        if (auto found = source(item.name())) list.push_back(std::move(found));
    }
    return list;
}

std::shared_ptr<const Fcitx5InputSources::Source> Fcitx5InputSources::ours(
    const platform::InputSourceRef& handle) const {
    for (const auto& [name, candidate] : sources_)
        if (candidate == handle) return candidate;
    for (const auto& candidate : installed_)
        if (candidate == handle) return candidate;
    return nullptr;
}

platform::InputSourceRef Fcitx5InputSources::currentKeyboardInputSource() {
    auto* ic = focused_ ? focused_() : nullptr;
    if (!ic && instance_.inputMethodManager().groupCount() == 0) return nullptr;
    // Without a focused one, the input method fcitx5 reports as current.
    const std::string name = ic ? instance_.inputMethod(ic) : instance_.currentInputMethod();
    if (name.empty()) return nullptr;
    return source(name);
}

std::optional<platform::PropertyValue> Fcitx5InputSources::property(const platform::InputSourceRef& handle,
                                                                    InputSourceProperty key) {
    const auto source = ours(handle);
    if (!source) return std::nullopt;
    switch (key) {
        case InputSourceProperty::type:
            return std::string(source->isKeyboard ? platform::keyboardLayoutType : platform::inputModeType);
        case InputSourceProperty::languages:
            return source->languages;
        case InputSourceProperty::identifier:
            return source->identifier;
        case InputSourceProperty::isSelectCapable:
            return !source->isInstalledOnly;
        case InputSourceProperty::layoutData:
            if (auto data = source->layoutData()) return platform::PropertyValue(std::move(data));
            return std::nullopt;
        case InputSourceProperty::localizedName:
            return source->name;
    }
    return std::nullopt;
}

std::optional<std::vector<platform::InputSourceRef>> Fcitx5InputSources::createInputSourceList(
    const platform::InputSourceFilter& filter, bool includeAllInstalled) {
    std::vector<platform::InputSourceRef> list;
    auto add = [&](const std::vector<std::shared_ptr<const Source>>& sources) {
        for (const auto& source : sources) {
            if (platform::matchesFilter(filter, [&](InputSourceProperty key) { return property(source, key); }))
                list.push_back(source);
        }
    };
    add(enabled());
    if (includeAllInstalled) add(installed_);
    return list;
}

std::int32_t Fcitx5InputSources::select(const platform::InputSourceRef& handle) {
    const auto source = ours(handle);
    if (!source || source->isInstalledOnly) return invalidSource;
    auto* ic = focused_ ? focused_() : nullptr;
    if (!ic) ic = instance_.mostRecentInputContext();
    if (!ic) return switchRefused;
    // Not local: fcitx5's sharing setting decides which input contexts follow.
    instance_.setCurrentInputMethod(ic, source->identifier, false);
    return instance_.inputMethod(ic) == source->identifier ? 0 : switchRefused;
}

}  // namespace parlivox::fcitx5
