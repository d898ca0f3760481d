// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRuntime.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace parlivox::app {

namespace {

using Clock = std::chrono::steady_clock;

// Far enough for any real delay, near enough that adding it to the clock cannot overflow.
constexpr double longestDelay = 365.0 * 24 * 3600;
// Qt takes an int of milliseconds; a longer wait is armed again when this one ends.
constexpr std::chrono::milliseconds longestWait = std::chrono::hours(24);

Clock::duration delayOf(double seconds) {
    // Rounded up so nothing runs early; NaN and negative delays mean now.
    if (!(seconds > 0)) return Clock::duration::zero();
    return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(std::min(seconds, longestDelay)));
}

bool applicationIsGone() { return QCoreApplication::instance() == nullptr; }

}  // namespace

/// Main-thread work on Qt's event loop: posted tasks in submission order, and tasks by due time
/// behind one precise Qt timer, armed for the earliest and stopped when none is left, so an idle
/// program is never woken.
class QtRuntime::Schedule {
public:
    struct Key {
        Clock::time_point due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    explicit Schedule(std::thread::id mainThread) : mainThread_(mainThread) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { runDue(); });
    }

    void post(runtime::Task task) {
        // Without an application nothing would ever deliver it.
        if (applicationIsGone()) return;
        QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
    }

    /// The task's place in the schedule, or none when it was dropped.
    std::optional<Key> add(Clock::time_point due, runtime::Task task) {
        if (applicationIsGone()) return std::nullopt;
        Key key;
        bool earliest = false;
        {
            std::lock_guard lock(mutex_);
            key = Key{due, sequence_++};
            const auto added = tasks_.emplace(key, std::move(task)).first;
            earliest = added == tasks_.begin();
        }
        if (earliest) rearm();
        return key;
    }

    void remove(const Key& key) {
        decltype(tasks_)::node_type removed;  // released outside the lock: it may hold anything
        bool wasEarliest = false;
        {
            std::lock_guard lock(mutex_);
            auto found = tasks_.find(key);
            if (found == tasks_.end()) return;
            wasEarliest = found == tasks_.begin();
            removed = tasks_.extract(found);
        }
        if (wasEarliest) rearm();
    }

private:
    void rearm() {
        if (std::this_thread::get_id() == mainThread_) {
            arm();
            return;
        }
        // Qt timers belong to their thread: the main thread arms it, once for many requests.
        {
            std::lock_guard lock(mutex_);
            if (armRequested_) return;
            armRequested_ = true;
        }
        QMetaObject::invokeMethod(
            &context_, [this] { arm(); }, Qt::QueuedConnection);
    }

    void arm() {
        std::optional<Clock::time_point> next;
        {
            std::lock_guard lock(mutex_);
            armRequested_ = false;
            if (!tasks_.empty()) next = tasks_.begin()->first.due;
        }
        if (!next || applicationIsGone()) {
            timer_.stop();
            return;
        }
        // Whole milliseconds, rounded up; the clock is checked again when the timer fires.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        timer_.start(std::clamp(wait, std::chrono::milliseconds::zero(), longestWait));
    }

    void runDue() {
        // Only what was due when the timer fired: work that keeps scheduling more for "now" must
        // not hold the event loop.
        const auto now = Clock::now();
        std::uint64_t limit = 0;
        {
            std::lock_guard lock(mutex_);
            limit = sequence_;
        }
        for (;;) {
            runtime::Task task;
            {
                std::lock_guard lock(mutex_);
                auto first = tasks_.begin();
                if (first == tasks_.end() || now < first->first.due || first->first.sequence >= limit) break;
                task = std::move(first->second);
                tasks_.erase(first);
            }
            task();
        }
        arm();
    }

    const std::thread::id mainThread_;
    QObject context_;  // posted work is dropped with it
    QTimer timer_;
    std::mutex mutex_;
    std::map<Key, runtime::Task> tasks_;
    std::uint64_t sequence_ = 0;
    bool armRequested_ = false;
};

/// A main-loop timer. Its pending firing holds it, so a timer nobody else holds still fires;
/// invalidating takes that firing off the schedule, so it wakes nothing either.
class QtRuntime::QtTimer final : public runtime::Timer, public std::enable_shared_from_this<QtTimer> {
public:
    QtTimer(std::weak_ptr<Schedule> schedule, Clock::duration interval, bool repeats, runtime::Task action)
        : schedule_(std::move(schedule)), interval_(interval), repeats_(repeats), action_(std::move(action)) {}

    void start() { scheduleFiring(); }

    void invalidate() override {
        valid_ = false;
        std::optional<Schedule::Key> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        if (!pending) return;
        if (auto schedule = schedule_.lock()) schedule->remove(*pending);
    }

    bool isValid() const override { return valid_; }

private:
    void scheduleFiring() {
        std::lock_guard lock(mutex_);
        auto schedule = schedule_.lock();
        if (schedule) pending_ = schedule->add(Clock::now() + interval_, [self = shared_from_this()] { self->fire(); });
        // The runtime or the application is gone: it will never fire again.
        if (!pending_) valid_ = false;
    }

    void fire() {
        {
            std::lock_guard lock(mutex_);
            pending_.reset();
        }
        if (!valid_) return;
        if (repeats_) {
            scheduleFiring();
        } else {
            valid_ = false;
        }
        action_();
    }

    std::weak_ptr<Schedule> schedule_;
    const Clock::duration interval_;
    const bool repeats_;
    runtime::Task action_;
    std::atomic<bool> valid_{true};
    std::mutex mutex_;
    std::optional<Schedule::Key> pending_;
};

QtRuntime::QtRuntime() : mainThread_(std::this_thread::get_id()), schedule_(std::make_shared<Schedule>(mainThread_)) {}

QtRuntime::~QtRuntime() {
    // Queued work may still post to the main queue: the queues end first, and what they posted is
    // dropped with the schedule.
    queues_.clear();
    schedule_.reset();
}

// `schedule_` is null only while the runtime goes away; work that arrives then is dropped.

void QtRuntime::async(runtime::Task task) {
    if (schedule_) schedule_->post(std::move(task));
}

void QtRuntime::asyncAfter(double seconds, runtime::Task task) {
    if (schedule_) schedule_->add(Clock::now() + delayOf(seconds), std::move(task));
}

std::shared_ptr<runtime::SerialQueue> QtRuntime::serialQueue(const std::string& label) { return queues_.queue(label); }

std::shared_ptr<runtime::Timer> QtRuntime::scheduleTimer(double interval, bool repeats, runtime::Task action) {
    auto timer = std::make_shared<QtTimer>(schedule_, delayOf(interval), repeats, std::move(action));
    timer->start();
    return timer;
}

runtime::WallTime QtRuntime::now() const { return std::chrono::system_clock::now(); }

void QtRuntime::pause(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(delayOf(seconds));
}

bool QtRuntime::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace parlivox::app
