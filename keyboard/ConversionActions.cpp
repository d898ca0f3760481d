#include "keyboard/ClipboardManager.h"
#include "keyboard/KeyboardMonitor.h"
#include "keyboard/SelectionReader.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "settings/SoundPlayer.h"

#include <algorithm>

namespace parlivox {

// The pasteboard is saved whole (every content type) and restored whole: saving only its plain
// text would destroy images, files or rich text the user had copied.

namespace {

void log(const std::string& message) { Logger::shared().log(message); }

void restore(const std::optional<platform::Pasteboard::Contents>& saved) {
    if (saved) ClipboardManager::shared().restoreContents(*saved);
}

platform::Pasteboard* pasteboard() { return platform::services().pasteboard; }

std::uint64_t changeCount() { return pasteboard() ? pasteboard()->changeCount() : 0; }
std::uint64_t readCount() { return pasteboard() ? pasteboard()->readCount() : 0; }

}  // namespace

void KeyboardMonitor::beginConversion() {
    isSimulating_ = true;
    startDelayPassed_ = false;
    holdInEffect_ = eventSystem_ == nullptr;
    outputBegun_ = false;
    heardBeforeOutput_.clear();
    inputDuringOutput_ = false;
    ownShortcutKey_.reset();
    copyWait_.reset();
    // Keys typed from now on must reach the application after the converted text, not be erased
    // with the old word.
    if (!eventSystem_) return;
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    eventSystem_->holdUserInput([weak] {
        auto self = weak.lock();
        if (!self || !self->isSimulating_ || self->holdInEffect_) return;
        self->holdInEffect_ = true;
        self->startWhenReady();
    });
}

void KeyboardMonitor::endConversion() {
    if (!isSimulating_) return;
    isSimulating_ = false;
    if (inputDuringOutput_) {
        // Where it landed among the converted text is not known: the word the buffer holds may not
        // be the one before the caret any more.
        log("DoubleShift: other input reached the application during the conversion");
        keyBuffer_.clear();
    }
    heardBeforeOutput_.clear();
    if (eventSystem_) eventSystem_->releaseUserInput();
    auto idle = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& task : idle) task();
}

void KeyboardMonitor::whenIdle(std::function<void()> task) {
    if (!isSimulating_) {
        task();
        return;
    }
    whenIdle_.push_back(std::move(task));
}

void KeyboardMonitor::noteInputDuringConversion(std::uint32_t type, const platform::Event& event) {
    if (copyWait_ && copyWait_->keyboardFree) {
        // Whatever the user does while the copy is awaited ends the wait; a Shift may begin the
        // next double Shift.
        copyWait_->typed.push_back(event);
        if (copyWait_->typed.size() == 1) {
            std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
            runtime_.async([weak] {
                if (auto self = weak.lock()) self->abandonCopyWait();
            });
        }
        return;
    }
    if (type == platform::flagsChanged) return;  // a modifier types nothing by itself
    const bool keyDown = type == platform::keyDown;
    if (keyDown && ownShortcutKey_ && event.integerValueField(platform::keyboardEventKeycode) == *ownShortcutKey_ &&
        (event.flags() & platform::EventFlags::command)) {
        ownShortcutKey_.reset();
        return;
    }
    const bool mouseDown =
        type == platform::leftMouseDown || type == platform::rightMouseDown || type == platform::otherMouseDown;
    if (!keyDown && !mouseDown) return;
    if (outputBegun_) {
        inputDuringOutput_ = true;
    } else {
        heardBeforeOutput_.push_back(event);
    }
}

void KeyboardMonitor::handleDoubleShift() {
    beginConversion();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    runtime_.asyncAfter(conversionStartDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->isSimulating_) return;
        self->startDelayPassed_ = true;
        self->startWhenReady();
    });
}

void KeyboardMonitor::startWhenReady() {
    if (!startDelayPassed_ || !holdInEffect_ || outputBegun_) return;
    const auto before = assessInputBeforeOutput();
    if (before.unaccountable || (!before.typed.empty() && keyBuffer_.isEmpty())) {
        // Typing over a selection replaces it, and a copy would take what was typed: only a word's
        // erase can count what came after it.
        stopForForeignInput();
        return;
    }
    outputBegun_ = true;
    if (!before.typed.empty()) {
        convertBuffer(before.typed);
        return;
    }
    if (!tryConvertSelection()) convertBuffer({});
}

KeyboardMonitor::InputBeforeOutput KeyboardMonitor::assessInputBeforeOutput() {
    InputBeforeOutput before;
    for (const auto& event : heardBeforeOutput_) {
        const auto flags = event.flags();
        const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
        const bool fromAnotherProgram =
            event.integerValueField(platform::eventSourceStateID) == platform::EventSourceState::privateState;
        if (event.type() != platform::keyDown || fromAnotherProgram ||
            (flags & (platform::EventFlags::command | platform::EventFlags::control)) ||
            keyCode == platform::KeyCodes::deleteKey || KeyBuffer::isWordBoundary(keyCode)) {
            before.unaccountable = true;
            break;
        }
        const auto& typed = layoutMapping_.charactersFromKeyCode(static_cast<std::uint16_t>(keyCode),
                                                                 platform::modifierStateFromFlags(flags));
        if (typed.empty() && !layoutMapping_.isDeadKeyWaiting()) {
            before.unaccountable = true;  // a key that does something else than type
            break;
        }
        for (const auto& character : typed) before.typed.push_back({character, layoutMapping_.cachedLayout()});
    }
    // An accent still waiting is on screen in some fields and not in others.
    if (layoutMapping_.cancelDeadKey()) before.unaccountable = true;
    return before;
}

void KeyboardMonitor::stopForForeignInput() {
    log("DoubleShift: other input reached the application first, nothing converted");
    keyBuffer_.clear();
    endConversion();
}

bool KeyboardMonitor::tryConvertSelection() {
    const auto selection = SelectionReader::getSelectedText();
    if (!selection || selection->empty()) {
        log("DoubleShift: no selection detected");
        return false;
    }
    log("DoubleShift: selection detected: \"" + *selection + "\"");
    const auto converted = layoutMapping_.convert(*selection);
    if (text::canonicallyEqual(converted.text, *selection)) {
        log("DoubleShift: selection unchanged after conversion");
        endConversion();
        return true;
    }
    log("DoubleShift: pasting converted selection: \"" + converted.text + "\"");
    pasteConverted(converted, "DoubleShift: selection conversion complete", ClipboardManager::shared().saveContents());
    return true;
}

void KeyboardMonitor::convertBuffer(const std::vector<BufferedCharacter>& typedSince) {
    const std::string word = keyBuffer_.currentWord();
    if (word.empty()) {
        log("DoubleShift: buffer empty, trying clipboard-based conversion");
        convertViaClipboard();
        return;
    }
    log("DoubleShift: converting buffer \"" + word + "\"");
    const auto converted = layoutMapping_.convert(keyBuffer_.buffer());
    if (text::canonicallyEqual(converted.text, word)) {
        log("DoubleShift: no change after conversion, skipping");
        endConversion();
        return;
    }
    log("DoubleShift: replacing with \"" + converted.text + "\"");
    auto deleteCount = static_cast<std::int64_t>(text::characterCount(word));
    std::string newText = converted.text;
    keyBuffer_.replace(converted.text, layoutOf(converted.direction));
    if (!typedSince.empty()) {
        // Typed after the double Shift but before the keyboard was held, so they are on screen
        // after the word: erased with it and typed again after it, as the layout they were meant for
        // types them.
        const std::string retyped = layoutMapping_.retype(typedSince, converted.direction);
        log("DoubleShift: typing again what came after it: \"" + retyped + "\"");
        deleteCount += static_cast<std::int64_t>(typedSince.size());
        newText += retyped;
        for (const auto& character : text::characters(retyped)) {
            if (!KeyBuffer::isWhitespaceOrNewline(character) && keyBuffer_.endsWithWhitespace()) keyBuffer_.clear();
            keyBuffer_.append(character, layoutOf(converted.direction));
        }
    }
    const auto previous = layoutMapping_.cachedLayout();
    isSwitchingLayout_ = true;
    layoutMapping_.switchKeyboardLayout(converted.direction);
    SoundPlayer::playLayoutSwitchSound();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    keySimulator_->replaceText(deleteCount, newText, [weak, previous](bool delivered) {
        auto self = weak.lock();
        if (!delivered) {
            log("DoubleShift: other input reached the application first, nothing converted");
            if (!self) return;
            // Nothing was erased: the word stays as it was typed, and so does its layout.
            self->keyBuffer_.clear();
            if (previous != CurrentLayout::unknown)
                self->layoutMapping_.switchKeyboardLayout(previous == CurrentLayout::russian
                                                              ? ConversionDirection::toRussian
                                                              : ConversionDirection::toEnglish);
            self->isSwitchingLayout_ = false;
            self->endConversion();
            return;
        }
        if (self) {
            self->isSwitchingLayout_ = false;
            self->endConversion();
        }
        log("DoubleShift: buffer conversion complete");
    });
}

void KeyboardMonitor::convertViaClipboard() {
    const auto& clipboard = ClipboardManager::shared();
    copyWait_.emplace();
    copyWait_->saved = clipboard.saveContents();
    // An empty string makes a copy that produced nothing recognisable.
    clipboard.writeText("");
    copyWait_->clearedCount = changeCount();
    ownShortcutKey_ = platform::KeyCodes::c;
    // A refused copy will not come: nothing to wait for.
    if (!clipboard.simulateCopy()) copyWait_->waited = clipboardAnswerLimit;
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    runtime_.asyncAfter(copyWait, [weak] {
        if (auto self = weak.lock()) self->awaitCopy();
    });
}

void KeyboardMonitor::awaitCopy() {
    if (!copyWait_) return;
    auto& wait = *copyWait_;
    wait.waited = std::max(wait.waited, copyWait);
    // A busy application takes the pasteboard late; reading it before then finds our empty string.
    if (changeCount() == wait.clearedCount && wait.waited < clipboardAnswerLimit) {
        if (!wait.keyboardFree && eventSystem_) {
            // Most often nothing is selected and no copy will come: the keyboard is the user's again
            // meanwhile, and what they type ends the wait.
            wait.keyboardFree = true;
            eventSystem_->releaseUserInput();
        }
        std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
        runtime_.asyncAfter(copyPollInterval, [weak] {
            auto self = weak.lock();
            if (!self || !self->copyWait_) return;
            self->copyWait_->waited += copyPollInterval;
            self->awaitCopy();
        });
        return;
    }
    const auto saved = std::move(wait.saved);
    copyWait_.reset();
    convertCopiedText(saved);
}

void KeyboardMonitor::abandonCopyWait() {
    if (!copyWait_) return;
    const auto saved = std::move(copyWait_->saved);
    auto typed = std::move(copyWait_->typed);
    copyWait_.reset();
    log("DoubleShift: clipboard empty after copy, nothing to convert");
    restore(saved);
    endConversion();
    // Typed after the keyboard was let go: the field has them, and now the buffer follows.
    for (auto& event : typed) handleEvent(event.type(), event);
}

void KeyboardMonitor::convertCopiedText(const std::optional<platform::Pasteboard::Contents>& saved) {
    const auto copied = ClipboardManager::shared().readText();
    if (!copied || copied->empty()) {
        log("DoubleShift: clipboard empty after copy, nothing to convert");
        restore(saved);
        endConversion();
        return;
    }
    log("DoubleShift: copied text from clipboard: \"" + *copied + "\"");
    const auto converted = layoutMapping_.convert(*copied);
    if (text::canonicallyEqual(converted.text, *copied)) {
        log("DoubleShift: clipboard text unchanged after conversion");
        restore(saved);
        endConversion();
        return;
    }
    log("DoubleShift: pasting converted clipboard text: \"" + converted.text + "\"");
    pasteConverted(converted, "DoubleShift: clipboard-based conversion complete", saved);
}

void KeyboardMonitor::pasteConverted(const LayoutMapping::Conversion& converted, const char* completionLine,
                                     std::optional<platform::Pasteboard::Contents> saved) {
    const auto& clipboard = ClipboardManager::shared();
    clipboard.writeText(converted.text);
    const std::uint64_t readsBefore = readCount();
    ownShortcutKey_ = platform::KeyCodes::v;
    if (!clipboard.simulatePaste()) {
        log("DoubleShift: the application refused the paste, nothing converted");
        restore(saved);
        endConversion();
        return;
    }
    // The application takes the keys after the paste in order: they need no holding back while it
    // reads the paste, however long that takes.
    if (eventSystem_) eventSystem_->releaseUserInput();
    // Looked at first once the main queue has handed the shortcut on.
    runtime_.async([weak = weak_from_this(), converted, completionLine, saved = std::move(saved), readsBefore] {
        awaitPasteRead(weak, converted, completionLine, saved, readsBefore, 0);
    });
}

void KeyboardMonitor::awaitPasteRead(const std::weak_ptr<KeyboardMonitor>& weak,
                                     const LayoutMapping::Conversion& converted, const char* completionLine,
                                     const std::optional<platform::Pasteboard::Contents>& saved,
                                     std::uint64_t readsBefore, double waited) {
    // The converted text is in the field only once the application has read it from the
    // pasteboard; a busy one reads it late, one that ignores the paste never does. The user's
    // pasteboard goes back only after that, even when the monitor is gone meanwhile.
    auto& runtime = runtime::Runtime::shared();
    if (readCount() == readsBefore) {
        if (waited < clipboardAnswerLimit) {
            runtime.asyncAfter(pastePollInterval, [=] {
                awaitPasteRead(weak, converted, completionLine, saved, readsBefore, waited + pastePollInterval);
            });
            return;
        }
        log("DoubleShift: the application did not take the paste, nothing converted");
        restore(saved);
        if (auto self = weak.lock()) self->endConversion();
        return;
    }
    if (auto self = weak.lock()) {
        self->isSwitchingLayout_ = true;
        self->layoutMapping_.switchKeyboardLayout(converted.direction);
        SoundPlayer::playLayoutSwitchSound();
        self->keyBuffer_.clear();
    }
    runtime.asyncAfter(std::max(0.0, pasteSettleTime - waited), [weak, saved, completionLine] {
        restore(saved);
        if (auto self = weak.lock()) {
            self->isSwitchingLayout_ = false;
            self->endConversion();
        }
        log(completionLine);
    });
}

}  // namespace parlivox
