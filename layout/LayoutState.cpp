// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "logging/Logger.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cctype>

namespace parlivox {

using platform::InputSourceProperty;
using platform::InputSourceRef;

namespace {

const std::unordered_map<CurrentLayout, std::string>& fallbackSourceID() {
    static const std::unordered_map<CurrentLayout, std::string> table{
        {CurrentLayout::english, platform::builtInEnglishLayoutID},
        {CurrentLayout::russian, platform::builtInRussianLayoutID},
    };
    return table;
}

}  // namespace

LayoutMapping::LayoutMapping() = default;

LayoutMapping::~LayoutMapping() = default;

template <typename T>
std::optional<T> LayoutMapping::property(const InputSourceRef& source, InputSourceProperty key) {
    auto* service = platform::services().inputSources;
    if (service == nullptr || !source) return std::nullopt;
    auto value = service->property(source, key);
    if (!value) return std::nullopt;
    if (auto* typed = std::get_if<T>(&*value)) return std::move(*typed);
    return std::nullopt;
}

template std::optional<std::string> LayoutMapping::property<std::string>(const InputSourceRef&, InputSourceProperty);
template std::optional<std::vector<std::string>> LayoutMapping::property<std::vector<std::string>>(
    const InputSourceRef&, InputSourceProperty);
template std::optional<bool> LayoutMapping::property<bool>(const InputSourceRef&, InputSourceProperty);
template std::optional<platform::LayoutDataRef> LayoutMapping::property<platform::LayoutDataRef>(const InputSourceRef&,
                                                                                                 InputSourceProperty);

CurrentLayout LayoutMapping::layoutKind(const InputSourceRef& source) const {
    if (property<std::string>(source, InputSourceProperty::type) != platform::keyboardLayoutType)
        return CurrentLayout::unknown;
    const auto languages = property<std::vector<std::string>>(source, InputSourceProperty::languages);
    if (languages && !languages->empty()) {
        const std::string& first = languages->front();
        // Russian, Ukrainian and Belarusian layouts share one side: the conversion goes to
        // whichever of them the user has, with its own letters.
        if (first == "ru" || first == "uk" || first == "be") return CurrentLayout::russian;
        if (first == "en") return CurrentLayout::english;
        return CurrentLayout::unknown;
    }
    auto identifier = property<std::string>(source, InputSourceProperty::identifier);
    if (!identifier) return CurrentLayout::unknown;
    std::transform(identifier->begin(), identifier->end(), identifier->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Without languages only a Russian name is trusted; nothing is taken for English by its name.
    return identifier->find("russian") != std::string::npos ? CurrentLayout::russian : CurrentLayout::unknown;
}

std::vector<InputSourceRef> LayoutMapping::enabledKeyboardLayouts() {
    auto* service = platform::services().inputSources;
    if (service == nullptr) return {};
    auto list = service->createInputSourceList({{InputSourceProperty::type, platform::keyboardLayoutType}}, false);
    return list ? std::move(*list) : std::vector<InputSourceRef>{};
}

InputSourceRef LayoutMapping::selectableSource(CurrentLayout layout) const {
    std::vector<InputSourceRef> candidates;
    for (auto& source : enabledKeyboardLayouts()) {
        if (layoutKind(source) != layout) continue;
        if (property<bool>(source, InputSourceProperty::isSelectCapable) != true) continue;
        candidates.push_back(std::move(source));
    }
    if (const auto remembered = lastSourceID_.find(layout); remembered != lastSourceID_.end()) {
        for (const auto& candidate : candidates)
            if (property<std::string>(candidate, InputSourceProperty::identifier) == remembered->second)
                return candidate;
    }
    return candidates.empty() ? nullptr : candidates.front();
}

InputSourceRef LayoutMapping::mappingSource(CurrentLayout layout) const {
    if (auto source = selectableSource(layout)) return source;
    const auto fallback = fallbackSourceID().find(layout);
    auto* service = platform::services().inputSources;
    if (fallback == fallbackSourceID().end() || service == nullptr) return nullptr;
    // Installed but not enabled counts here: the maps only need the key data.
    const auto list = service->createInputSourceList({{InputSourceProperty::identifier, fallback->second}}, true);
    if (!list || list->empty()) return nullptr;
    return list->front();
}

void LayoutMapping::adopt(const InputSourceRef& source) {
    cachedLayout_ = layoutKind(source);
    cachedLayoutData_ = property<platform::LayoutDataRef>(source, InputSourceProperty::layoutData).value_or(nullptr);
    if (cachedLayout_ == CurrentLayout::unknown) return;
    if (auto identifier = property<std::string>(source, InputSourceProperty::identifier))
        lastSourceID_[cachedLayout_] = std::move(*identifier);
}

void LayoutMapping::adoptCurrentSource() {
    auto* service = platform::services().inputSources;
    const InputSourceRef current = service != nullptr ? service->currentKeyboardInputSource() : nullptr;
    if (current) {
        adopt(current);
        return;
    }
    Logger::shared().log("Layout: failed to get current input source");
    cachedLayout_ = CurrentLayout::unknown;
    cachedLayoutData_.reset();
}

void LayoutMapping::startLayoutChangeNotifications() {
    adoptCurrentSource();
    Logger::shared().log(std::string("Layout: initial layout is ") + rawValue(cachedLayout_));
    auto* notificationCenter = platform::services().distributedNotifications;
    if (notificationCenter == nullptr) {
        layoutChanges_.reset();
        return;
    }
    layoutChanges_ = notificationCenter->addObserver(platform::selectedInputSourcesChangedNotification,
                                                     [this] { inputSourceChanged(); });
}

void LayoutMapping::stopLayoutChangeNotifications() { layoutChanges_.reset(); }

void LayoutMapping::inputSourceChanged() { refreshLayoutState(); }

void LayoutMapping::refreshLayoutState() {
    const CurrentLayout old = cachedLayout_;
    adoptCurrentSource();
    if (cachedLayout_ == old) return;
    Logger::shared().log(std::string("Layout: changed from ") + rawValue(old) + " to " + rawValue(cachedLayout_));
    if (onLayoutChange) onLayoutChange(cachedLayout_);
}

}  // namespace parlivox
