// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/FcitxSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace parlivox::fcitx5::testing {

/// What the cases in the applications share: a session kept from case to case, the user's
/// gestures, and what the engine's log and fcitx5 say of them.
class ApplicationCase : public ::testing::Test {
protected:
    static constexpr std::uint8_t escapeKey = 9;
    static constexpr std::uint8_t returnKey = 36;

    void useSession(FcitxSession& session);
    FcitxSession& session() { return *session_; }

    /// Taps Shift twice; returns the log line the conversion's lines start at.
    std::size_t doubleShift();
    /// Taps Shift twice until the engine reads the selection `expected`, as a user whose tap did
    /// nothing taps again (a window may not have told the accessibility bus its focus yet).
    void doubleShiftOnTheSelection(const std::string& expected);
    /// The conversion from log line `from` on ends as complete.
    void expectConversionComplete(std::size_t from);
    void expectInputMethod(const std::string& name);
    /// Since log line `from`, no Shift was heard and nothing buffered.
    void expectNothingWatched(std::size_t from);

    void TearDown() override;

private:
    FcitxSession* session_ = nullptr;
    std::size_t caseStart_ = 0;
};

}  // namespace parlivox::fcitx5::testing
