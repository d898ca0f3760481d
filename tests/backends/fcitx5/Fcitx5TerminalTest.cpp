// SPDX-License-Identifier: GPL-3.0-or-later
// The addon in Debian's terminals on headless sway and KWin, as a user's login has them after the
// setup: a shell's line editor in the foreground, which writes each line it is given to a file of
// the test's, so the line is read back as the program in the terminal got it. Each desktop and
// terminal is one CTest test (Fcitx5Applications.*).

#include "platform/KeyCodes.h"
#include "support/fcitx5/ApplicationCase.h"
#include "support/fcitx5/ProgramTree.h"
#include "tools/xsession/Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

namespace fs = std::filesystem;
namespace K = platform::KeyCodes;

enum class TerminalKind { konsole, foot };
const char* nameOf(TerminalKind kind) { return kind == TerminalKind::konsole ? "Konsole" : "Foot"; }
void PrintTo(TerminalKind kind, std::ostream* out) { *out << nameOf(kind); }

using TerminalDesktop = std::tuple<DisplayServer, TerminalKind>;

/// A terminal whose foreground program is bash's line editor, reading line after line behind a
/// prompt and writing each to a file, as a shell takes a command.
class Terminal {
public:
    Terminal(TerminalKind kind, FcitxSession& session) {
        char name[] = "/tmp/parlivox-terminal-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a directory for the terminal");
        directory_ = name;
        lines_ = directory_ / "lines";
        const std::string script =
            "while IFS= read -r -e -p '$ ' line; do printf '%s\\n' \"$line\" >> '" + lines_.string() + "'; done";
        std::vector<std::string> argv = {"bash", "--norc", "--noprofile", "-c", script};
        if (kind == TerminalKind::konsole) {
            argv.insert(argv.begin(), {"konsole", "--separate", "--nofork", "--hide-menubar", "-e"});
        } else {
            argv.insert(argv.begin(), {"foot", "--"});
        }
        auto environment = session.environment();
        environment["HOME"] = directory_.string();
        program_ = std::make_unique<ProgramTree>(xsession::ProcessOptions{argv, environment});
        if (!session.waitForFocusedInputContext(kind == TerminalKind::konsole ? "konsole" : "", 60s))
            throw std::runtime_error(std::string(nameOf(kind)) + " has no focused input context");
        // The prompt takes keys: a line typed there comes back.
        session.keyboard().type("x");
        session.keyboard().tap(TestKeyboard::physical(K::returnKey));
        if (!xsession::waitUntil([&] { return lines() == std::vector<std::string>{"x"}; }, 30s, 50ms))
            throw std::runtime_error(std::string(nameOf(kind)) + " does not take keys");
    }
    ~Terminal() {
        program_.reset();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    /// Every line the program got so far.
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        std::ifstream file(lines_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

private:
    fs::path directory_;
    fs::path lines_;
    std::unique_ptr<ProgramTree> program_;
};

struct Running {
    TerminalDesktop desktop;
    std::unique_ptr<FcitxSession> session;
    std::unique_ptr<Terminal> terminal;
};
std::unique_ptr<Running> running;
std::optional<TerminalDesktop> notStarted;

class Fcitx5TerminalTest : public ApplicationCase, public ::testing::WithParamInterface<TerminalDesktop> {
protected:
    void SetUp() override {
        if (GetParam() == TerminalDesktop{DisplayServer::kwin, TerminalKind::foot})
            GTEST_SKIP() << "foot's window never gets the keyboard focus on a headless KWin";
        if (notStarted == GetParam()) GTEST_FAIL() << "the terminal did not start: see the first case";
        if (!running || running->desktop != GetParam()) {
            running.reset();
            notStarted = GetParam();
            auto next = std::make_unique<Running>();
            next->desktop = GetParam();
            next->session = std::make_unique<FcitxSession>(
                FcitxSession::Options{.server = std::get<0>(GetParam()), .userSession = true});
            next->terminal = std::make_unique<Terminal>(std::get<1>(GetParam()), *next->session);
            running = std::move(next);
            notStarted.reset();
        }
        useSession(*running->session);
        session().selectInputMethod("keyboard-us");
    }
    static void TearDownTestSuite() { running.reset(); }

    /// Enter, and the line the program got.
    std::string enter() {
        const auto before = running->terminal->lines().size();
        session().keyboard().tap(TestKeyboard::physical(K::returnKey));
        std::vector<std::string> lines;
        xsession::waitUntil(
            [&] {
                lines = running->terminal->lines();
                return lines.size() > before;
            },
            10s, 20ms);
        return lines.size() > before ? lines.back() : "(no line)";
    }
};

// Konsole over KWin's text-input-v2 reports its prompt once, with the caret's anchor at the start
// of the line: not a selection, and not what is before the caret once the user types.
TEST_P(Fcitx5TerminalTest, ConvertsTheWord) {
    session().keyboard().type("ghbdtn");
    expectConversionComplete(doubleShift());
    expectInputMethod("keyboard-ru");
    EXPECT_EQ(enter(), "привет");
}

TEST_P(Fcitx5TerminalTest, ConvertsTheWordBack) {
    session().keyboard().type("ghbdtn");
    expectConversionComplete(doubleShift());
    expectConversionComplete(doubleShift());
    EXPECT_EQ(enter(), "ghbdtn");
}

TEST_P(Fcitx5TerminalTest, ConvertsTheWordAfterOtherWordsAndBack) {
    session().keyboard().type("echo ghbdtn");
    expectConversionComplete(doubleShift());
    expectConversionComplete(doubleShift());
    EXPECT_EQ(enter(), "echo ghbdtn");
}

TEST_P(Fcitx5TerminalTest, KeysTypedOnComeAfterTheConvertedWord) {
    session().keyboard().type("ghbdtn");
    const auto from = doubleShift();
    session().keyboard().type(" rfr ltkf", 5ms);
    expectConversionComplete(from);
    // Keys reach the terminal in order: once Enter has, every held key has come before it.
    EXPECT_EQ(enter(), "привет как дела");
}

TEST_P(Fcitx5TerminalTest, ConvertsRussianToEnglish) {
    session().selectInputMethod("keyboard-ru");
    session().keyboard().type("hello");
    expectConversionComplete(doubleShift());
    expectInputMethod("keyboard-us");
    EXPECT_EQ(enter(), "hello");
}

std::string desktopName(const ::testing::TestParamInfo<TerminalDesktop>& info) {
    return nameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5TerminalTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway),
                                            ::testing::Values(TerminalKind::konsole, TerminalKind::foot)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(KWin, Fcitx5TerminalTest,
                         ::testing::Combine(::testing::Values(DisplayServer::kwin),
                                            ::testing::Values(TerminalKind::konsole, TerminalKind::foot)),
                         desktopName);

}  // namespace
}  // namespace parlivox::fcitx5::testing
