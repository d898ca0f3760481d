// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

#include <cstddef>

namespace parlivox::sim {

/// A login-item registration in memory, which can be made to fail.
class SimLoginItems final : public platform::LoginItemService {
public:
    platform::LoginItemStatus status() override { return status_; }
    bool registerItem() override;
    bool unregisterItem() override;

    /// As the user or the system might have left it.
    void setStatus(platform::LoginItemStatus status) { status_ = status; }
    /// From now on every request fails and changes nothing.
    void setFailing(bool failing) { failing_ = failing; }

    std::size_t registerCount() const { return registerCount_; }
    std::size_t unregisterCount() const { return unregisterCount_; }

private:
    platform::LoginItemStatus status_ = platform::LoginItemStatus::notRegistered;
    bool failing_ = false;
    std::size_t registerCount_ = 0;
    std::size_t unregisterCount_ = 0;
};

}  // namespace parlivox::sim
