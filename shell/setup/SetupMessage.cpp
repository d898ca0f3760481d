// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/SetupMessage.h"

#include <cstring>

namespace parlivox::shell {

SetupMessage::SetupMessage(const char* text, std::vector<SetupMessage> arguments)
    : text_(text), arguments_(std::move(arguments)) {}

SetupMessage::SetupMessage(std::string verbatim) : verbatim_(std::move(verbatim)) {}

std::string SetupMessage::shown(const platform::Translate& translate) const {
    if (!text_) return verbatim_;
    const std::string pattern = translate(context, text_);
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // %1 to %9, in one pass: an argument holding "%2" is never taken for a place.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < arguments_.size()) {
                result += arguments_[index].shown(translate);
                ++i;
                continue;
            }
        }
        result += pattern[i];
    }
    return result;
}

bool SetupMessage::operator==(const SetupMessage& other) const {
    const bool sameText = text_ == other.text_ || (text_ && other.text_ && std::strcmp(text_, other.text_) == 0);
    return sameText && verbatim_ == other.verbatim_ && arguments_ == other.arguments_;
}

}  // namespace parlivox::shell
