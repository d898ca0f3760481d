#pragma once

#include "platform/EventTap.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace parlivox {

/// Replaces the word before the caret in the focused application with synthetic key events:
/// Delete presses, then one Unicode key press per character. All posting happens on a private
/// serial queue because the sequence pauses; the main thread stays free for the event tap.
class KeySimulator : public std::enable_shared_from_this<KeySimulator> {
public:
    static constexpr std::int64_t backspacesPerBatch = 20;
    static constexpr double pauseBetweenBatches = 0.010;
    static constexpr double pauseBeforeTyping = 0.020;
    static constexpr double pauseAfterCharacter = 0.002;
    static constexpr const char* simulationQueueLabel = "com.parlivox.keysimulator";

    /// Work items hold the simulator weakly, so it must live in a shared_ptr.
    static std::shared_ptr<KeySimulator> create();

    KeySimulator(const KeySimulator&) = delete;
    KeySimulator& operator=(const KeySimulator&) = delete;

    /// How a replacement ended: the field shows it; the platform refused the first Delete, and
    /// nothing was posted at all; or it was posted and the platform knows the field does not show it.
    enum class Delivery { delivered, refused, notShown };
    /// Runs on the main thread once the text is posted and the platform has said whether the field
    /// shows it.
    using Completion = std::function<void(Delivery)>;

    /// Main thread. Erases `deleteCount` characters, types `newText`, then runs `completion` on the
    /// main thread. Returns at once. Nothing is posted, and `completion` never runs, if the
    /// simulator is released before its turn on the queue.
    void replaceText(std::int64_t deleteCount, std::string newText, Completion completion);

private:
    KeySimulator();

    /// False when the first Delete was refused; nothing is posted then.
    bool postBackspaces(platform::EventSystem& events, std::int64_t count);
    void typeText(const std::string& text, platform::EventSystem& events);

    runtime::Runtime& runtime_;
    std::shared_ptr<runtime::SerialQueue> simulationQueue_;
};

}  // namespace parlivox
