// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Windows.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/DesktopApplication.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace parlivox::xsession {
void PrintTo(Application application, std::ostream* out) { *out << displayName(application); }
}  // namespace parlivox::xsession

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using xsession::Application;
using xsession::Field;

/// Qt 5 applications on the nested server read every key, their own keyboard's too, in the first
/// layout whatever layout is locked (a property of that setup, not of a desktop; Qt 6 and GTK follow
/// the lock there). Their cases run on Xvfb, which has no keyboard a conversion could hold.
bool isQt5(Application application) { return application == Application::kate || application == Application::konsole; }

/// One application on a private desktop with the accessibility bus, Parlivox running, and a window
/// of the tests' own behind it that puts texts on the clipboard and reads it. On a nested server,
/// the user's keys come from a real keyboard device, which Parlivox holds during a conversion.
struct Session {
    Session(Application application, bool realKeyboard)
        : application(application),
          realKeyboard(realKeyboard),
          desktop({.realKeyboard = realKeyboard, .bus = xsession::Bus::accessibility}),
          keyboard(desktop.keyboardDisplay()),
          inside(desktop.display()),
          clipboard(desktop, PARLIVOX_TESTWINDOW_PATH, {.title = "Clipboard", .accessible = false}),
          field(desktop, application),
          parlivox(desktop.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow())) {}

    /// Both servers' layout: the nested one's is what the application types in, the outer one's
    /// what the user's keys are found by.
    void lockGroup(unsigned group) {
        inside.lockGroup(group);
        if (realKeyboard) keyboard.lockGroup(group);
    }

    Application application;
    bool realKeyboard;
    xsession::ConfigHome config;
    xsession::PrivateDesktop desktop;
    xsession::XUser keyboard;  // where the user types
    xsession::XUser inside;    // the desktop the applications run on
    xsession::TestWindowDriver clipboard;
    xsession::DesktopApplication field;
    xsession::Process& parlivox;
};

/// Every case of one application runs in one session: the application starts once. This process
/// reads one desktop's accessibility bus: one application in a process, as ctest runs them.
class InApplication : public ::testing::TestWithParam<Application> {
public:
    static void endSession() { session_.reset(); }

protected:
    void SetUp() override {
        if (!session_ || session_->application != GetParam()) {
            session_.reset();
            // An application that did not start fails its first case; the others are not kept waiting.
            if (startFailure_ && startFailure_->first == GetParam()) GTEST_FAIL() << startFailure_->second;
            try {
                session_ = std::make_unique<Session>(GetParam(), !isQt5(GetParam()));
            } catch (const std::exception& error) {
                startFailure_.emplace(GetParam(), std::string("it did not start: ") + error.what());
                GTEST_FAIL() << startFailure_->second;
            }
            ASSERT_TRUE(log().waitForOutput("Layout: initial layout is", 30s)) << output();
            // Keys count as secret until the application has said where its focus is, which a
            // busy one takes a while to: the cases start once a key is heard.
            session().lockGroup(0);
            std::string typed;
            ASSERT_TRUE(xsession::waitUntil(
                [&] {
                    keyboard().tapKeyNamed("AD01");
                    typed += 'q';
                    return log().waitForOutput("Buffer: append 'q'", 300ms).has_value();
                },
                60s))
                << output();
            // Every one of them there before the first case empties the field.
            ASSERT_TRUE(application().waitForText(typed, 10s)) << text() << "\n" << output();
        }
        from_ = log().lineCount();
        lockGroup(0);
    }

    /// The user picks a layout, and Parlivox has followed before the next key.
    void lockGroup(unsigned group) {
        const bool changes = lockedGroup() != group;
        session().lockGroup(group);
        if (!changes) return;
        ASSERT_TRUE(waitForLog(std::string(" to ") + (group == 0 ? "English" : "Russian"))) << output();
        from_ = log().lineCount();
    }

    Session& session() { return *session_; }
    xsession::DesktopApplication& application() { return session_->field; }
    xsession::XUser& keyboard() { return session_->keyboard; }
    xsession::Process& log() { return session_->parlivox; }
    unsigned lockedGroup() { return session_->inside.lockedGroup(); }

    /// Parlivox's log of this case, and the application's last words.
    std::string output() {
        if (!session_) return {};
        std::string all;
        const auto lines = log().stdoutLines();
        for (std::size_t i = std::min(from_, lines.size()); i < lines.size(); ++i) all += lines[i] + "\n";
        for (const auto& line : log().stderrLines()) all += "parlivox: " + line + "\n";
        return all + application().output();
    }
    std::vector<std::string> logSince(std::size_t from) {
        auto lines = log().stdoutLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(from, lines.size())));
        return lines;
    }
    std::optional<std::string> waitForLog(std::string_view text, std::chrono::milliseconds timeout = 10s) {
        return log().waitForLine(
            xsession::Process::Stream::output,
            [&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout, from_);
    }
    std::string text(Field field = Field::text) { return application().text(field).value_or("(unreadable)"); }

    /// Types as a person does, after what the field holds, and waits until the field shows it.
    void typeInto(std::string_view typed, Field field = Field::text) {
        const std::string before = application().text(field).value_or("");
        keyboard().type(typed, 5ms);
        ASSERT_TRUE(application().waitForText(before + std::string(typed), 10s, field)) << text(field) << "\n"
                                                                                        << output();
    }
    /// Types a word and waits until Parlivox has it too.
    void typeWord(std::string_view word, Field field = Field::text) {
        typeInto(word, field);
        ASSERT_TRUE(waitForLog("-> \"" + std::string(word) + "\"")) << output();
    }
    /// Keys are heard again: an application busy after a conversion may not have told the
    /// accessibility bus where its focus is yet, and until then keys count as secret. A Shift held
    /// longer than a tap types nothing and starts no gesture.
    void waitUntilKeysAreHeard() {
        ASSERT_TRUE(xsession::waitUntil(
            [&] {
                const auto before = log().lineCount();
                keyboard().holdShift();
                std::this_thread::sleep_for(250ms);
                keyboard().releaseShift();
                return log()
                    .waitForLine(
                        xsession::Process::Stream::output,
                        [](const std::string& line) { return line.find("Shift: held too long") != std::string::npos; },
                        500ms, before)
                    .has_value();
            },
            10s))
            << output();
    }
    /// A double Shift that converts, and the field afterwards.
    void convertTo(std::string_view expected, Field field = Field::text) {
        waitUntilKeysAreHeard();
        keyboard().doubleShift();
        EXPECT_TRUE(application().waitForText(std::string(expected), 10s, field)) << text(field) << "\n" << output();
        EXPECT_TRUE(waitForLog("conversion complete")) << output();
        from_ = log().lineCount();
    }
    /// The double Shift's conversion has ended, whatever it did.
    bool waitForTheEnd() {
        return waitForLog("nothing to convert").has_value() || waitForLog("conversion complete", 1s).has_value() ||
               waitForLog("unchanged", 1s).has_value();
    }
    /// The clipboard as another program reads it: each format with its size and hash.
    std::vector<std::string> clipboard() {
        auto lines = session().clipboard.command("clipboard-dump");
        lines.pop_back();  // the "ok" line
        return lines;
    }

    static std::unique_ptr<Session> session_;
    static std::optional<std::pair<Application, std::string>> startFailure_;
    std::size_t from_ = 0;
};

std::unique_ptr<Session> InApplication::session_;
std::optional<std::pair<Application, std::string>> InApplication::startFailure_;

/// The session outlives each suite: the next suite's cases run in it too.
class EndOfSession : public ::testing::Environment {
public:
    void TearDown() override { InApplication::endSession(); }
};
const auto* const endOfSession = ::testing::AddGlobalTestEnvironment(new EndOfSession);

TEST_P(InApplication, Word) {
    application().startCase(keyboard());
    typeWord("ghbdtn");
    convertTo("привет");
    EXPECT_EQ(lockedGroup(), 1u);
}

TEST_P(InApplication, Back) {
    application().startCase(keyboard());
    typeWord("ghbdtn");
    convertTo("привет");
    convertTo("ghbdtn");
    EXPECT_EQ(lockedGroup(), 0u);
}

TEST_P(InApplication, AfterOtherWords) {
    application().startCase(keyboard());
    typeInto("ghbdtn ");
    typeWord("vbh");
    convertTo("ghbdtn мир");
}

TEST_P(InApplication, RussianToEnglish) {
    application().startCase(keyboard());
    lockGroup(1);
    typeWord("руддщ");
    convertTo("hello");
    EXPECT_EQ(lockedGroup(), 0u);
}

TEST_P(InApplication, Selection) {
    if (xsession::isTerminal(GetParam()))
        GTEST_SKIP() << "a terminal's selection is of its screen, not of what is typed: there is nothing to replace";
    session().clipboard.command("clipboard-set-text mine");
    const auto before = clipboard();
    application().startCase(keyboard());
    typeInto("ghbdtn vbh");
    application().selectAll(keyboard());
    convertTo("привет мир");
    EXPECT_EQ(lockedGroup(), 1u);
    EXPECT_EQ(clipboard(), before);
}

TEST_P(InApplication, NothingSelected) {
    session().clipboard.command("clipboard-set-text mine");
    const auto before = clipboard();
    application().startCase(keyboard());
    typeInto("hello ghbdtn world");
    if (xsession::isTerminal(GetParam())) {
        // A click ends the word, and in a terminal sends nothing.
        const auto frame = session().inside.windowGeometry(application().window());
        session().inside.click(frame.x + frame.width / 2, frame.y + frame.height / 2);
        ASSERT_TRUE(waitForLog("Buffer: clearing due to mouse click")) << output();
    } else {
        keyboard().tapKeyNamed("LEFT");
        keyboard().tapKeyNamed("RGHT");
        ASSERT_TRUE(waitForLog("Buffer: clear (was \"world\")")) << output();
    }
    from_ = log().lineCount();
    keyboard().doubleShift();
    ASSERT_TRUE(waitForTheEnd()) << output();
    EXPECT_EQ(text(), "hello ghbdtn world") << output();
    EXPECT_EQ(lockedGroup(), 0u);
    EXPECT_EQ(clipboard(), before);
}

/// Keys a person types on during the conversion, at an offset after the second Shift, on a real
/// keyboard: they come after the converted word, in the layout it switched to.
class TypingOn : public InApplication {
protected:
    void typeOn(std::chrono::milliseconds offset) {
        if (!session().realKeyboard)
            GTEST_SKIP() << "on the nested X server that has a keyboard to hold, Qt 5 reads every key in the first "
                            "layout: no conversion can be watched there";
        application().startCase(keyboard());
        typeWord("ghbdtn");
        keyboard().doubleShift();
        // The keys were meant for the layout the double Shift chose.
        std::this_thread::sleep_for(offset);
        keyboard().type(" rfr ltkf", 8ms);
        EXPECT_TRUE(application().waitForText("привет как дела", 15s))
            << "typed " << offset.count() << " ms after the second Shift: " << text() << "\n"
            << output();
        EXPECT_EQ(lockedGroup(), 1u);
    }
};

TEST_P(TypingOn, At0ms) { typeOn(0ms); }
TEST_P(TypingOn, At30ms) { typeOn(30ms); }
TEST_P(TypingOn, At100ms) { typeOn(100ms); }

TEST_P(InApplication, Password) {
    if (!xsession::isBrowser(GetParam())) GTEST_SKIP() << "it has no password field to type into";
    application().startCase(keyboard(), Field::password);
    // A person types a moment after the focus moved, once the accessibility bus has told Parlivox
    // that a password field has it: a Shift tap, which types nothing, is then no longer heard.
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            const auto before = log().lineCount();
            keyboard().tapShift();
            return !log().waitForLine(
                xsession::Process::Stream::output,
                [](const std::string& line) { return line.find("Shift:") != std::string::npos; }, 300ms, before);
        },
        10s))
        << output();
    const auto from = log().lineCount();
    keyboard().type("ghbdtn", 5ms);
    ASSERT_TRUE(application().waitForText("ghbdtn", 10s, Field::password)) << output();
    keyboard().doubleShift();
    // Once a key typed in the next field is heard, every key before it has been handled.
    application().startCase(keyboard(), Field::text);
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            keyboard().tapKeyNamed("AD01");
            return waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        10s))
        << output();
    for (const auto& line : logSince(from)) {
        EXPECT_EQ(line.find("ghbdtn"), std::string::npos) << line;
        EXPECT_EQ(line.find("Shift:"), std::string::npos) << line << "\n" << output();
        if (line.find("Buffer: append") != std::string::npos) {
            EXPECT_NE(line.find("'q'"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(application().text(Field::password), "ghbdtn");
    EXPECT_EQ(lockedGroup(), 0u);
}

/// Where a copy would interrupt a job, the window with the focus is known as a terminal's, by its
/// name and, whatever its name, by the pseudo-terminal its process holds.
TEST_P(InApplication, IsKnownAsATerminalOrNot) {
    application().startCase(keyboard());
    const auto owner = x11::focusedOwner(session().inside.connection().x11());
    ASSERT_TRUE(owner);
    EXPECT_EQ(x11::isTerminal(*owner), xsession::isTerminal(GetParam()))
        << owner->instance << " / " << owner->className << ", process " << owner->processIdentifier;
    auto nameless = *owner;
    nameless.instance = nameless.className = "foo";
    EXPECT_EQ(x11::isTerminal(nameless), xsession::isTerminal(GetParam()))
        << owner->instance << " / " << owner->className << ", process " << owner->processIdentifier;
}

/// Parlivox runs from the start of the session, and the application opens later: its first reports
/// of the focus come while it starts, when it cannot say what the focused object is.
TEST(OpenedWhileParlivoxRuns, Writer) {
    xsession::ConfigHome config;
    xsession::PrivateDesktop desktop({.bus = xsession::Bus::accessibility});
    xsession::XUser user(desktop.display());
    auto& parlivox = desktop.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow());
    ASSERT_TRUE(parlivox.waitForOutput("Layout: initial layout is", 30s));
    xsession::DesktopApplication writer(desktop, Application::writer);
    const auto log = [&] {
        std::string all;
        for (const auto& line : parlivox.stdoutLines()) all += line + "\n";
        return all + writer.output();
    };
    // Keys count as secret until it has said where its focus is.
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user.tapKeyNamed("AD01");
            return parlivox.waitForOutput("Buffer: append 'q'", 300ms).has_value();
        },
        60s))
        << log();
    writer.startCase(user);
    user.type("ghbdtn", 5ms);
    ASSERT_TRUE(writer.waitForText("ghbdtn", 10s)) << log();
    ASSERT_TRUE(parlivox.waitForOutput("-> \"ghbdtn\"", 10s)) << log();
    user.doubleShift();
    EXPECT_TRUE(writer.waitForText("привет", 10s)) << writer.text().value_or("?") << "\n" << log();
}

const auto names = [](const auto& info) { return std::string(xsession::shortName(info.param)); };
INSTANTIATE_TEST_SUITE_P(Applications, InApplication, ::testing::ValuesIn(xsession::allApplications()), names);
INSTANTIATE_TEST_SUITE_P(Applications, TypingOn, ::testing::ValuesIn(xsession::allApplications()), names);

}  // namespace
}  // namespace parlivox
