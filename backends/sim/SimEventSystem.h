// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/EventTap.h"
#include "platform/TapRegistry.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace parlivox::sim {

/// The simulated desktop's event path. Hardware events from the virtual user and events the
/// program posts both travel the same way: on the main queue, through every enabled tap whose
/// source is on the main loop (head-inserted taps first), then to the sink (the frontmost
/// application), as the taps returned them.
class SimEventSystem final : public platform::EventSystem {
public:
    struct PostedEvent {
        platform::Event event;
        runtime::WallTime time;
    };
    struct DeliveredEvent {
        platform::Event event;
        runtime::WallTime time;
    };
    using Sink = std::function<void(const platform::Event&)>;

    explicit SimEventSystem(runtime::Runtime& runtime = runtime::Runtime::shared());
    ~SimEventSystem() override;
    SimEventSystem(const SimEventSystem&) = delete;
    SimEventSystem& operator=(const SimEventSystem&) = delete;

    // platform::EventSystem
    std::shared_ptr<platform::EventTap> createTap(platform::TapPlacement placement, platform::TapOptions options,
                                                  std::uint64_t eventMask, platform::TapCallback callback) override;
    std::shared_ptr<platform::RunLoopSource> createRunLoopSource(
        const std::shared_ptr<platform::EventTap>& tap) override;
    void addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    void removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    std::unique_ptr<platform::Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    /// Any thread: recorded at once, delivered on the main queue. Refused (and not recorded) while
    /// `refusePosts` says so.
    bool post(const platform::Event& event) override;

    /// A hardware event of the virtual user: delivered like a posted one, not recorded as posted.
    void inject(const platform::Event& event);
    /// A key another program sends (an on-screen keyboard, a remote desktop): no hold stops it.
    void injectFromAnotherProgram(platform::Event event);

    /// Once the hold takes effect (`holdLatency` later, as a real grab takes a moment), the
    /// user's keys stop short of the taps and the sink until the release, which hands them on in
    /// the order typed, before anything the user did that is still on its way. Only a release
    /// ends a hold here.
    void holdUserInput(std::function<void()> whenHeld) override;
    void releaseUserInput() override;
    bool isHoldingUserInput() const { return holding_; }
    void setHoldLatency(double seconds) { holdLatency_ = seconds; }
    /// Posted events are refused while this answers true.
    void setRefusesPosts(std::function<bool(const platform::Event&)> refuses) { refusesPosts_ = std::move(refuses); }
    /// Answers true for a posted event that the application in front loses on its way (it is
    /// recorded as posted, and never delivered).
    void setLosesPosts(std::function<bool(const platform::Event&)> loses) { losesPosts_ = std::move(loses); }

    /// Where events go after the taps.
    void setSink(Sink sink) { sink_ = std::move(sink); }

    /// Taps are refused while this answers false (the process lacks the permission to watch input).
    void setTapPermission(std::function<bool()> permission) { tapPermission_ = std::move(permission); }
    void setFailsSourceCreation(bool fails) { failsSourceCreation_ = fails; }
    void setFailsKeyboardEventCreation(bool fails) { failsKeyboardEventCreation_ = fails; }

    /// Live taps, in delivery order.
    std::vector<std::shared_ptr<platform::EventTap>> taps() const;
    bool isOnMainLoop(const std::shared_ptr<platform::EventTap>& tap) const { return registry_.isOnMainLoop(tap); }
    /// The callback a tap was created with (for measuring it), or none for a foreign tap.
    const platform::TapCallback* callbackOf(const std::shared_ptr<platform::EventTap>& tap) const {
        return platform::TapRegistry::callbackOf(tap);
    }

    /// Everything posted, with the time it was posted.
    std::vector<PostedEvent> postedEvents() const;
    /// Everything that came out of the taps, with the time it did.
    const std::vector<DeliveredEvent>& deliveredEvents() const { return delivered_; }
    void clearLogs();

private:
    /// Delivers a posted event once the main queue gets to it.
    void schedulePosted(platform::Event event);
    /// Delivers the user's oldest event still waiting, once the main queue gets to it.
    void scheduleUserEvent();
    void deliver(platform::Event event, bool fromUser);

    runtime::Runtime& runtime_;
    // Queued deliveries hold this weakly: once the system is gone they do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::TapRegistry registry_;
    Sink sink_;
    std::function<bool()> tapPermission_;
    bool failsSourceCreation_ = false;
    bool failsKeyboardEventCreation_ = false;

    mutable std::mutex postedMutex_;
    std::vector<PostedEvent> posted_;
    std::vector<DeliveredEvent> delivered_;

    bool holding_ = false;
    bool holdRequested_ = false;
    double holdLatency_ = 0;
    std::function<bool(const platform::Event&)> refusesPosts_;
    std::function<bool(const platform::Event&)> losesPosts_;
    std::vector<platform::Event> held_;
    // The user's events on their way, in the order typed.
    std::deque<platform::Event> userEvents_;
};

}  // namespace parlivox::sim
