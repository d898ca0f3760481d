// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace parlivox::platform {

/// A stored value keeps its type: a boolean stays a boolean, a text stays a text.
using DefaultsValue = std::variant<bool, long long, double, std::string>;

/// The per-user defaults store.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual std::optional<DefaultsValue> object(const std::string& key) = 0;
    virtual void setBool(bool value, const std::string& key) = 0;
    virtual void setString(const std::string& value, const std::string& key) = 0;
};

/// Named system sounds.
class SoundService {
public:
    virtual ~SoundService() = default;
    /// Starts playing the named sound and returns at once; false when no such sound exists.
    virtual bool play(const std::string& name) = 0;
};

}  // namespace parlivox::platform
