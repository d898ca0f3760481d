// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"
#include "runtime/Runtime.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace parlivox::platform {

/// A distributed notification centre within the process: a posted name reaches its observers on the
/// main queue, after whatever is already queued there.
class MainQueueNotificationCenter final : public platform::NotificationCenter {
public:
    explicit MainQueueNotificationCenter(runtime::Runtime& runtime = runtime::Runtime::shared());
    MainQueueNotificationCenter(const MainQueueNotificationCenter&) = delete;
    MainQueueNotificationCenter& operator=(const MainQueueNotificationCenter&) = delete;

    Subscription addObserver(const std::string& name, std::function<void()> handler) override;

    /// Any thread. Observers removed before the delivery, or a centre gone by then, see nothing.
    void post(const std::string& name);
    /// Main thread: the observers are told now, before whatever is queued (a change the caller
    /// handles in order with the events that follow it).
    void postNow(const std::string& name);

    std::size_t observerCount() const;

private:
    using Observers = std::map<std::string, ObserverList<>>;

    static void notify(const std::weak_ptr<Observers>& observers, const std::string& name);

    runtime::Runtime& runtime_;
    // Shared with the queued deliveries, which hold it weakly.
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace parlivox::platform
