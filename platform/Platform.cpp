// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"

namespace parlivox::platform {

Services& services() {
    static Services installed;
    return installed;
}

ScopedServices::ScopedServices(const Services& installed) : previous_(services()) { services() = installed; }

ScopedServices::~ScopedServices() { services() = previous_; }

}  // namespace parlivox::platform
