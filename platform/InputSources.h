// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace parlivox::platform {

/// Key-translation data of a keyboard layout: an immutable object that only the
/// key-translation service of the same backend understands.
class LayoutData {
public:
    virtual ~LayoutData() = default;
};
using LayoutDataRef = std::shared_ptr<const LayoutData>;

/// Property keys of an input source.
enum class InputSourceProperty {
    type,             // text: "TISTypeKeyboardLayout" for keyboard layouts
    languages,        // list of language codes, most important first
    identifier,       // text, reverse-DNS style or a backend's own
    isSelectCapable,  // boolean
    layoutData,       // LayoutDataRef
    localizedName,    // text
};

inline constexpr const char* keyboardLayoutType = "TISTypeKeyboardLayout";

/// The built-in layouts every system has installed, enabled or not: the engine builds its maps
/// from them when no enabled layout of a class exists. Named as XKB names them, so that log lines
/// show this platform's names.
inline constexpr const char* builtInEnglishLayoutID = "us";
inline constexpr const char* builtInRussianLayoutID = "ru";
inline constexpr const char* inputModeType = "TISTypeKeyboardInputMode";

using PropertyValue = std::variant<std::string, std::vector<std::string>, bool, LayoutDataRef>;

/// An input-source handle. Handles are cheap to copy; the engine never stores one.
class InputSource {
public:
    virtual ~InputSource() = default;
};
using InputSourceRef = std::shared_ptr<const InputSource>;

/// A filter of the source list: every given property must equal its value.
using InputSourceFilter = std::map<InputSourceProperty, std::string>;

/// Whether a source whose properties `property` reads passes the filter: a text must equal the
/// wanted value, a boolean read as "true" or "false", a list must contain it.
bool matchesFilter(const InputSourceFilter& filter,
                   const std::function<std::optional<PropertyValue>(InputSourceProperty)>& property);

/// The input-source service.
class InputSourceService {
public:
    virtual ~InputSourceService() = default;
    /// The current keyboard input source, or none.
    virtual InputSourceRef currentKeyboardInputSource() = 0;
    /// A property by key, or none when the source does not have it.
    virtual std::optional<PropertyValue> property(const InputSourceRef& source, InputSourceProperty key) = 0;
    /// Matching sources in the system's order; `includeAllInstalled` adds those the user has not enabled.
    /// None when the service cannot list.
    virtual std::optional<std::vector<InputSourceRef>> createInputSourceList(const InputSourceFilter& filter,
                                                                             bool includeAllInstalled) = 0;
    /// Makes the source current; 0 on success, a negative platform error otherwise.
    virtual std::int32_t select(const InputSourceRef& source) = 0;
};

/// The notification posted after each change of the selected input source.
inline constexpr const char* selectedInputSourcesChangedNotification = "AppleSelectedInputSourcesChangedNotification";

}  // namespace parlivox::platform
