// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"

#include <set>
#include <string>
#include <vector>

namespace parlivox::sim {

/// Named system sounds that are recorded instead of heard.
class SimSoundService final : public platform::SoundService {
public:
    /// Knows a handful of the usual short system sounds, "Tink" among them.
    SimSoundService();

    bool play(const std::string& name) override;

    /// Names of the sounds played, oldest first. Unknown names are not recorded.
    const std::vector<std::string>& played() const { return played_; }
    std::size_t playCount() const { return played_.size(); }
    void clearPlayed() { played_.clear(); }

    bool knows(const std::string& name) const { return known_.count(name) != 0; }
    /// Makes a sound available, or (with `available` false) takes it away.
    void setAvailable(const std::string& name, bool available);

private:
    std::set<std::string> known_;
    std::vector<std::string> played_;
};

}  // namespace parlivox::sim
