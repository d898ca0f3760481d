// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimPasteboard.h"

namespace parlivox::sim {

std::optional<std::string> SimPasteboard::string() { return data(plainTextType); }

void SimPasteboard::clearContents() {
    contents_.clear();
    ++changeCount_;
}

void SimPasteboard::setString(const std::string& text) {
    contents_[plainTextType] = text;
    ++changeCount_;
}

platform::Pasteboard::Contents SimPasteboard::contents() { return contents_; }

void SimPasteboard::setContents(const Contents& contents) {
    contents_ = contents;
    ++changeCount_;
}

void SimPasteboard::setData(const std::string& type, std::string data) {
    contents_[type] = std::move(data);
    ++changeCount_;
    ++writes_.byOthers;
}

std::optional<std::string> SimPasteboard::data(const std::string& type) const {
    auto found = contents_.find(type);
    if (found == contents_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> SimPasteboard::types() const {
    std::vector<std::string> result;
    result.reserve(contents_.size());
    for (const auto& [type, bytes] : contents_) result.push_back(type);
    return result;
}

void SimPasteboard::putImage(std::string pngBytes) {
    contents_.clear();
    setData(imageType, std::move(pngBytes));
}

void SimPasteboard::copyFromAnotherProgram(const std::string& text) {
    contents_.clear();
    setData(plainTextType, text);
}

void SimPasteboard::copyFromFrontmostApplication(const std::string& text) {
    contents_ = {{plainTextType, text}};
    ++changeCount_;
    ++writes_.byFrontmostApplication;
}

}  // namespace parlivox::sim
