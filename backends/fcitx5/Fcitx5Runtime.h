// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/QueueRegistry.h"
#include "runtime/Runtime.h"

#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>

#include <cstdint>
#include <map>
#include <memory>
#include <thread>

namespace parlivox::fcitx5 {

/// The runtime inside fcitx5: the main queue and timers on fcitx5's event loop (the thread that
/// makes the runtime), serial queues on threads of their own that hand work back through fcitx5's
/// dispatcher. Every main-queue task, whichever thread sends it, goes through that one dispatcher,
/// so tasks keep their order. Work still pending when the runtime goes is dropped, never run.
class Fcitx5Runtime final : public runtime::Runtime {
public:
    explicit Fcitx5Runtime(fcitx::EventLoop& loop);
    ~Fcitx5Runtime() override;
    Fcitx5Runtime(const Fcitx5Runtime&) = delete;
    Fcitx5Runtime& operator=(const Fcitx5Runtime&) = delete;

    void async(runtime::Task task) override;
    void asyncAfter(double seconds, runtime::Task task) override;
    std::shared_ptr<runtime::SerialQueue> serialQueue(const std::string& label) override;
    std::shared_ptr<runtime::Timer> scheduleTimer(double interval, bool repeats, runtime::Task action) override;
    runtime::WallTime now() const override;
    void pause(double seconds) override;
    bool isMainThread() const override;

    /// Timed tasks waiting on the loop; none when the addon is idle.
    std::size_t pendingTimedTasks() const;

private:
    class LoopTimer;

    /// Main thread: runs `task` after `usec` microseconds of the monotonic clock; the key
    /// cancels it.
    std::uint64_t addTimed(std::uint64_t usec, runtime::Task task);
    void cancelTimed(std::uint64_t key);

    fcitx::EventLoop& loop_;
    const std::thread::id mainThread_;
    fcitx::EventDispatcher dispatcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<std::uint64_t, std::unique_ptr<fcitx::EventSourceTime>> timed_;
    std::uint64_t nextKey_ = 1;
    runtime::QueueRegistry queues_;
};

}  // namespace parlivox::fcitx5
