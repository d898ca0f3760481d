// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDefaultsStore.h"

namespace parlivox::sim {

std::optional<platform::DefaultsValue> SimDefaultsStore::object(const std::string& key) {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void SimDefaultsStore::setBool(bool value, const std::string& key) {
    values_[key] = value;
    ++boolWrites_;
}

void SimDefaultsStore::set(const std::string& key, platform::DefaultsValue value) { values_[key] = std::move(value); }

void SimDefaultsStore::remove(const std::string& key) { values_.erase(key); }

}  // namespace parlivox::sim
