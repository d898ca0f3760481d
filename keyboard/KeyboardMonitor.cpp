// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeyboardMonitor.h"

#include <cstdio>
#include <string>
#include <utility>

#include "logging/Logger.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTranslation.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"

namespace parlivox {

std::shared_ptr<KeyboardMonitor> KeyboardMonitor::create() {
    std::shared_ptr<KeyboardMonitor> monitor(new KeyboardMonitor());
    monitor->wireCallbacks();
    return monitor;
}

KeyboardMonitor::KeyboardMonitor() : keySimulator_(KeySimulator::create()), runtime_(runtime::Runtime::shared()) {}

KeyboardMonitor::~KeyboardMonitor() {
    if (conversion_) conversion_->cutShort();
}

void KeyboardMonitor::wireCallbacks() {
    std::weak_ptr<KeyboardMonitor> weakSelf = weak_from_this();
    auto word = [weakSelf] {
        if (auto self = weakSelf.lock()) self->startConversion(Conversion::Subject::selectionOrWord);
    };
    auto phrase = [weakSelf] {
        if (auto self = weakSelf.lock()) self->startConversion(Conversion::Subject::selectionOrPhrase);
    };
    doubleShiftDetector_.onDoubleShift = word;
    doubleShiftDetector_.onPhraseShift = phrase;
    triggerKeyDetector_.onWord = word;
    triggerKeyDetector_.onPhrase = phrase;
    auto& settings = AppSettings::shared();
    triggerKeyDetector_.setKey(settings.conversionKey());
    settingsObserver_ = settings.addObserver([weakSelf] {
        auto self = weakSelf.lock();
        const auto key = AppSettings::shared().conversionKey();
        if (self && self->triggerKeyDetector_.key() != key) {
            self->triggerKeyDetector_.setKey(key);
            self->doubleShiftDetector_.reset();
        }
    });
    layoutMapping_.onLayoutChange = [weakSelf](CurrentLayout layout) {
        if (auto self = weakSelf.lock()) self->layoutDidChange(layout);
    };
    workspace_ = platform::services().workspace;
    if (workspace_) {
        activationObserver_ = workspace_->addActivationObserver([weakSelf] {
            if (auto self = weakSelf.lock()) self->applicationDidActivate();
        });
    }
}

void KeyboardMonitor::start() {
    eventSystem_ = platform::services().events;
    std::weak_ptr<KeyboardMonitor> weakSelf = weak_from_this();
    // The callback holds the monitor weakly: a tap that outlives it passes everything through.
    auto callback = [weakSelf](std::uint32_t type, platform::Event& event) -> platform::Event& {
        auto self = weakSelf.lock();
        if (!self) return event;
        return self->handleEvent(type, event);
    };
    eventTap_ = eventSystem_ ? eventSystem_->createTap(platform::TapPlacement::headInsert,
                                                       platform::TapOptions::defaultTap, eventMask, callback)
                             : nullptr;
    if (!eventTap_) {
        std::fputs("Failed to create event tap. Check Accessibility permissions.\n", stdout);
        std::fflush(stdout);
        return;
    }
    runLoopSource_ = eventSystem_->createRunLoopSource(eventTap_);
    if (runLoopSource_) {
        eventSystem_->addToMainLoop(runLoopSource_);
        eventTap_->enable(true);
    }
    layoutMapping_.startLayoutChangeNotifications();
}

void KeyboardMonitor::stop() {
    if (eventTap_) eventTap_->enable(false);
    if (runLoopSource_ && eventSystem_) eventSystem_->removeFromMainLoop(runLoopSource_);
    eventTap_.reset();
    runLoopSource_.reset();
    layoutMapping_.stopLayoutChangeNotifications();
    activationObserver_.reset();
}

platform::Event& KeyboardMonitor::handleEvent(std::uint32_t type, platform::Event& event) {
    if (event.integerValueField(platform::eventSourceUserData) == platform::syntheticEventTag) return event;
    // While a conversion runs, neither the program's own events nor the user's keys may count;
    // what reached the application meanwhile is only noted.
    if (isSimulating()) {
        conversion_->heard(type, event);
        return event;
    }
    // Typed while a conversion held the keyboard: the user did not time it as a gesture.
    const bool held = event.integerValueField(platform::eventSourceUserData) == platform::heldInputTag;
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    switch (type) {
        case platform::leftMouseDown:
        case platform::rightMouseDown:
        case platform::otherMouseDown:
            // A copy from a menu may come now: any later one is the user's, not a late answer.
            lateCopyAnswer_.userActed();
            triggerKeyDetector_.otherInput();
            handleMouseDown();
            break;
        case platform::keyDown:
            if (event.flags() & (platform::EventFlags::command | platform::EventFlags::control))
                lateCopyAnswer_.userActed();
            if (!held && triggerKeyDetector_.keyPressed(keyCode, event.flags())) {
                // The conversion key is the program's, not the field's.
                event.setType(platform::nullEvent);
                break;
            }
            if (!held && keyFinishesWord(event)) {
                // The field has it once the word before it is converted.
                event.setType(platform::nullEvent);
                break;
            }
            handleKeyDown(event);
            break;
        case platform::keyUp:
            if (!held && triggerKeyDetector_.keyReleased(keyCode)) event.setType(platform::nullEvent);
            break;
        case platform::flagsChanged:
            handleFlagsChanged(event, held);
            break;
        default:
            break;
    }
    return event;
}

void KeyboardMonitor::handleFlagsChanged(const platform::Event& event, bool held) {
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    if (!held) triggerKeyDetector_.modifierChanged(keyCode, event.flags());
    if (keyCode != platform::KeyCodes::leftShift && keyCode != platform::KeyCodes::rightShift) return;
    const auto key = keyCode == platform::KeyCodes::leftShift ? DoubleShiftDetector::ShiftKey::left
                                                              : DoubleShiftDetector::ShiftKey::right;
    // The combined flag decides: letting go of one Shift while the other is held is a press.
    const bool shiftFlag = event.flags() & platform::EventFlags::shift;
    if (held || triggerKeyDetector_.key() != ConversionKey::doubleShift) {
        doubleShiftDetector_.untimedShiftKeyChanged(key, shiftFlag);
    } else {
        doubleShiftDetector_.shiftKeyChanged(key, shiftFlag);
    }
}

void KeyboardMonitor::handleKeyDown(const platform::Event& event) {
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    const auto flags = event.flags();
    if (flags & (platform::EventFlags::command | platform::EventFlags::control)) {
        // A shortcut acts on the field, which drops the accent a dead key left waiting.
        leaveWord([&] {
            return std::string(flags & platform::EventFlags::command ? "CMD" : "CTRL") +
                   "+key (keyCode: " + std::to_string(keyCode) + ")";
        });
        return;
    }
    doubleShiftDetector_.otherKeyPressed();
    if (keyCode == platform::KeyCodes::deleteKey) {
        // Delete right after a dead key takes back the accent, which is not on screen yet.
        if (layoutMapping_.cancelDeadKey()) return;
        keyBuffer_.removeLast();
        phraseBuffer_.removeLast();
        return;
    }
    if (KeyBuffer::isWordBoundary(keyCode)) {
        layoutMapping_.cancelDeadKey();
        keyBuffer_.clear();
        phraseBuffer_.clear();
        automaticMode_.phraseCleared();
        return;
    }
    const auto& typed = layoutMapping_.charactersFromKeyCode(static_cast<std::uint16_t>(keyCode),
                                                             platform::modifierStateFromFlags(flags));
    for (const auto& character : typed) {
        // A new word starts after whitespace.
        if (!KeyBuffer::isWhitespaceOrNewline(character) && keyBuffer_.endsWithWhitespace()) keyBuffer_.clear();
        keyBuffer_.append(character, layoutMapping_.cachedLayout());
        phraseBuffer_.append(character, layoutMapping_.cachedLayout());
    }
    if (keyCode == platform::KeyCodes::space && !typed.empty() && AppSettings::shared().autoConvert()) wordFinished();
}

void KeyboardMonitor::wordFinished() {
    // In a terminal a word is a command, a name or an option, typed as meant.
    if (workspace_ && workspace_->frontmostIsTerminal()) return;
    startAutomaticConversion(automaticMode_.wordFinished(phraseBuffer_, layoutMapping_));
}

bool KeyboardMonitor::keyFinishesWord(const platform::Event& key) {
    if (!eventSystem_ || !eventSystem_->keepsTakenKeys() || !AppSettings::shared().autoConvert()) return false;
    const auto keyCode = key.integerValueField(platform::keyboardEventKeycode);
    if (keyCode != platform::KeyCodes::returnKey && keyCode != platform::KeyCodes::tab) return false;
    if (key.flags() & (platform::EventFlags::command | platform::EventFlags::control | platform::EventFlags::option)) {
        return false;
    }
    if (workspace_ && workspace_->frontmostIsTerminal()) return false;
    if (!startAutomaticConversion(automaticMode_.wordFinished(phraseBuffer_, layoutMapping_, false))) return false;
    conversion_->handOnAfter(key);
    finishedByKey_ = true;
    return true;
}

bool KeyboardMonitor::startAutomaticConversion(const std::optional<AutomaticMode::Request>& request) {
    if (!request) return false;
    const auto& phrase = phraseBuffer_.characters();
    AutomaticConversion automatic;
    automatic.typed = request->typed;
    automatic.span.assign(phrase.end() - static_cast<std::ptrdiff_t>(request->characters), phrase.end());
    std::string span;
    for (const auto& c : automatic.span) span += c.character.utf8();
    // The words converted with it are erased with it: the buffer holds them all.
    if (span != keyBuffer_.currentWord()) keyBuffer_.replace(span, automatic.span.front().layout);
    const auto direction = automatic.span.front().layout == CurrentLayout::russian ? ConversionDirection::toEnglish
                                                                                   : ConversionDirection::toRussian;
    automatic.converted = layoutMapping_.retype(automatic.span, direction);
    automatic_ = std::move(automatic);
    startConversion(Conversion::Subject::automaticWord);
    return true;
}

void KeyboardMonitor::handleMouseDown() {
    // A click ends what the field was composing, as a context change does.
    leaveWord([] { return "mouse click"; });
    // The click may have focused a field whose application uses another layout.
    refreshLayoutStateAfter(refreshDelayAfterClick);
}

void KeyboardMonitor::applicationDidActivate() {
    leaveWord([] { return "app switch"; });
    refreshLayoutStateAfter(refreshDelayAfterActivation);
}

void KeyboardMonitor::leaveWord(const std::function<std::string()>& reason) {
    layoutMapping_.cancelDeadKey();
    phraseBuffer_.clear();
    automaticMode_.phraseCleared();
    if (keyBuffer_.isEmpty()) return;
    Logger::shared().log("Buffer: clearing due to " + reason());
    keyBuffer_.clear();
}

void KeyboardMonitor::refreshLayoutStateAfter(double seconds) {
    std::weak_ptr<KeyboardMonitor> weakSelf = weak_from_this();
    runtime_.asyncAfter(seconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->layoutMapping_.refreshLayoutState();
    });
}

void KeyboardMonitor::layoutDidChange(CurrentLayout layout) {
    if (isSwitchingLayout()) return;
    phraseBuffer_.clear();
    automaticMode_.phraseCleared();
    automaticMode_.userSwitchedLayout();
    if (keyBuffer_.isEmpty()) return;
    Logger::shared().log(std::string("Layout changed externally to ") + rawValue(layout) + ", clearing buffer");
    keyBuffer_.clear();
}

void KeyboardMonitor::startConversion(Conversion::Subject subject) {
    // Right after an automatic conversion, a double Shift takes it back: the user meant it as typed.
    undoing_.reset();
    if (subject == Conversion::Subject::selectionOrWord && automatic_ &&
        keyBuffer_.currentWord() == automatic_->converted) {
        undoing_ = automatic_->typed;
    }
    if (subject != Conversion::Subject::automaticWord) automatic_.reset();
    // The monitor cuts its conversion short before it goes: the conversion may hold it plainly.
    const Conversion::Engine engine{keyBuffer_,   phraseBuffer_, layoutMapping_,  *keySimulator_,
                                    eventSystem_, runtime_,      &lateCopyAnswer_};
    conversion_ = Conversion::start(
        engine, subject, [this] { conversionEnded(); },
        [this](platform::Event& event) { handleEvent(event.type(), event); });
}

void KeyboardMonitor::conversionEnded() {
    const bool automatic = conversion_->subject() == Conversion::Subject::automaticWord;
    if (automatic && !conversion_->replaced()) automatic_.reset();
    if (undoing_ && conversion_->replaced()) automaticMode_.neverConvert(*undoing_);
    // What a conversion made stands, whoever asked for it: the automatic mode takes no word before
    // it along again. Keys typed meanwhile come after it.
    if (conversion_->replaced()) {
        const auto word = keyBuffer_.currentWord();
        const auto made = automatic && automatic_ ? automatic_->converted : std::string();
        const auto after = automatic && word.starts_with(made) ? text::characterCount(word) - text::characterCount(made)
                                                               : std::size_t{0};
        automaticMode_.converted(phraseBuffer_.count() - std::min(after, phraseBuffer_.count()));
    }
    undoing_.reset();
    // Input the conversion could not place made it forget what was typed: keys may follow in
    // the middle of a word.
    if (conversion_->forgotTyping()) automaticMode_.phraseLostMidWord();
    if (std::exchange(finishedByKey_, false)) {
        // The key handed on after the word ends it, as a boundary key does.
        keyBuffer_.clear();
        phraseBuffer_.clear();
        automaticMode_.phraseCleared();
        automatic_.reset();
    }
    auto idle = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& task : idle) task();
}

void KeyboardMonitor::whenIdle(std::function<void()> task) {
    if (!isSimulating()) {
        task();
        return;
    }
    whenIdle_.push_back(std::move(task));
}

}  // namespace parlivox
