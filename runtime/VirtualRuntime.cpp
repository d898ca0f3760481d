// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/VirtualRuntime.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace parlivox::runtime {

class VirtualRuntime::Queue final : public SerialQueue {
public:
    Queue(VirtualRuntime& owner, std::string label) : owner_(owner), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    // One loop runs everything in submission order, so a serial queue is a FIFO on that loop.
    void async(Task task) override { owner_.async(std::move(task)); }

private:
    VirtualRuntime& owner_;
    std::string label_;
};

class VirtualRuntime::VirtualTimer final : public Timer {
public:
    void invalidate() override { valid_ = false; }
    bool isValid() const override { return valid_; }

private:
    bool valid_ = true;
};

WallTime VirtualRuntime::defaultStart() {
    // On the local clock, because log stamps are local time: the same stamps in every time zone.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 9;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

VirtualRuntime::VirtualRuntime(WallTime start) : start_(start) {}
VirtualRuntime::~VirtualRuntime() = default;

void VirtualRuntime::schedule(double due, Task task) { tasks_.emplace(Key{due, sequence_++}, std::move(task)); }

void VirtualRuntime::async(Task task) { schedule(elapsed_, std::move(task)); }

void VirtualRuntime::asyncAfter(double seconds, Task task) {
    schedule(elapsed_ + std::max(seconds, 0.0), std::move(task));
}

std::shared_ptr<SerialQueue> VirtualRuntime::serialQueue(const std::string& label) {
    auto& queue = queues_[label];
    if (!queue) queue = std::make_shared<Queue>(*this, label);
    return queue;
}

std::shared_ptr<Timer> VirtualRuntime::scheduleTimer(double interval, bool repeats, Task action) {
    auto timer = std::make_shared<VirtualTimer>();
    std::weak_ptr<VirtualTimer> weak = timer;
    auto fire = std::make_shared<std::function<void()>>();
    // The timer lives as long as it is scheduled, whoever else holds it.
    *fire = [this, timer, interval, repeats, action = std::move(action), fireWeak = std::weak_ptr(fire)]() {
        if (!timer->isValid()) return;
        if (repeats) {
            if (auto again = fireWeak.lock()) schedule(elapsed_ + interval, [again] { (*again)(); });
        } else {
            timer->invalidate();
        }
        action();
    };
    schedule(elapsed_ + std::max(interval, 0.0), [fire] { (*fire)(); });
    return timer;
}

WallTime VirtualRuntime::now() const {
    // Rounded to whole ticks so that equal virtual intervals give equal wall-clock differences.
    return start_ + std::chrono::round<WallTime::duration>(std::chrono::duration<double>(elapsed_ + wallOffset_));
}

void VirtualRuntime::pause(double seconds) {
    if (seconds > 0) elapsed_ += seconds;
}

void VirtualRuntime::shiftWallClock(double seconds) { wallOffset_ += seconds; }

std::optional<double> VirtualRuntime::nextDueIn() const {
    if (tasks_.empty()) return std::nullopt;
    return std::max(tasks_.begin()->first.due - elapsed_, 0.0);
}

bool VirtualRuntime::runNext(double limit) {
    if (tasks_.empty()) return false;
    auto it = tasks_.begin();
    if (it->first.due > limit) return false;
    // A pause inside an earlier task may have carried the clock past this due time already.
    elapsed_ = std::max(elapsed_, it->first.due);
    Task task = std::move(it->second);
    tasks_.erase(it);
    task();
    return true;
}

void VirtualRuntime::runReady() {
    while (runNext(elapsed_)) {
    }
}

void VirtualRuntime::advance(double seconds) {
    const double target = elapsed_ + std::max(seconds, 0.0);
    while (runNext(target)) {
    }
    elapsed_ = std::max(elapsed_, target);
}

void VirtualRuntime::runUntilIdle(std::size_t maxTasks) {
    for (std::size_t i = 0; i < maxTasks; ++i) {
        if (!runNext(INFINITY)) return;
    }
    throw std::runtime_error("VirtualRuntime::runUntilIdle: still busy after the task limit");
}

}  // namespace parlivox::runtime
