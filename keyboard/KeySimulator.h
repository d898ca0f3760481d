// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/FieldCheck.h"
#include "platform/EventTap.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
    /// A field followed through the accessibility interface is read once the keys are out, and
    /// then this often while it lags.
    static constexpr double checkInterval = 0.005;
    /// A field unchanged this long has taken every key it will take.
    static constexpr double settleTime = 0.25;
    /// The longest a field is waited for at each step.
    static constexpr double checkLimit = 2.0;
    /// How often what a field lost is sent again before the replacement counts as not shown.
    static constexpr int repairLimit = 2;
    /// The pause after each key for an application that lost keys sent at the usual pace.
    static constexpr double slowPace = 0.010;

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
    /// The same, followed in the field through `check`, which is read once the keys are out (a
    /// field that keeps up gets the word as fast as without it): what the field lost is erased and
    /// typed again at a pace it takes, which the application keeps from then on, and the completion
    /// comes once the field shows the new text, or with `notShown` once it is clear that it will
    /// not. Where the field stops telling, it counts as shown, as without a check.
    void replaceText(std::int64_t deleteCount, std::string newText, Completion completion, FieldCheck check);

    /// Applications (by process) that lost keys sent at the usual pace. Main thread.
    const std::set<std::int32_t>& slowApplications() const { return slowApplications_; }

private:
    KeySimulator();

    struct Run;
    /// On the queue: erases, then types, `pace` before each key (0: the usual pace), then hands the
    /// run back to the main thread to watch. Refused first Delete: the run ends there.
    void post(const std::shared_ptr<Run>& run, std::int64_t erase, std::string type, double pace);
    /// Main thread: reads the field and decides what comes next.
    void watch(const std::shared_ptr<Run>& run);
    void watchAgain(const std::shared_ptr<Run>& run);
    void repair(const std::shared_ptr<Run>& run, const std::vector<text::Character>& shown);
    /// Main thread: the platform says its last word on what was posted, then the completion runs.
    void finish(const std::shared_ptr<Run>& run, Delivery delivery);

    /// False when the first Delete was refused; nothing is posted then.
    bool postBackspaces(platform::EventSystem& events, std::int64_t count, double pace = 0);
    void typeText(const std::string& text, platform::EventSystem& events, double pace = 0);

    runtime::Runtime& runtime_;
    std::shared_ptr<runtime::SerialQueue> simulationQueue_;
    std::set<std::int32_t> slowApplications_;
};

}  // namespace parlivox
