#include "backends/sim/SimWorkspace.h"

#include <algorithm>

namespace parlivox::sim {

SimWorkspace::SimWorkspace(runtime::Runtime& runtime) : runtime_(runtime) {}

SimWorkspace::~SimWorkspace() = default;

SimApplication& SimWorkspace::launch(std::string name) {
    applications_.push_back(std::make_unique<SimApplication>(std::move(name), nextProcessIdentifier_++));
    SimApplication& launched = *applications_.back();
    if (!frontmost_) frontmost_ = &launched;
    return launched;
}

void SimWorkspace::terminate(SimApplication& application) {
    if (frontmost_ == &application) frontmost_ = nullptr;
    std::erase_if(applications_, [&](const auto& running) { return running.get() == &application; });
}

SimApplication* SimWorkspace::application(std::int32_t processIdentifier) {
    for (const auto& running : applications_) {
        if (running->processIdentifier() == processIdentifier) return running.get();
    }
    return nullptr;
}

SimApplication* SimWorkspace::applicationNamed(const std::string& name) {
    for (const auto& running : applications_) {
        if (running->localizedName() == name) return running.get();
    }
    return nullptr;
}

std::vector<SimApplication*> SimWorkspace::applications() {
    std::vector<SimApplication*> all;
    for (const auto& running : applications_) all.push_back(running.get());
    return all;
}

void SimWorkspace::activate(SimApplication& application) {
    if (frontmost_ == &application) return;
    // The field losing the focus drops the accent a dead key left waiting.
    if (frontmost_) frontmost_->cancelComposing();
    frontmost_ = &application;
    notifyActivation();
}

void SimWorkspace::notifyActivation() {
    std::weak_ptr<bool> alive = alive_;
    runtime_.async([this, alive] {
        if (!alive.lock()) return;
        // Observers may remove themselves, or others, while being told.
        std::vector<std::uint64_t> tokens;
        for (const auto& [token, handler] : observers_) tokens.push_back(token);
        for (auto token : tokens) {
            auto found = observers_.find(token);
            if (found == observers_.end()) continue;
            auto handler = found->second;
            handler();
        }
    });
}

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    return platform::RunningApplication{frontmost_->localizedName(), frontmost_->processIdentifier()};
}

std::uint64_t SimWorkspace::addActivationObserver(std::function<void()> handler) {
    const auto token = nextToken_++;
    observers_.emplace(token, std::move(handler));
    return token;
}

void SimWorkspace::removeActivationObserver(std::uint64_t token) { observers_.erase(token); }

}  // namespace parlivox::sim
