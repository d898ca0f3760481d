#pragma once

#include "platform/Workspace.h"
#include "runtime/Runtime.h"

#include <cstdint>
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

    std::uint64_t addObserver(const std::string& name, std::function<void()> handler) override;
    void removeObserver(std::uint64_t token) override;

    /// Any thread. Observers removed before the delivery, or a centre gone by then, see nothing.
    void post(const std::string& name);

    std::size_t observerCount() const { return state_->observers.size(); }

private:
    struct Observer {
        std::string name;
        std::function<void()> handler;
    };
    struct State {
        std::map<std::uint64_t, Observer> observers;
        std::uint64_t nextToken = 1;
    };

    runtime::Runtime& runtime_;
    // Shared with the queued deliveries, which hold it weakly.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace parlivox::platform
