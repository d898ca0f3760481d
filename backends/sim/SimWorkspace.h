// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimApplication.h"
#include "platform/Workspace.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parlivox::sim {

/// The running applications of the simulated desktop and which one is frontmost.
class SimWorkspace final : public platform::Workspace {
public:
    explicit SimWorkspace(runtime::Runtime& runtime = runtime::Runtime::shared());
    ~SimWorkspace() override;
    SimWorkspace(const SimWorkspace&) = delete;
    SimWorkspace& operator=(const SimWorkspace&) = delete;

    /// Launches an application; process ids are handed out from 1001 up. The first one launched
    /// becomes frontmost without an activation notice (it was there before anyone listened).
    SimApplication& launch(std::string name);
    /// Quits an application; if it was frontmost, none is.
    void terminate(SimApplication& application);

    SimApplication* application(std::int32_t processIdentifier);
    SimApplication* applicationNamed(const std::string& name);
    SimApplication* frontmost() { return frontmost_; }
    std::vector<SimApplication*> applications();

    /// Brings the application to the front; when it was not frontmost already, the activation
    /// observers hear it on the main queue.
    void activate(SimApplication& application);

    // platform::Workspace
    std::optional<platform::RunningApplication> frontmostApplication() override;
    bool frontmostIsTerminal() override { return frontmost_ && frontmost_->isTerminal(); }
    platform::Subscription addActivationObserver(std::function<void()> handler) override;

    std::size_t activationObserverCount() const { return observers_.size(); }

private:
    void notifyActivation();

    runtime::Runtime& runtime_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::unique_ptr<SimApplication>> applications_;
    SimApplication* frontmost_ = nullptr;
    std::int32_t nextProcessIdentifier_ = 1001;
    platform::ObserverList<> observers_;
};

}  // namespace parlivox::sim
