// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/QueueRegistry.h"
#include "runtime/Runtime.h"

#include <memory>
#include <thread>

namespace parlivox::app {

/// The runtime of the program on Qt: the main queue and timers run on the event loop of the thread
/// that makes it (the GUI thread), serial queues on threads of their own. Make it once the
/// QCoreApplication exists and destroy it on that same thread. Work still pending when the runtime
/// or the application goes away is dropped, never run.
class QtRuntime final : public runtime::Runtime {
public:
    QtRuntime();
    ~QtRuntime() override;
    QtRuntime(const QtRuntime&) = delete;
    QtRuntime& operator=(const QtRuntime&) = delete;

    void async(runtime::Task task) override;
    void asyncAfter(double seconds, runtime::Task task) override;
    std::shared_ptr<runtime::SerialQueue> serialQueue(const std::string& label) override;
    std::shared_ptr<runtime::Timer> scheduleTimer(double interval, bool repeats, runtime::Task action) override;
    runtime::WallTime now() const override;
    void pause(double seconds) override;
    bool isMainThread() const override;

    /// Lets every serial queue finish the work submitted to it, waiting for it: before the
    /// services that work uses go away.
    void finishQueues() { queues_.clear(); }

private:
    class Schedule;
    class QtTimer;

    const std::thread::id mainThread_;
    std::shared_ptr<Schedule> schedule_;  // timers reach it weakly, so they outlive it safely
    runtime::QueueRegistry queues_;
};

}  // namespace parlivox::app
