// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/EventTap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace parlivox::platform {

/// The taps of an event system and which of them have their source on the main loop: the
/// bookkeeping every backend's event system shares. Main thread only.
class TapRegistry {
public:
    class Tap final : public EventTap {
    public:
        Tap(std::uint64_t mask, TapOptions options, TapCallback callback)
            : mask(mask), options(options), callback(std::move(callback)) {}

        void enable(bool on) override { enabled = on; }
        bool isEnabled() const override { return enabled; }
        bool wants(std::uint32_t type) const { return type < 64 && (mask & eventMaskBit(type)) != 0; }

        const std::uint64_t mask;
        const TapOptions options;
        const TapCallback callback;
        bool enabled = false;
    };

    /// A new tap, disabled and detached: it hears nothing until both change. None without a callback.
    std::shared_ptr<EventTap> createTap(TapPlacement placement, TapOptions options, std::uint64_t eventMask,
                                        TapCallback callback);
    /// None for a tap of another registry.
    std::shared_ptr<RunLoopSource> createRunLoopSource(const std::shared_ptr<EventTap>& tap) const;
    void addToMainLoop(const std::shared_ptr<RunLoopSource>& source);
    void removeFromMainLoop(const std::shared_ptr<RunLoopSource>& source);

    /// Live taps, in delivery order (head-inserted ones first).
    std::vector<std::shared_ptr<Tap>> taps() const;
    /// Live taps whose source is on the main loop, in delivery order: a snapshot, so a callback
    /// may add or remove taps while the event goes round.
    std::vector<std::shared_ptr<Tap>> attachedTaps() const;
    bool isOnMainLoop(const std::shared_ptr<EventTap>& tap) const;
    /// The callback a tap was created with, or none for a tap of another registry.
    static const TapCallback* callbackOf(const std::shared_ptr<EventTap>& tap);

private:
    class Source;

    std::vector<std::weak_ptr<Tap>> taps_;
    std::vector<std::shared_ptr<Source>> mainLoop_;
};

}  // namespace parlivox::platform
