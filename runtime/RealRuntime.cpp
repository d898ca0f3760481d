#include "runtime/RealRuntime.h"

#include <atomic>
#include <deque>

namespace parlivox::runtime {

/// A serial queue with a thread of its own, started on first use.
class RealRuntime::Queue final : public SerialQueue {
public:
    explicit Queue(std::string label) : label_(std::move(label)), thread_([this] { loop(); }) {}

    ~Queue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    const std::string& label() const override { return label_; }

    void async(Task task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void loop() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // Work already submitted still runs before the queue goes away.
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

class RealRuntime::RealTimer final : public Timer {
public:
    void invalidate() override { valid_.store(false); }
    bool isValid() const override { return valid_.load(); }

private:
    std::atomic<bool> valid_{true};
};

RealRuntime::RealRuntime() : mainThread_(std::this_thread::get_id()) {}

RealRuntime::~RealRuntime() {
    // Serial queues finish their work before their threads end; that work may still ask for a
    // queue, so the threads are joined outside the lock.
    decltype(queues_) queues;
    {
        std::lock_guard lock(queuesMutex_);
        queues.swap(queues_);
    }
    queues.clear();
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

std::shared_ptr<SerialQueue> RealRuntime::serialQueue(const std::string& label) {
    std::lock_guard lock(queuesMutex_);
    auto& queue = queues_[label];
    if (!queue) queue = std::make_shared<Queue>(label);
    return queue;
}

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
