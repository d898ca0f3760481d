// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/InputSources.h"
#include "platform/MainQueueNotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::sim {

/// The properties of one simulated input source. Any property may be absent, and a test may give
/// one a value of an unexpected type with `setProperty`.
class SimInputSource {
public:
    SimInputSource() = default;

    /// A keyboard layout of the installed xkeyboard-config ("us", "us(dvorak)"): identifier = the name,
    /// languages and localized name from the layout registry, select-capable. Throws xkb::LayoutError
    /// for an unknown name.
    static SimInputSource fromLayout(const std::string& xkbName);

    std::optional<std::string> identifier() const {
        return get<std::string>(platform::InputSourceProperty::identifier);
    }
    std::optional<std::vector<std::string>> languages() const {
        return get<std::vector<std::string>>(platform::InputSourceProperty::languages);
    }
    std::optional<std::string> type() const { return get<std::string>(platform::InputSourceProperty::type); }
    std::optional<bool> isSelectCapable() const { return get<bool>(platform::InputSourceProperty::isSelectCapable); }
    std::optional<std::string> localizedName() const {
        return get<std::string>(platform::InputSourceProperty::localizedName);
    }
    platform::LayoutDataRef layoutData() const {
        return get<platform::LayoutDataRef>(platform::InputSourceProperty::layoutData).value_or(nullptr);
    }

    // Setters take none to remove the property; they return the source for chaining.
    SimInputSource& setIdentifier(std::optional<std::string> value);
    SimInputSource& setLanguages(std::optional<std::vector<std::string>> value);
    SimInputSource& setType(std::optional<std::string> value);
    SimInputSource& setSelectCapable(std::optional<bool> value);
    SimInputSource& setLocalizedName(std::optional<std::string> value);
    SimInputSource& setLayoutData(platform::LayoutDataRef value);
    SimInputSource& setProperty(platform::InputSourceProperty key, std::optional<platform::PropertyValue> value);

    std::optional<platform::PropertyValue> property(platform::InputSourceProperty key) const;

private:
    template <typename T>
    std::optional<T> get(platform::InputSourceProperty key) const {
        const auto found = properties_.find(key);
        if (found == properties_.end()) return std::nullopt;
        if (const T* value = std::get_if<T>(&found->second)) return *value;
        return std::nullopt;
    }

    std::map<platform::InputSourceProperty, platform::PropertyValue> properties_;
};

/// The simulated text-input-source service: the sources the user enabled, in the system's order,
/// and sources that are only installed. Two built-in layouts are installed from the start and not
/// enabled: "us" and "ru". Main thread only.
class SimInputSourceService final : public platform::InputSourceService {
public:
    static constexpr const char* builtInEnglishID = platform::builtInEnglishLayoutID;
    static constexpr const char* builtInRussianID = platform::builtInRussianLayoutID;
    /// The status of selecting a source that is not enabled or not select-capable.
    static constexpr std::int32_t invalidParameter = -50;

    explicit SimInputSourceService(platform::MainQueueNotificationCenter& notifications);
    SimInputSourceService(const SimInputSourceService&) = delete;
    SimInputSourceService& operator=(const SimInputSourceService&) = delete;

    /// Enables a keyboard layout of xkeyboard-config (see SimInputSource::fromLayout) at the end of the order;
    /// a built-in one not enabled yet is the source enabled.
    platform::InputSourceRef addLayout(const std::string& xkbName);
    /// Adds a hand-made source, enabled at the end of the order or only installed.
    /// The first enabled source added becomes current when nothing is current yet.
    platform::InputSourceRef addSource(SimInputSource source, bool enabled = true);

    /// Enabling moves the source to the end of the enabled order, as the system does.
    void enable(const platform::InputSourceRef& source);
    void disable(const platform::InputSourceRef& source);
    bool isEnabled(const platform::InputSourceRef& source) const;

    /// Any source by identifier, enabled or only installed; none when there is no such source.
    platform::InputSourceRef find(std::string_view identifier) const;
    /// The properties of a source, to read or change.
    SimInputSource& properties(const platform::InputSourceRef& source);
    /// The enabled sources in order.
    std::vector<platform::InputSourceRef> enabledSources() const;

    /// Makes a source current without any notification, as if it had been current from the start.
    void setCurrent(const platform::InputSourceRef& source);
    /// The current source regardless of `setCurrentUnavailable`.
    platform::InputSourceRef current() const { return current_; }
    /// The identifier of `currentKeyboardInputSource()`, or none.
    std::optional<std::string> currentIdentifier();
    /// While true, `currentKeyboardInputSource()` answers none.
    void setCurrentUnavailable(bool unavailable) { currentUnavailable_ = unavailable; }
    /// While true, `createInputSourceList` answers none.
    void setListUnavailable(bool unavailable) { listUnavailable_ = unavailable; }
    /// A non-zero status makes every `select` refuse with it.
    void setSelectStatus(std::int32_t status) { selectStatus_ = status; }
    /// Identifiers (or "?") of the sources selected successfully, oldest first.
    const std::vector<std::string>& selections() const { return selections_; }

    // platform::InputSourceService
    platform::InputSourceRef currentKeyboardInputSource() override;
    /// The key data of the current source, or none.
    platform::LayoutDataRef currentLayoutData();
    std::optional<platform::PropertyValue> property(const platform::InputSourceRef& source,
                                                    platform::InputSourceProperty key) override;
    std::optional<std::vector<platform::InputSourceRef>> createInputSourceList(
        const platform::InputSourceFilter& filter, bool includeAllInstalled) override;
    /// Makes an enabled, select-capable source current and posts the change notification.
    std::int32_t select(const platform::InputSourceRef& source) override;

private:
    class Handle;

    std::shared_ptr<Handle> handleOf(const platform::InputSourceRef& source) const;
    static bool matches(const SimInputSource& source, const platform::InputSourceFilter& filter);

    platform::MainQueueNotificationCenter& notifications_;
    std::vector<std::shared_ptr<Handle>> sources_;  // enabled ones in the system's order; order of the rest kept too
    platform::InputSourceRef current_;
    bool currentUnavailable_ = false;
    bool listUnavailable_ = false;
    std::int32_t selectStatus_ = 0;
    std::vector<std::string> selections_;
};

}  // namespace parlivox::sim
