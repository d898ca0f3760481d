// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/HeldInput.h"

#include <algorithm>

namespace parlivox::x11 {

void HeldInput::startRecording(const std::vector<std::uint16_t>& devices) {
    std::lock_guard lock(mutex_);
    active_ = true;
    devices_ = {devices.begin(), devices.end()};
    recorded_.clear();
    masterFirst_.clear();
    foreign_ = 0;
    spoiling_ = 0;
}

void HeldInput::stopRecording() {
    std::lock_guard lock(mutex_);
    active_ = false;
    devices_.clear();
    masterFirst_.clear();
}

bool HeldInput::isRecording(std::uint16_t device) const {
    std::lock_guard lock(mutex_);
    return devices_.count(device) != 0;
}

void HeldInput::deviceKey(std::uint16_t device, std::uint8_t keycode, bool pressed, std::uint32_t time) {
    {
        std::lock_guard lock(mutex_);
        down_[device].set(keycode, pressed);
        if (devices_.count(device) != 0) record({device, {keycode, pressed, time}});
    }
    changed_.notify_all();
}

void HeldInput::record(const Entry& entry) {
    const auto early =
        std::find_if(masterFirst_.begin(), masterFirst_.end(), [&](const Entry& other) { return same(other, entry); });
    if (early != masterFirst_.end()) {
        masterFirst_.erase(early);
        return;
    }
    recorded_.push_back(entry);
}

void HeldInput::masterKey(std::uint16_t device, std::uint8_t keycode, bool pressed) {
    std::lock_guard lock(mutex_);
    if (devices_.count(device) == 0) return;
    const Entry entry{device, {keycode, pressed, 0}};
    // The device's own copy comes right before; the newest match is it.
    const auto own =
        std::find_if(recorded_.rbegin(), recorded_.rend(), [&](const Entry& other) { return same(other, entry); });
    if (own != recorded_.rend()) {
        recorded_.erase(std::next(own).base());
        return;
    }
    masterFirst_.push_back(entry);
}

void HeldInput::foreignInput(bool amidProgramKeys) {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    ++foreign_;
    if (amidProgramKeys) ++spoiling_;
}

std::vector<HeldInput::Key> HeldInput::take() {
    std::lock_guard lock(mutex_);
    std::vector<Key> keys;
    keys.reserve(recorded_.size());
    for (const auto& entry : recorded_) keys.push_back(entry.key);
    recorded_.clear();
    return keys;
}

std::size_t HeldInput::foreignInputCount() const {
    std::lock_guard lock(mutex_);
    return foreign_;
}

std::size_t HeldInput::foreignInputAmidProgramKeys() const {
    std::lock_guard lock(mutex_);
    return spoiling_;
}

bool HeldInput::anyKeyDown() const {
    for (const auto device : devices_) {
        const auto found = down_.find(device);
        if (found != down_.end() && found->second.any()) return true;
    }
    return false;
}

bool HeldInput::waitUntilKeysUp(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return !anyKeyDown(); });
}

}  // namespace parlivox::x11
