#include "platform/MainQueueNotificationCenter.h"

namespace parlivox::platform {

MainQueueNotificationCenter::MainQueueNotificationCenter(runtime::Runtime& runtime) : runtime_(runtime) {}

std::uint64_t MainQueueNotificationCenter::addObserver(const std::string& name, std::function<void()> handler) {
    const std::uint64_t token = state_->nextToken++;
    state_->observers.emplace(token, Observer{name, std::move(handler)});
    return token;
}

void MainQueueNotificationCenter::removeObserver(std::uint64_t token) { state_->observers.erase(token); }

void MainQueueNotificationCenter::post(const std::string& name) {
    runtime_.async([weak = std::weak_ptr<State>(state_), name] {
        // Observers are read on the main thread only, at delivery.
        for (std::uint64_t token = 1;;) {
            auto state = weak.lock();
            if (!state) return;
            auto next = state->observers.lower_bound(token);
            while (next != state->observers.end() && next->second.name != name) ++next;
            if (next == state->observers.end()) return;
            token = next->first + 1;
            auto handler = next->second.handler;  // a copy: the handler may remove itself
            handler();
        }
    });
}

}  // namespace parlivox::platform
