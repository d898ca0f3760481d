// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/RealRuntime.h"

#include <atomic>

namespace parlivox::runtime {

class RealRuntime::RealTimer final : public Timer {
public:
    void invalidate() override { valid_.store(false); }
    bool isValid() const override { return valid_.load(); }

private:
    std::atomic<bool> valid_{true};
};

RealRuntime::RealRuntime() : mainThread_(std::this_thread::get_id()) {}

RealRuntime::~RealRuntime() {
    // Queued work may still post to the main queue: the queues end while the rest is intact.
    queues_.clear();
}

void RealRuntime::schedule(Clock::time_point due, Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(Key{due, sequence_++}, std::move(task));
    }
    wake_.notify_one();
}

void RealRuntime::async(Task task) { schedule(Clock::now(), std::move(task)); }

void RealRuntime::asyncAfter(double seconds, Task task) {
    schedule(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
             std::move(task));
}

std::shared_ptr<SerialQueue> RealRuntime::serialQueue(const std::string& label) { return queues_.queue(label); }

std::shared_ptr<Timer> RealRuntime::scheduleTimer(double interval, bool repeats, Task action) {
    auto timer = std::make_shared<RealTimer>();
    auto fire = std::make_shared<std::function<void()>>();
    *fire = [this, timer, interval, repeats, action = std::move(action), fireWeak = std::weak_ptr(fire)]() {
        if (!timer->isValid()) return;
        if (repeats) {
            if (auto again = fireWeak.lock()) asyncAfter(interval, [again] { (*again)(); });
        } else {
            timer->invalidate();
        }
        action();
    };
    asyncAfter(interval, [fire] { (*fire)(); });
    return timer;
}

WallTime RealRuntime::now() const { return std::chrono::system_clock::now(); }

void RealRuntime::pause(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool RealRuntime::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void RealRuntime::run() {
    std::unique_lock lock(mutex_);
    mainThread_ = std::this_thread::get_id();
    while (!quitting_) {
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = tasks_.begin();
        if (first->first.due > Clock::now()) {
            wake_.wait_until(lock, first->first.due);
            continue;
        }
        Task task = std::move(first->second);
        tasks_.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
    // A quit asked for before the loop started still ends it; the next run starts afresh.
    quitting_ = false;
}

void RealRuntime::quit() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
}

}  // namespace parlivox::runtime
