// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeyBuffer.h"

#include "logging/Logger.h"
#include "platform/KeyCodes.h"

namespace parlivox {

bool KeyBuffer::isWordBoundary(std::int64_t keyCode) {
    switch (keyCode) {
        case platform::KeyCodes::returnKey:
        case platform::KeyCodes::keypadEnter:
        case platform::KeyCodes::tab:
        case platform::KeyCodes::escape:
        case platform::KeyCodes::leftArrow:
        case platform::KeyCodes::rightArrow:
        case platform::KeyCodes::downArrow:
        case platform::KeyCodes::upArrow:
        // The caret keys move away from the word as the arrows do, and forward Delete changes
        // what follows it: after them the field no longer ends with the word.
        case platform::KeyCodes::home:
        case platform::KeyCodes::end:
        case platform::KeyCodes::pageUp:
        case platform::KeyCodes::pageDown:
        case platform::KeyCodes::forwardDelete:
        // A key the platform could not name may have typed anything, or moved the caret.
        case platform::KeyCodes::unmapped:
            return true;
        default:
            return false;
    }
}

bool KeyBuffer::isWhitespaceOrNewline(const text::Character& character) {
    return text::isWhitespaceOrNewline(character);
}

std::string KeyBuffer::currentWord() const {
    std::string word;
    for (const auto& entry : buffer_) word += entry.character.utf8();
    return word;
}

bool KeyBuffer::endsWithWhitespace() const {
    return !buffer_.empty() && isWhitespaceOrNewline(buffer_.back().character);
}

void KeyBuffer::append(const text::Character& character, CurrentLayout layout) {
    if (!joinPrevious(character)) buffer_.push_back({character, layout});
    auto& logger = Logger::shared();
    if (!logger.isEnabled()) return;  // the line costs a copy of the word
    logger.log("Buffer: append '" + character.utf8() + "' [" + rawValue(layout) + "] -> \"" + currentWord() + "\"");
}

bool KeyBuffer::joinPrevious(const text::Character& character) {
    if (buffer_.empty()) return false;
    auto both = text::joined(buffer_.back().character, character);
    if (!both) return false;
    buffer_.back().character = std::move(*both);
    return true;
}

void KeyBuffer::removeLast() {
    if (buffer_.empty()) return;
    const text::Character removed = buffer_.back().character;
    buffer_.pop_back();
    Logger::shared().log("Buffer: removeLast '" + removed.utf8() + "' -> \"" + currentWord() + "\"");
}

void KeyBuffer::clear() {
    const std::string word = currentWord();
    buffer_.clear();
    if (!word.empty()) Logger::shared().log("Buffer: clear (was \"" + word + "\")");
}

void KeyBuffer::replace(std::string_view newText, CurrentLayout layout) {
    buffer_.clear();
    for (auto& character : text::characters(newText)) buffer_.push_back({std::move(character), layout});
    Logger::shared().log("Buffer: replace -> \"" + std::string(newText) + "\" [" + rawValue(layout) + "]");
}

}  // namespace parlivox
