#pragma once

#include "backends/x11/X11EventTranslator.h"
#include "backends/x11/X11Keymap.h"

#include <memory>
#include <mutex>

namespace parlivox::x11 {

/// The keyboard as the reader last saw it, for the typer: the keymap (replaced whole when the
/// server's changes) and the modifier keys the user holds.
class KeyboardView {
public:
    explicit KeyboardView(std::shared_ptr<const X11Keymap> keymap) : keymap_(std::move(keymap)) {}

    std::shared_ptr<const X11Keymap> keymap() const {
        std::lock_guard lock(mutex_);
        return keymap_;
    }
    void setKeymap(std::shared_ptr<const X11Keymap> keymap) {
        std::lock_guard lock(mutex_);
        keymap_ = std::move(keymap);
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

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const X11Keymap> keymap_;
    HeldKeys userModifiers_;
    Locks locks_;
};

}  // namespace parlivox::x11
