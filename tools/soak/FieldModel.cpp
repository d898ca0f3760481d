// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/FieldModel.h"

#include "text/Character.h"

#include <algorithm>

namespace parlivox::soak {

std::size_t FieldModel::offset(std::size_t position) const {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < position && i < lengths_.size(); ++i) bytes += lengths_[i];
    return bytes;
}

std::string FieldModel::selectedText() const {
    const std::size_t from = offset(selectionLocation_);
    return text_.substr(from, offset(selectionLocation_ + selectionLength_) - from);
}

std::string FieldModel::beforeCaret(std::size_t count) const {
    const std::size_t from = offset(caret() - std::min(count, caret()));
    return text_.substr(from, offset(caret()) - from);
}

void FieldModel::setText(std::string_view text) {
    text_ = text::repairUtf8(text);
    lengths_ = text::characterLengths(text_);
    setCaret(length());
}

void FieldModel::setCaret(std::size_t position) {
    selectionLocation_ = std::min(position, length());
    selectionLength_ = 0;
}

void FieldModel::select(std::size_t location, std::size_t length) {
    selectionLocation_ = std::min(location, this->length());
    selectionLength_ = std::min(length, this->length() - selectionLocation_);
}

void FieldModel::insert(std::string_view text) {
    replaceBytes(offset(selectionLocation_), offset(selectionLocation_ + selectionLength_), text::repairUtf8(text));
}

void FieldModel::deleteBackward() {
    if (selectionLength_ > 0) {
        insert("");
    } else if (caret() > 0) {
        replaceBytes(offset(caret() - 1), offset(caret()), "");
    }
}

void FieldModel::replaceBytes(std::size_t from, std::size_t to, std::string_view with) {
    text_ = text_.substr(0, from) + std::string(with) + text_.substr(to);
    lengths_ = text::characterLengths(text_);
    const std::size_t end = from + with.size();
    std::size_t position = 0;
    for (std::size_t bytes = 0; position < lengths_.size() && bytes < end; ++position) bytes += lengths_[position];
    setCaret(position);
}

}  // namespace parlivox::soak
