// SPDX-License-Identifier: GPL-3.0-or-later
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
        if (alive.lock()) observers_.notify();
    });
}

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    return platform::RunningApplication{frontmost_->localizedName(), frontmost_->processIdentifier()};
}

platform::Subscription SimWorkspace::addActivationObserver(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

}  // namespace parlivox::sim
