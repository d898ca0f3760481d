// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimInputSources.h"

#include "backends/xkb/XkbLayout.h"
#include "backends/xkb/XkbRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace parlivox::sim {

using platform::InputSourceProperty;

// ---- SimInputSource

SimInputSource SimInputSource::fromLayout(const std::string& xkbName) {
    SimInputSource source;
    source.setIdentifier(xkbName)
        .setType(platform::keyboardLayoutType)
        .setSelectCapable(true)
        .setLayoutData(xkb::XkbLayoutData::fromLayoutName(xkbName));
    if (const auto described = xkb::XkbRegistry::shared().layout(xkbName)) {
        source.setLanguages(described->languages);
        if (!described->description.empty()) source.setLocalizedName(described->description);
    }
    return source;
}

SimInputSource& SimInputSource::setIdentifier(std::optional<std::string> value) {
    return setProperty(InputSourceProperty::identifier, std::move(value));
}

SimInputSource& SimInputSource::setLanguages(std::optional<std::vector<std::string>> value) {
    return setProperty(InputSourceProperty::languages, std::move(value));
}

SimInputSource& SimInputSource::setType(std::optional<std::string> value) {
    return setProperty(InputSourceProperty::type, std::move(value));
}

SimInputSource& SimInputSource::setSelectCapable(std::optional<bool> value) {
    return setProperty(InputSourceProperty::isSelectCapable, value);
}

SimInputSource& SimInputSource::setLocalizedName(std::optional<std::string> value) {
    return setProperty(InputSourceProperty::localizedName, std::move(value));
}

SimInputSource& SimInputSource::setLayoutData(platform::LayoutDataRef value) {
    if (!value) return setProperty(InputSourceProperty::layoutData, std::nullopt);
    return setProperty(InputSourceProperty::layoutData, platform::PropertyValue(std::move(value)));
}

SimInputSource& SimInputSource::setProperty(InputSourceProperty key, std::optional<platform::PropertyValue> value) {
    if (value) {
        properties_.insert_or_assign(key, std::move(*value));
    } else {
        properties_.erase(key);
    }
    return *this;
}

std::optional<platform::PropertyValue> SimInputSource::property(InputSourceProperty key) const {
    const auto found = properties_.find(key);
    if (found == properties_.end()) return std::nullopt;
    return found->second;
}

// ---- SimInputSourceService

class SimInputSourceService::Handle final : public platform::InputSource {
public:
    explicit Handle(SimInputSource properties, bool enabled) : properties(std::move(properties)), enabled(enabled) {}
    SimInputSource properties;
    bool enabled;
};

SimInputSourceService::SimInputSourceService(platform::MainQueueNotificationCenter& notifications)
    : notifications_(notifications) {
    for (const char* builtIn : {builtInEnglishID, builtInRussianID})
        sources_.push_back(std::make_shared<Handle>(SimInputSource::fromLayout(builtIn), false));
}

platform::InputSourceRef SimInputSourceService::addLayout(const std::string& xkbName) {
    // A built-in layout is enabled where it is installed, as the system does: never listed twice.
    const auto builtIn = std::find_if(sources_.begin(), sources_.end(), [&](const auto& handle) {
        return !handle->enabled && handle->properties.identifier() == xkbName;
    });
    if (builtIn == sources_.end()) return addSource(SimInputSource::fromLayout(xkbName), true);
    const std::shared_ptr<Handle> handle = *builtIn;
    enable(handle);
    if (!current_) current_ = handle;
    return handle;
}

platform::InputSourceRef SimInputSourceService::addSource(SimInputSource source, bool enabled) {
    auto handle = std::make_shared<Handle>(std::move(source), enabled);
    sources_.push_back(handle);
    if (enabled && !current_) current_ = handle;
    return handle;
}

std::shared_ptr<SimInputSourceService::Handle> SimInputSourceService::handleOf(
    const platform::InputSourceRef& source) const {
    for (const auto& handle : sources_)
        if (handle == source) return handle;
    return nullptr;
}

void SimInputSourceService::enable(const platform::InputSourceRef& source) {
    auto handle = handleOf(source);
    if (!handle) throw std::invalid_argument("SimInputSourceService: not a source of this service");
    handle->enabled = true;
    sources_.erase(std::find(sources_.begin(), sources_.end(), handle));
    sources_.push_back(handle);
}

void SimInputSourceService::disable(const platform::InputSourceRef& source) {
    auto handle = handleOf(source);
    if (!handle) throw std::invalid_argument("SimInputSourceService: not a source of this service");
    handle->enabled = false;
}

bool SimInputSourceService::isEnabled(const platform::InputSourceRef& source) const {
    auto handle = handleOf(source);
    return handle && handle->enabled;
}

platform::InputSourceRef SimInputSourceService::find(std::string_view identifier) const {
    for (const auto& handle : sources_)
        if (handle->properties.identifier() == identifier) return handle;
    return nullptr;
}

std::optional<std::string> SimInputSourceService::currentIdentifier() {
    const auto source = currentKeyboardInputSource();
    if (!source) return std::nullopt;
    return properties(source).identifier();
}

SimInputSource& SimInputSourceService::properties(const platform::InputSourceRef& source) {
    auto handle = handleOf(source);
    if (!handle) throw std::invalid_argument("SimInputSourceService: not a source of this service");
    return handle->properties;
}

std::vector<platform::InputSourceRef> SimInputSourceService::enabledSources() const {
    std::vector<platform::InputSourceRef> enabled;
    for (const auto& handle : sources_)
        if (handle->enabled) enabled.push_back(handle);
    return enabled;
}

void SimInputSourceService::setCurrent(const platform::InputSourceRef& source) {
    if (!handleOf(source)) throw std::invalid_argument("SimInputSourceService: not a source of this service");
    current_ = source;
}

platform::InputSourceRef SimInputSourceService::currentKeyboardInputSource() {
    return currentUnavailable_ ? nullptr : current_;
}

platform::LayoutDataRef SimInputSourceService::currentLayoutData() {
    auto value = property(currentKeyboardInputSource(), InputSourceProperty::layoutData);
    const auto* data = value ? std::get_if<platform::LayoutDataRef>(&*value) : nullptr;
    return data ? *data : nullptr;
}

std::optional<platform::PropertyValue> SimInputSourceService::property(const platform::InputSourceRef& source,
                                                                       InputSourceProperty key) {
    auto handle = handleOf(source);
    if (!handle) return std::nullopt;
    return handle->properties.property(key);
}

bool SimInputSourceService::matches(const SimInputSource& source, const platform::InputSourceFilter& filter) {
    return platform::matchesFilter(filter, [&](platform::InputSourceProperty key) { return source.property(key); });
}

std::optional<std::vector<platform::InputSourceRef>> SimInputSourceService::createInputSourceList(
    const platform::InputSourceFilter& filter, bool includeAllInstalled) {
    if (listUnavailable_) return std::nullopt;
    std::vector<platform::InputSourceRef> list;
    for (const auto& handle : sources_)
        if (handle->enabled && matches(handle->properties, filter)) list.push_back(handle);
    if (includeAllInstalled) {
        for (const auto& handle : sources_)
            if (!handle->enabled && matches(handle->properties, filter)) list.push_back(handle);
    }
    return list;
}

std::int32_t SimInputSourceService::select(const platform::InputSourceRef& source) {
    if (selectStatus_ != 0) return selectStatus_;
    auto handle = handleOf(source);
    if (!handle || !handle->enabled || handle->properties.isSelectCapable() != true) return invalidParameter;
    current_ = handle;
    selections_.push_back(handle->properties.identifier().value_or("?"));
    notifications_.post(platform::selectedInputSourcesChangedNotification);
    return 0;
}

}  // namespace parlivox::sim
