// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx-utils/log.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace parlivox::fcitx5 {

FCITX_DECLARE_LOG_CATEGORY(parlivoxLog);

/// A stream whose every line becomes one line of fcitx5's log, in the addon's category.
class FcitxLogStream final : private std::streambuf, public std::ostream {
public:
    explicit FcitxLogStream(fcitx::LogLevel level) : std::ostream(this), level_(level) {}

private:
    int overflow(int character) override;
    int sync() override;

    fcitx::LogLevel level_;
    std::string line_;
};

}  // namespace parlivox::fcitx5
