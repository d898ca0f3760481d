// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/FcitxLogStream.h"

namespace parlivox::fcitx5 {

FCITX_DEFINE_LOG_CATEGORY(parlivoxLog, "parlivox");

int FcitxLogStream::overflow(int character) {
    if (character == std::streambuf::traits_type::eof()) return std::streambuf::traits_type::not_eof(character);
    if (character != '\n') {
        line_.push_back(static_cast<char>(character));
        return character;
    }
    if (parlivoxLog().checkLogLevel(level_)) {
        fcitx::LogMessageBuilder(fcitx::Log::logStream(), level_, __FILE__, __LINE__) << line_;
    }
    line_.clear();
    return character;
}

int FcitxLogStream::sync() { return 0; }

}  // namespace parlivox::fcitx5
