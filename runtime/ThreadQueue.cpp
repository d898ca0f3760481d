// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/ThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace parlivox::runtime {

struct ThreadQueue::Work {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
};

ThreadQueue::ThreadQueue(std::string label)
    : label_(std::move(label)), work_(std::make_shared<Work>()), thread_([work = work_] { loop(work); }) {}

ThreadQueue::~ThreadQueue() {
    {
        std::lock_guard lock(work_->mutex);
        work_->stopping = true;
    }
    work_->wake.notify_one();
    // The last handle can go with a task of this very queue; the thread cannot wait for itself,
    // so it finishes the remaining work on its own.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void ThreadQueue::async(Task task) {
    {
        std::lock_guard lock(work_->mutex);
        work_->tasks.push_back(std::move(task));
    }
    work_->wake.notify_one();
}

void ThreadQueue::loop(const std::shared_ptr<Work>& work) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(work->mutex);
            work->wake.wait(lock, [&] { return work->stopping || !work->tasks.empty(); });
            // Work already submitted still runs before the queue goes away.
            if (work->tasks.empty()) return;
            task = std::move(work->tasks.front());
            work->tasks.pop_front();
        }
        task();
    }
}

}  // namespace parlivox::runtime
