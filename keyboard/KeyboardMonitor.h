// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/AutomaticMode.h"
#include "keyboard/Conversion.h"
#include "keyboard/DoubleShiftDetector.h"
#include "keyboard/KeyBuffer.h"
#include "keyboard/KeySimulator.h"
#include "keyboard/LateCopyAnswer.h"
#include "keyboard/PhraseBuffer.h"
#include "keyboard/TriggerKeyDetector.h"
#include "layout/LayoutMapping.h"
#include "platform/EventTap.h"
#include "platform/Workspace.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {

/// The hub of the keyboard engine: owns the event tap and the engine components, feeds key-downs
/// to the word and the phrase and Shift changes to the detector, clears both when the text
/// context changes, and starts a conversion after a double Shift or the phrase gesture. Every
/// event passes on unchanged, but the conversion key the user chose instead of the double Shift,
/// which is taken where the desktop lets a tap take a key. Main thread only.
class KeyboardMonitor : public std::enable_shared_from_this<KeyboardMonitor> {
public:
    static constexpr std::uint64_t eventMask =
        platform::eventMaskBit(platform::leftMouseDown) | platform::eventMaskBit(platform::rightMouseDown) |
        platform::eventMaskBit(platform::keyDown) | platform::eventMaskBit(platform::flagsChanged) |
        platform::eventMaskBit(platform::otherMouseDown) |
        // Only the conversion key's release counts.
        platform::eventMaskBit(platform::keyUp);
    static constexpr double refreshDelayAfterClick = 0.15;
    static constexpr double refreshDelayAfterActivation = 0.1;
    static constexpr double conversionStartDelay = Conversion::startDelay;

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

    /// A conversion runs: the tap passes every event through unseen.
    bool isSimulating() const { return conversion_ && conversion_->isSimulating(); }
    /// The conversion switches the layout itself: the change it reports does not clear the buffer.
    bool isSwitchingLayout() const { return conversion_ && conversion_->isSwitchingLayout(); }
    /// The conversion running now or the last one, if any.
    const std::shared_ptr<Conversion>& conversion() const { return conversion_; }
    KeyBuffer& keyBuffer() { return keyBuffer_; }
    PhraseBuffer& phraseBuffer() { return phraseBuffer_; }
    LayoutMapping& layoutMapping() { return layoutMapping_; }
    DoubleShiftDetector& detector() { return doubleShiftDetector_; }
    AutomaticMode& automaticMode() { return automaticMode_; }
    /// Where the automatic mode finds its models and keeps the user's never-convert list.
    void setAutomaticModeFiles(AutomaticMode::Files files) { automaticMode_ = AutomaticMode(std::move(files)); }
    const std::shared_ptr<platform::EventTap>& eventTap() const { return eventTap_; }

private:
    KeyboardMonitor();
    void wireCallbacks();

    platform::Event& handleEvent(std::uint32_t type, platform::Event& event);
    void handleKeyDown(const platform::Event& event);
    /// `held`: typed while a conversion held the keyboard, and handed on after it.
    void handleFlagsChanged(const platform::Event& event, bool held);
    void handleMouseDown();
    void applicationDidActivate();
    /// The field's context changed: the accent a dead key left waiting goes, and the word and the
    /// phrase with it, logged with its reason (made only when there is a word).
    void leaveWord(const std::function<std::string()>& reason);
    void layoutDidChange(CurrentLayout layout);
    void refreshLayoutStateAfter(double seconds);

    /// A space finished a word: with the automatic mode on, it may be meant in the other layout.
    void wordFinished();
    /// Enter or Tab, which the platform keeps from the field, is about to finish a word: true when
    /// the word is converted first (the key is then handed on after it).
    bool keyFinishesWord(const platform::Event& key);
    bool startAutomaticConversion(const std::optional<AutomaticMode::Request>& request);
    /// A gesture asks to convert `subject`.
    void startConversion(Conversion::Subject subject);
    void conversionEnded();

    std::shared_ptr<platform::EventTap> eventTap_;
    std::shared_ptr<platform::RunLoopSource> runLoopSource_;
    KeyBuffer keyBuffer_;
    PhraseBuffer phraseBuffer_;
    DoubleShiftDetector doubleShiftDetector_;
    TriggerKeyDetector triggerKeyDetector_;
    std::shared_ptr<KeySimulator> keySimulator_;
    LayoutMapping layoutMapping_;
    std::shared_ptr<Conversion> conversion_;
    AutomaticMode automaticMode_;
    /// The last automatic conversion: what the user typed and what it became, with the layout.
    struct AutomaticConversion {
        std::string typed;
        std::vector<BufferedCharacter> span;
        std::string converted;
    };
    std::optional<AutomaticConversion> automatic_;
    /// A double Shift converting back what the automatic mode converted: what the user typed.
    std::optional<std::string> undoing_;
    /// The automatic conversion running was started by a key it hands on after the word.
    bool finishedByKey_ = false;
    std::vector<std::function<void()>> whenIdle_;

    runtime::Runtime& runtime_;
    /// After the runtime it uses.
    LateCopyAnswer lateCopyAnswer_{runtime_};
    platform::EventSystem* eventSystem_ = nullptr;
    platform::Workspace* workspace_ = nullptr;
    platform::Subscription activationObserver_;
    platform::Subscription settingsObserver_;
};

}  // namespace parlivox
