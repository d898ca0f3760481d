#include "keyboard/ClipboardManager.h"
#include "keyboard/KeyboardMonitor.h"
#include "keyboard/SelectionReader.h"
#include "logging/Logger.h"
#include "settings/SoundPlayer.h"

namespace parlivox {

// The pasteboard is saved whole (every content type) and restored whole: saving only its plain
// text would destroy images, files or rich text the user had copied.

namespace {

void log(const std::string& message) { Logger::shared().log(message); }

void restore(const std::optional<platform::Pasteboard::Contents>& saved) {
    if (saved) ClipboardManager::shared().restoreContents(*saved);
}

}  // namespace

void KeyboardMonitor::beginConversion() {
    isSimulating_ = true;
    // Keys typed from now on must reach the application after the converted text, not be erased
    // with the old word.
    if (eventSystem_) eventSystem_->holdUserInput();
}

void KeyboardMonitor::endConversion() {
    if (!isSimulating_) return;
    isSimulating_ = false;
    if (eventSystem_) eventSystem_->releaseUserInput();
}

void KeyboardMonitor::handleDoubleShift() {
    beginConversion();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    runtime_.asyncAfter(conversionStartDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->tryConvertSelection()) self->convertBuffer();
    });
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

void KeyboardMonitor::convertBuffer() {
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
    const auto deleteCount = static_cast<std::int64_t>(text::characterCount(word));
    keyBuffer_.replace(converted.text, layoutOf(converted.direction));
    isSwitchingLayout_ = true;
    layoutMapping_.switchKeyboardLayout(converted.direction);
    SoundPlayer::playLayoutSwitchSound();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    keySimulator_->replaceText(deleteCount, converted.text, [weak] {
        if (auto self = weak.lock()) {
            self->isSwitchingLayout_ = false;
            self->endConversion();
        }
        log("DoubleShift: buffer conversion complete");
    });
}

void KeyboardMonitor::convertViaClipboard() {
    const auto& clipboard = ClipboardManager::shared();
    auto saved = clipboard.saveContents();
    // An empty string makes a copy that produced nothing recognisable.
    clipboard.writeText("");
    clipboard.simulateCopy();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    runtime_.asyncAfter(copyWait, [weak, saved = std::move(saved)] {
        auto self = weak.lock();
        if (!self) return;
        self->convertCopiedText(saved);
    });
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
    clipboard.simulatePaste();
    isSwitchingLayout_ = true;
    layoutMapping_.switchKeyboardLayout(converted.direction);
    SoundPlayer::playLayoutSwitchSound();
    keyBuffer_.clear();
    std::weak_ptr<KeyboardMonitor> weak = weak_from_this();
    runtime_.asyncAfter(pasteSettleTime, [weak, saved = std::move(saved), completionLine] {
        // The user's pasteboard comes back even when the monitor is gone.
        restore(saved);
        if (auto self = weak.lock()) {
            self->isSwitchingLayout_ = false;
            self->endConversion();
        }
        log(completionLine);
    });
}

}  // namespace parlivox
