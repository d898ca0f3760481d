// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace parlivox::platform {

/// A handler's registration: the handler is called until this object goes or is reset, never after.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

/// The handlers of one kind of notice, each registered by a Subscription. A subscription may
/// outlive the list: dropping it then does nothing. Not thread-safe: one thread adds and notifies.
template <typename... Args>
class ObserverList {
public:
    using Handler = std::function<void(Args...)>;

    Subscription add(Handler handler) {
        const std::uint64_t token = state_->nextToken++;
        state_->handlers.emplace(token, std::move(handler));
        return Subscription([weak = std::weak_ptr<State>(state_), token] {
            if (auto state = weak.lock()) state->handlers.erase(token);
        });
    }

    /// Calls each handler registered now; a handler may end its own or another's subscription, and
    /// one ended before its turn is not called.
    void notify(Args... args) const {
        std::vector<std::uint64_t> tokens;
        tokens.reserve(state_->handlers.size());
        for (const auto& entry : state_->handlers) tokens.push_back(entry.first);
        for (const auto token : tokens) {
            const auto found = state_->handlers.find(token);
            if (found == state_->handlers.end()) continue;
            auto handler = found->second;  // a copy: the handler may end its own subscription
            handler(args...);
        }
    }

    std::size_t size() const { return state_->handlers.size(); }
    bool empty() const { return state_->handlers.empty(); }

private:
    struct State {
        std::map<std::uint64_t, Handler> handlers;
        std::uint64_t nextToken = 1;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace parlivox::platform
