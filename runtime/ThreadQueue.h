// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Runtime.h"

#include <memory>
#include <string>
#include <thread>

namespace parlivox::runtime {

/// A serial queue with a thread of its own. Work submitted before the queue goes away still runs;
/// the destructor waits for it.
class ThreadQueue final : public SerialQueue {
public:
    explicit ThreadQueue(std::string label);
    ~ThreadQueue() override;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    const std::string& label() const override { return label_; }
    void async(Task task) override;

private:
    struct Work;

    static void loop(const std::shared_ptr<Work>& work);

    std::string label_;
    std::shared_ptr<Work> work_;  // shared with the thread, which may outlive the queue
    std::thread thread_;
};

}  // namespace parlivox::runtime
