// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace parlivox::platform {

enum class LoginItemStatus {
    /// Nothing starts the program with the session.
    notRegistered,
    /// The program starts with the user's session.
    enabled,
    /// An entry exists but does not start this program: switched off, or naming another one.
    disabled,
};

/// Whether the program starts when the user logs in.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() = 0;
    /// False when the program could not be registered.
    virtual bool registerItem() = 0;
    /// False when the registration could not be removed.
    virtual bool unregisterItem() = 0;
};

}  // namespace parlivox::platform
