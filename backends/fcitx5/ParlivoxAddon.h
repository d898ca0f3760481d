// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx/addoninstance.h>
#include <fcitx/instance.h>

#include <memory>

namespace parlivox::fcitx5 {

/// The Parlivox engine inside fcitx5: its runtime on fcitx5's event loop, its desktop, the
/// settings of the program's file followed as they change, and its log in fcitx5's log when
/// fcitx5 runs with the "parlivox" category at debug level (--verbose=parlivox=5).
class ParlivoxAddon final : public fcitx::AddonInstance {
public:
    /// Throws when the engine cannot start; fcitx5 then runs without it.
    explicit ParlivoxAddon(fcitx::Instance& instance);
    ~ParlivoxAddon() override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

/// What fcitx5 gets when the engine could not start: an addon that does nothing.
class InertAddon final : public fcitx::AddonInstance {};

}  // namespace parlivox::fcitx5
