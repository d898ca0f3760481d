#pragma once

#include "keyboard/DoubleShiftDetector.h"
#include "keyboard/KeyBuffer.h"
#include "keyboard/KeySimulator.h"
#include "layout/LayoutMapping.h"
#include "platform/EventTap.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parlivox {

/// The hub of the keyboard engine: owns the event tap and the engine components, feeds key-downs
/// to the buffer and Shift changes to the detector, clears the buffer when the text context
/// changes, and runs the conversion actions after a double Shift. Every event passes on
/// unchanged. Main thread only.
class KeyboardMonitor : public std::enable_shared_from_this<KeyboardMonitor> {
public:
    static constexpr std::uint64_t eventMask =
        platform::eventMaskBit(platform::leftMouseDown) | platform::eventMaskBit(platform::rightMouseDown) |
        platform::eventMaskBit(platform::keyDown) | platform::eventMaskBit(platform::flagsChanged) |
        platform::eventMaskBit(platform::otherMouseDown);
    static constexpr double refreshDelayAfterClick = 0.15;
    static constexpr double refreshDelayAfterActivation = 0.1;
    static constexpr double conversionStartDelay = 0.05;
    static constexpr double copyWait = 0.1;
    static constexpr double pasteSettleTime = 0.15;
    /// A busy application answers a copy late, and takes a paste late: how often to look again,
    /// and for how long before it counts as not answering at all.
    static constexpr double copyPollInterval = 0.05;
    static constexpr double pastePollInterval = 0.01;
    static constexpr double clipboardAnswerLimit = 5.0;

    /// Builds the components and starts observing application activation; no tap yet. Callbacks
    /// and deferred tasks hold the monitor weakly, so it lives in a shared_ptr.
    static std::shared_ptr<KeyboardMonitor> create();

    /// A monitor gone in the middle of a conversion lets the user's keyboard go.
    ~KeyboardMonitor();
    KeyboardMonitor(const KeyboardMonitor&) = delete;
    KeyboardMonitor& operator=(const KeyboardMonitor&) = delete;

    /// Installs and enables the event tap and starts following layout changes.
    void start();
    /// Removes the tap and every observer. The monitor is not restarted afterwards.
    void stop();

    /// Runs `task` on the main thread once no conversion runs: at once when none does.
    void whenIdle(std::function<void()> task);

    bool isSimulating() const { return isSimulating_; }
    bool isSwitchingLayout() const { return isSwitchingLayout_; }
    KeyBuffer& keyBuffer() { return keyBuffer_; }
    LayoutMapping& layoutMapping() { return layoutMapping_; }
    DoubleShiftDetector& detector() { return doubleShiftDetector_; }
    const std::shared_ptr<platform::EventTap>& eventTap() const { return eventTap_; }

private:
    KeyboardMonitor();
    void wireCallbacks();

    platform::Event& tapCallback(std::uint32_t type, platform::Event& event);

    platform::Event& handleEvent(std::uint32_t type, platform::Event& event);
    void handleKeyDown(const platform::Event& event);
    void handleMouseDown();
    void applicationDidActivate();
    /// The field's context changed: the accent a dead key left waiting goes, and the word with it,
    /// logged with its reason (made only when there is a word).
    void leaveWord(const std::function<std::string()>& reason);
    void layoutDidChange(CurrentLayout layout);
    void refreshLayoutStateAfter(double seconds);

    // Conversion actions (ConversionActions.cpp).
    /// What reached the application between the double Shift and the conversion's own output.
    struct InputBeforeOutput {
        /// Characters typed on a keyboard before its hold took effect, with their layouts.
        std::vector<BufferedCharacter> typed;
        /// Something the conversion cannot put in order with its own output: another program's
        /// synthetic keys, a click, a shortcut, Delete, a key that moves the caret.
        bool unaccountable = false;
    };

    /// A conversion starts: the tap stops looking, and the user's keys are held back from the
    /// application until it ends.
    void beginConversion();
    /// Whatever its outcome, a conversion ends here.
    void endConversion();
    /// Input the tap hears while a conversion runs reached the application: it is noted, to be
    /// accounted for before the conversion's output and to end the word after it.
    void noteInputDuringConversion(std::uint32_t type, const platform::Event& event);
    void handleDoubleShift();
    /// The conversion proper starts once the start delay has passed and the hold is in effect.
    void startWhenReady();
    InputBeforeOutput assessInputBeforeOutput();
    /// Leaves the field as it is: input the conversion cannot account for reached it.
    void stopForForeignInput();
    bool tryConvertSelection();
    void convertBuffer(const std::vector<BufferedCharacter>& typedSince);
    void convertViaClipboard();
    void awaitCopy();
    /// The user typed while the copy was awaited: no copy comes now that could still be trusted.
    void abandonCopyWait();
    void convertCopiedText(const std::optional<platform::Pasteboard::Contents>& saved);
    /// Pastes the converted text over the selection and, once the application has taken it,
    /// switches the layout and, when the paste has settled, puts the saved pasteboard back.
    void pasteConverted(const LayoutMapping::Conversion& converted, const char* completionLine,
                        std::optional<platform::Pasteboard::Contents> saved);
    static void awaitPasteRead(const std::weak_ptr<KeyboardMonitor>& weak,
                               const LayoutMapping::Conversion& converted, const char* completionLine,
                               const std::optional<platform::Pasteboard::Contents>& saved,
                               std::uint64_t readsBefore, double waited);

    std::shared_ptr<platform::EventTap> eventTap_;
    std::shared_ptr<platform::RunLoopSource> runLoopSource_;
    KeyBuffer keyBuffer_;
    DoubleShiftDetector doubleShiftDetector_;
    std::shared_ptr<KeySimulator> keySimulator_;
    LayoutMapping layoutMapping_;
    bool isSimulating_ = false;
    bool isSwitchingLayout_ = false;

    // The conversion running now.
    bool startDelayPassed_ = false;
    bool holdInEffect_ = false;
    bool outputBegun_ = false;
    std::vector<platform::Event> heardBeforeOutput_;
    bool inputDuringOutput_ = false;
    /// The key of the program's own Cmd+C or Cmd+V on its way, which carries no tag.
    std::optional<std::int64_t> ownShortcutKey_;
    std::vector<std::function<void()>> whenIdle_;
    /// A copy the application has not answered yet.
    struct CopyWait {
        std::optional<platform::Pasteboard::Contents> saved;
        std::uint64_t clearedCount = 0;
        double waited = 0;
        bool keyboardFree = false;  // let go after the first look
        std::vector<platform::Event> typed;
    };
    std::optional<CopyWait> copyWait_;

    runtime::Runtime& runtime_;
    platform::EventSystem* eventSystem_ = nullptr;
    platform::Workspace* workspace_ = nullptr;
    platform::Subscription activationObserver_;
};

}  // namespace parlivox
