// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimLoginItems.h"

namespace parlivox::sim {

bool SimLoginItems::registerItem() {
    ++registerCount_;
    if (failing_) return false;
    status_ = platform::LoginItemStatus::enabled;
    return true;
}

bool SimLoginItems::unregisterItem() {
    ++unregisterCount_;
    if (failing_) return false;
    status_ = platform::LoginItemStatus::notRegistered;
    return true;
}

}  // namespace parlivox::sim
