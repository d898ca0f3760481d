// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/KeyRepeat.h"
#include "backends/x11/X11EventTranslator.h"
#include "backends/x11/X11Keymap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace parlivox::x11 {

/// The keyboard as the reader last saw it, for the typer: the keymap (replaced whole when the
/// server's changes), the modifier keys the user holds and the keys down on the master keyboard.
class KeyboardView {
public:
    explicit KeyboardView(std::shared_ptr<const X11Keymap> keymap) : keymap_(std::move(keymap)) {}

    std::shared_ptr<const X11Keymap> keymap() const {
        std::lock_guard lock(mutex_);
        return keymap_;
    }
    /// The keymap and the number of changes of the server's keymap it takes in.
    std::pair<std::shared_ptr<const X11Keymap>, std::uint64_t> keymapAndGeneration() const {
        std::lock_guard lock(mutex_);
        return {keymap_, generation_};
    }
    /// A keymap read from the server after `generation` changes of it had been seen.
    void setKeymap(std::shared_ptr<const X11Keymap> keymap, std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        keymap_ = std::move(keymap);
        generation_ = generation;
    }
    /// The reader saw the server's keymap change; the keymap here is behind until it is read again.
    void noteKeymapChange() {
        std::lock_guard lock(mutex_);
        ++changesSeen_;
    }
    std::uint64_t keymapChangesSeen() const {
        std::lock_guard lock(mutex_);
        return changesSeen_;
    }
    /// The group locked and the modifiers locked, as the server last reported them.
    struct Locks {
        std::uint32_t group = 0;
        std::uint32_t modifiers = 0;
    };
    Locks locks() const {
        std::lock_guard lock(mutex_);
        return locks_;
    }
    void setLocks(const Locks& locks) {
        std::lock_guard lock(mutex_);
        locks_ = locks;
    }

    HeldKeys userModifiers() const {
        std::lock_guard lock(mutex_);
        return userModifiers_;
    }
    void setUserModifiers(const HeldKeys& keys) {
        std::lock_guard lock(mutex_);
        userModifiers_ = keys;
    }

    /// A key the master keyboard has down: the device whose press it processed, when (the
    /// server's time), and how many of the server's repeats of it the applications got since.
    struct KeyDown {
        std::uint16_t device = 0;  // 0: up
        std::uint32_t pressTime = 0;
        std::uint32_t repeats = 0;
    };
    using KeysDown = std::array<KeyDown, 256>;
    KeysDown masterKeysDown() const {
        std::lock_guard lock(mutex_);
        return masterKeysDown_;
    }
    void setMasterKey(std::uint8_t keycode, bool pressed, std::uint16_t device, std::uint32_t time) {
        std::lock_guard lock(mutex_);
        masterKeysDown_[keycode] = pressed ? KeyDown{device, time, 0} : KeyDown{};
    }
    void countRepeat(std::uint8_t keycode) {
        std::lock_guard lock(mutex_);
        ++masterKeysDown_[keycode].repeats;
    }

    /// The server's repeat settings.
    KeyRepeat::Controls repeatControls() const {
        std::lock_guard lock(mutex_);
        return repeatControls_;
    }
    void setRepeatControls(const KeyRepeat::Controls& controls) {
        std::lock_guard lock(mutex_);
        repeatControls_ = controls;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const X11Keymap> keymap_;
    std::uint64_t generation_ = 0;
    std::uint64_t changesSeen_ = 0;
    HeldKeys userModifiers_;
    Locks locks_;
    KeysDown masterKeysDown_{};
    KeyRepeat::Controls repeatControls_;
};

}  // namespace parlivox::x11
