#include "keyboard/PhraseBuffer.h"

#include <algorithm>

namespace parlivox {

std::string PhraseBuffer::text() const {
    std::string text;
    for (const auto& entry : buffer_) text += entry.character.utf8();
    return text;
}

void PhraseBuffer::push(text::Character character, CurrentLayout layout) {
    if (buffer_.size() == maxLength) buffer_.pop_front();
    buffer_.push_back({std::move(character), layout});
}

void PhraseBuffer::append(const text::Character& character, CurrentLayout layout) {
    if (!buffer_.empty()) {
        if (auto both = text::joined(buffer_.back().character, character)) {
            buffer_.back().character = std::move(*both);
            return;
        }
    }
    push(character, layout);
}

void PhraseBuffer::removeLast() {
    if (!buffer_.empty()) buffer_.pop_back();
}

void PhraseBuffer::clear() { buffer_.clear(); }

void PhraseBuffer::replace(std::string_view newText, CurrentLayout layout) {
    buffer_.clear();
    replaceLast(0, newText, layout);
}

void PhraseBuffer::replaceLast(std::size_t count, std::string_view newText, CurrentLayout layout) {
    buffer_.erase(buffer_.end() - static_cast<std::ptrdiff_t>(std::min(count, buffer_.size())), buffer_.end());
    for (auto& character : text::characters(newText)) push(std::move(character), layout);
}

}  // namespace parlivox
