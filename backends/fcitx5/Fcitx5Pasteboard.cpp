#include "backends/fcitx5/Fcitx5Pasteboard.h"

namespace parlivox::fcitx5 {

std::optional<std::string> Fcitx5Pasteboard::string() {
    const auto found = contents_.find(plainTextType);
    if (found == contents_.end()) return std::nullopt;
    return found->second;
}

}  // namespace parlivox::fcitx5
