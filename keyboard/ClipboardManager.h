// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

#include <cstdint>
#include <optional>
#include <string>

namespace parlivox {

/// The general pasteboard and the synthetic Cmd+C / Cmd+V that make the frontmost application
/// copy or paste. Holds no mutable state. Main thread only.
class ClipboardManager {
public:
    /// Seconds the main thread waits after each synthetic key event, so the application sees it.
    static constexpr double keyEventPause = 0.02;

    /// The one instance; it exists from the start and is never released.
    static const ClipboardManager& shared();

    /// The pasteboard's plain-text string, or none.
    std::optional<std::string> readText() const;
    /// Empties the pasteboard and puts `text` on it as its plain-text string (empty included).
    void writeText(const std::string& text) const;

    /// Everything on the pasteboard, every content type, or none when it is empty. Unlike
    /// `readText()`, this keeps images, files and rich text that a conversion would otherwise destroy.
    std::optional<platform::Pasteboard::Contents> saveContents() const;
    /// Puts saved contents back whole, replacing whatever is on the pasteboard now.
    void restoreContents(const platform::Pasteboard::Contents& saved) const;

    /// Posts Cmd+C: C down, pause, C up, pause. False when the platform refused the shortcut
    /// (it would interrupt a terminal): nothing reached the application.
    bool simulateCopy() const;
    /// Posts Cmd+V: V down, pause, V up, pause. False when the platform refused it.
    bool simulatePaste() const;

    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

private:
    constexpr ClipboardManager() = default;

    bool simulateCommandKey(std::uint16_t keyCode) const;
};

}  // namespace parlivox
