// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace parlivox::sim {

/// An in-memory user-defaults store that keeps each value's type.
class SimDefaultsStore final : public platform::DefaultsStore {
public:
    std::optional<platform::DefaultsValue> object(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;
    void setString(const std::string& value, const std::string& key) override { values_[key] = value; }

    /// Stores a value of any type, as another program (or an older version) might have left it.
    void set(const std::string& key, platform::DefaultsValue value);
    void remove(const std::string& key);

    bool isEmpty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    /// Number of writes through `setBool`, including writes of an unchanged value.
    std::size_t boolWrites() const { return boolWrites_; }

private:
    std::map<std::string, platform::DefaultsValue> values_;
    std::size_t boolWrites_ = 0;
};

}  // namespace parlivox::sim
