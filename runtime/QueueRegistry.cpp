// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/QueueRegistry.h"

#include "runtime/ThreadQueue.h"

namespace parlivox::runtime {

QueueRegistry::~QueueRegistry() { clear(); }

std::shared_ptr<SerialQueue> QueueRegistry::queue(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto& queue = queues_[label];
    if (!queue) queue = std::make_shared<ThreadQueue>(label);
    return queue;
}

void QueueRegistry::clear() {
    // A queue finishes its work before its thread ends, and that work may still ask for a queue:
    // the threads are joined outside the lock, until no work made a new queue meanwhile.
    for (;;) {
        decltype(queues_) queues;
        {
            std::lock_guard lock(mutex_);
            if (queues_.empty()) return;
            queues.swap(queues_);
        }
        queues.clear();
    }
}

}  // namespace parlivox::runtime
