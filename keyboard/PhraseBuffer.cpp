// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/PhraseBuffer.h"

#include <algorithm>

namespace parlivox {

std::string PhraseBuffer::text() const {
    std::string text;
    for (const auto& entry : characters()) text += entry.character.utf8();
    return text;
}

void PhraseBuffer::makeRoom() {
    if (count() == maxLength && ++start_ == dropsBeforeMoving) {
        storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

void PhraseBuffer::append(const text::Character& character, CurrentLayout layout) {
    if (!isEmpty()) {
        if (auto both = text::joined(storage_.back().character, character)) {
            storage_.back().character = std::move(*both);
            return;
        }
    }
    makeRoom();
    // Built in place: this runs for every key.
    storage_.emplace_back(character, layout);
}

void PhraseBuffer::removeLast() {
    if (!isEmpty()) storage_.pop_back();
}

void PhraseBuffer::clear() {
    storage_.clear();
    start_ = 0;
}

void PhraseBuffer::replace(std::string_view newText, CurrentLayout layout) {
    clear();
    replaceLast(0, newText, layout);
}

void PhraseBuffer::replaceLast(std::size_t count, std::string_view newText, CurrentLayout layout) {
    storage_.erase(storage_.end() - static_cast<std::ptrdiff_t>(std::min(count, this->count())), storage_.end());
    for (auto& character : text::characters(newText)) {
        makeRoom();
        storage_.emplace_back(std::move(character), layout);
    }
}

}  // namespace parlivox
