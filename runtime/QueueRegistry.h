// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Runtime.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace parlivox::runtime {

/// A runtime's serial queues by label, each a thread of its own, made on first use.
class QueueRegistry {
public:
    QueueRegistry() = default;
    ~QueueRegistry();
    QueueRegistry(const QueueRegistry&) = delete;
    QueueRegistry& operator=(const QueueRegistry&) = delete;

    /// The queue with this label; callable from any thread, also from a queue's own work.
    std::shared_ptr<SerialQueue> queue(const std::string& label);

    /// Lets every queue finish its work and drops it; a queue's thread ends with its last holder.
    void clear();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<SerialQueue>> queues_;
};

}  // namespace parlivox::runtime
