// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Runtime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

namespace parlivox::fcitx5 {

namespace {

// Far enough for any real delay, near enough that adding it to the clock cannot overflow.
constexpr double longestDelay = 365.0 * 24 * 3600;
// sd-event takes an accuracy of 0 for its default of a quarter second: ask for the exact time.
constexpr std::uint64_t exactly = 1;

std::uint64_t microsecondsOf(double seconds) {
    // Rounded up so nothing runs early; NaN and negative delays mean now.
    if (!(seconds > 0)) return 0;
    return static_cast<std::uint64_t>(std::ceil(std::min(seconds, longestDelay) * 1e6));
}

std::uint64_t monotonicNow() { return fcitx::now(CLOCK_MONOTONIC); }

}  // namespace

/// A main-loop timer. Its pending firing holds it, so a timer nobody else holds still fires;
/// invalidating takes that firing off the loop, so it wakes nothing either.
class Fcitx5Runtime::LoopTimer final : public runtime::Timer, public std::enable_shared_from_this<LoopTimer> {
public:
    LoopTimer(Fcitx5Runtime& runtime, std::uint64_t interval, bool repeats, runtime::Task action)
        : runtime_(runtime),
          alive_(runtime.alive_),
          interval_(interval),
          repeats_(repeats),
          action_(std::move(action)) {}

    void start() { scheduleFiring(); }

    void invalidate() override {
        valid_ = false;
        if (alive_.expired()) return;
        runtime_.async([self = shared_from_this()] { self->cancel(); });
    }

    bool isValid() const override { return valid_; }

private:
    // Main thread.
    void cancel() {
        if (key_ == 0) return;
        runtime_.cancelTimed(std::exchange(key_, 0));
    }

    void scheduleFiring() {
        key_ = runtime_.addTimed(interval_, [self = shared_from_this()] { self->fire(); });
    }

    void fire() {
        key_ = 0;
        if (!valid_) return;
        if (repeats_) {
            scheduleFiring();
        } else {
            valid_ = false;
        }
        action_();
    }

    Fcitx5Runtime& runtime_;
    std::weak_ptr<bool> alive_;
    const std::uint64_t interval_;
    const bool repeats_;
    runtime::Task action_;
    std::atomic<bool> valid_{true};
    std::uint64_t key_ = 0;  // main thread
};

Fcitx5Runtime::Fcitx5Runtime(fcitx::EventLoop& loop) : loop_(loop), mainThread_(std::this_thread::get_id()) {
    dispatcher_.attach(&loop_);
}

Fcitx5Runtime::~Fcitx5Runtime() {
    // Queued work may still send tasks to the main queue: the queues end first, and what they
    // sent finds the runtime gone.
    queues_.clear();
    alive_.reset();
    dispatcher_.detach();
    timed_.clear();
}

void Fcitx5Runtime::async(runtime::Task task) {
    dispatcher_.schedule([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void Fcitx5Runtime::asyncAfter(double seconds, runtime::Task task) {
    const std::uint64_t delay = microsecondsOf(seconds);
    if (isMainThread()) {
        addTimed(delay, std::move(task));
        return;
    }
    // The loop is the main thread's: the deadline counts from now, not from the hand-over.
    const std::uint64_t due = monotonicNow() + delay;
    async([this, due, task = std::move(task)]() mutable {
        const std::uint64_t now = monotonicNow();
        addTimed(due > now ? due - now : 0, std::move(task));
    });
}

std::shared_ptr<runtime::SerialQueue> Fcitx5Runtime::serialQueue(const std::string& label) {
    return queues_.queue(label);
}

std::shared_ptr<runtime::Timer> Fcitx5Runtime::scheduleTimer(double interval, bool repeats, runtime::Task action) {
    auto timer = std::make_shared<LoopTimer>(*this, microsecondsOf(interval), repeats, std::move(action));
    if (isMainThread()) {
        timer->start();
    } else {
        async([timer] {
            if (timer->isValid()) timer->start();
        });
    }
    return timer;
}

runtime::WallTime Fcitx5Runtime::now() const { return std::chrono::system_clock::now(); }

void Fcitx5Runtime::pause(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microsecondsOf(seconds)));
}

bool Fcitx5Runtime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

std::size_t Fcitx5Runtime::pendingTimedTasks() const { return timed_.size(); }

std::uint64_t Fcitx5Runtime::addTimed(std::uint64_t usec, runtime::Task task) {
    const std::uint64_t key = nextKey_++;
    timed_[key] = loop_.addTimeEvent(CLOCK_MONOTONIC, monotonicNow() + usec, exactly,
                                     [this, key, task = std::move(task)](fcitx::EventSourceTime*, std::uint64_t) {
                                         // Off the table first: the task may schedule more.
                                         auto source = timed_.extract(key);
                                         task();
                                         return true;
                                     });
    return key;
}

void Fcitx5Runtime::cancelTimed(std::uint64_t key) { timed_.erase(key); }

}  // namespace parlivox::fcitx5
