// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimSoundService.h"

namespace parlivox::sim {

SimSoundService::SimSoundService() : known_{"Basso", "Glass", "Pop", "Purr", "Tink"} {}

bool SimSoundService::play(const std::string& name) {
    if (!knows(name)) return false;
    played_.push_back(name);
    return true;
}

void SimSoundService::setAvailable(const std::string& name, bool available) {
    if (available) {
        known_.insert(name);
    } else {
        known_.erase(name);
    }
}

}  // namespace parlivox::sim
