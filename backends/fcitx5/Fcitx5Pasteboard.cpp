// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Pasteboard.h"

namespace parlivox::fcitx5 {

std::optional<std::string> Fcitx5Pasteboard::string() {
    const auto found = contents_.find(plainTextType);
    if (found == contents_.end()) return std::nullopt;
    return found->second;
}

void Fcitx5Pasteboard::clearContents() {
    contents_.clear();
    ++changeCount_;
}

void Fcitx5Pasteboard::setString(const std::string& text) {
    contents_[plainTextType] = text;
    ++changeCount_;
}

void Fcitx5Pasteboard::setContents(const Contents& contents) {
    contents_ = contents;
    ++changeCount_;
}

}  // namespace parlivox::fcitx5
