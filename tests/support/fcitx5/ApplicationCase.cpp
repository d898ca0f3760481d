// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/ApplicationCase.h"

#include "tools/xsession/Wait.h"

#include <cstdlib>
#include <iostream>

namespace parlivox::fcitx5::testing {

namespace {
// How each conversion ends, complete or not.
constexpr const char* endings[] = {"conversion complete",        "nothing to convert", "no change after conversion",
                                   "unchanged after conversion", "nothing converted",  "not complete"};
}  // namespace

// Must be called before session(), which dereferences the pointer. The session is not owned and
// has to outlive the case. The log position kept here is where TearDown() starts printing.
void ApplicationCase::useSession(FcitxSession& session) {
    session_ = &session;
    caseStart_ = session.logLineCount();
}

std::size_t ApplicationCase::doubleShift() {
    // Read before the taps, so that no line they cause falls ahead of it.
    const auto from = session().logLineCount();
    session().keyboard().doubleShift();
    return from;
}

void ApplicationCase::expectConversionComplete(std::size_t from) {
    std::string ending;
    xsession::waitUntil(
        [&] {
            for (const char* text : endings) {
                // With 0ms this only looks at what is already logged; the outer wait does the
                // waiting. The endings are tried in array order, not log order.
                if (const auto line = session().waitForLog(text, 0ms, from)) {
                    ending = *line;
                    return true;
                }
            }
            return false;
        },
        10s, 5ms);
    // After a timeout ending is still empty, so this fails too and prints "(nothing)".
    EXPECT_NE(ending.find("conversion complete"), std::string::npos)
        << "the conversion ended with: " << (ending.empty() ? "(nothing)" : ending);
}

void ApplicationCase::doubleShiftOnTheSelection(const std::string& expected) {
    // At most five double taps. Each waits for some ending before the log is judged, and a wait
    // that runs out just leads to the next tap.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto from = doubleShift();
        xsession::waitUntil(
            [&] {
                for (const char* text : endings)
                    if (session().countLog(text, from) > 0) return true;
                return false;
            },
            10s, 5ms);
        if (session().countLog("DoubleShift: selection detected: \"" + expected + "\"", from) > 0) {
            expectConversionComplete(from);
            return;
        }
        // Anything else the tap did is no selection's conversion: the next tap must not see it.
        if (session().countLog("DoubleShift: converting buffer", from) > 0) break;
    }
    ADD_FAILURE() << "the selection \"" << expected << "\" was never read";
}

void ApplicationCase::expectInputMethod(const std::string& name) {
    EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == name; }, 5s))
        << "fcitx5's input method is " << session().currentInputMethod() << ", not " << name;
}

void ApplicationCase::expectNothingWatched(std::size_t from) {
    // Spends up to 300 ms to give an unwanted line time to appear; the count after it covers that
    // time as well.
    EXPECT_FALSE(session().waitForLog("Shift:", 300ms, from));
    EXPECT_EQ(session().countLog("Buffer: append", from), 0u);
}

void ApplicationCase::TearDown() {
    // What fcitx5 and the engine said in this case, for a failure no one watched happen (or for
    // anyone who asks, with PARLIVOX_TEST_LOG set).
    if ((HasFailure() || std::getenv("PARLIVOX_TEST_LOG")) && session_) {
        const auto lines = session_->log();
        // With the variable set the session's whole log is printed, otherwise only this case's
        // lines.
        for (std::size_t i = std::getenv("PARLIVOX_TEST_LOG") ? 0 : caseStart_; i < lines.size(); ++i)
            std::cerr << lines[i] << '\n';
    }
}

}  // namespace parlivox::fcitx5::testing
