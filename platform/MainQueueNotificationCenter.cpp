// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MainQueueNotificationCenter.h"

namespace parlivox::platform {

MainQueueNotificationCenter::MainQueueNotificationCenter(runtime::Runtime& runtime) : runtime_(runtime) {}

Subscription MainQueueNotificationCenter::addObserver(const std::string& name, std::function<void()> handler) {
    return (*observers_)[name].add(std::move(handler));
}

std::size_t MainQueueNotificationCenter::observerCount() const {
    std::size_t count = 0;
    for (const auto& [name, list] : *observers_) count += list.size();
    return count;
}

void MainQueueNotificationCenter::notify(const std::weak_ptr<Observers>& weak, const std::string& name) {
    // Observers are read on the main thread only, at delivery.
    auto observers = weak.lock();
    if (!observers) return;
    if (const auto found = observers->find(name); found != observers->end()) found->second.notify();
}

void MainQueueNotificationCenter::post(const std::string& name) {
    runtime_.async([weak = std::weak_ptr<Observers>(observers_), name] { notify(weak, name); });
}

void MainQueueNotificationCenter::postNow(const std::string& name) { notify(observers_, name); }

}  // namespace parlivox::platform
