// SPDX-License-Identifier: GPL-3.0-or-later
// The parlivox program and the addon together, as installed: fcitx5 running the addon on a private
// X11 desktop and session bus, and the program beside it as the addon's interface.

#include "app/QtAddonLink.h"
#include "app/QtDefaultsStore.h"
#include "app/QtRuntime.h"
#include "settings/AppSettings.h"
#include "shell/AddonLogMirror.h"
#include "support/desktop/QtWait.h"
#include "support/fcitx5/FcitxSession.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XUser.h"
#include "ui/LogWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

using test::spinUntil;

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class Fcitx5ProgramTest : public ::testing::Test {
protected:
    // The program's windows, made in this process as the program makes them, on no display.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "parlivox-test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
    }

    /// fcitx5 with the addon on `server`, and `parlivox --log` beside it once it says it is the
    /// addon's interface.
    void start(DisplayServer server) {
        session_ = std::make_unique<FcitxSession>(FcitxSession::Options{.server = server});
        auto environment = session_->environment();
        environment["LC_ALL"] = "C.UTF-8";
        environment["LANGUAGE"] = std::nullopt;
        program = std::make_unique<xsession::Process>(
            xsession::ProcessOptions{{PARLIVOX_PROGRAM_PATH, "--log"}, environment});
        ASSERT_TRUE(program->waitForOutput("this program is its interface only and watches no keys", 20s));
    }
    FcitxSession& session() { return *session_; }

    void TearDown() override {
        QDBusConnection::disconnectFromBus(busName);
        if (!HasFailure() || !session_) return;
        for (const auto& line : session_->log()) std::cerr << "fcitx5: " << line << '\n';
        if (program) {
            for (const auto& line : program->stdoutLines()) std::cerr << "parlivox: " << line << '\n';
            for (const auto& line : program->stderrLines()) std::cerr << "parlivox (error): " << line << '\n';
        }
    }

    static inline QApplication* application = nullptr;
    /// The test's connection to the session's bus, as Qt names it.
    const QString busName = QStringLiteral("parlivox-test");
    std::unique_ptr<FcitxSession> session_;
    std::unique_ptr<xsession::Process> program;
};

TEST_F(Fcitx5ProgramTest, TheAddonConvertsOnceTheProgramShowsItsLogAndTheAddonFollowsTheProgramsSettings) {
    start(DisplayServer::x11);

    // Typed on the X server, where the program's own engine would hear every key as well.
    auto window = session().openWindow(Toolkit::qt);
    session().keyboard().type("ghbdtn");
    ASSERT_TRUE(window->waitForText("ghbdtn")) << window->text();
    session().keyboard().doubleShift();
    ASSERT_TRUE(window->waitForText("привет")) << window->text();
    // In the layout the conversion switched to; a second conversion would have left other text.
    session().keyboard().type("z");
    ASSERT_TRUE(window->waitForText("приветя")) << window->text();
    ASSERT_TRUE(program->waitForOutput("Buffer: append '\u044f'", 10s)) << "the addon's lines reach the program";
    const std::string conversion = "DoubleShift: converting buffer \"ghbdtn\"";
    EXPECT_EQ(session().countLog(conversion), 1u);
    EXPECT_EQ(countContaining(program->stdoutLines(), conversion), 1u) << "converted by the addon only";
    // The program reads its settings file as an interface too: the welcome window stays closed, as
    // the file says, and the keys went to the text window.
    xsession::XUser user(session().display());
    EXPECT_FALSE(xsession::WindowTree(user.connection()).viewableTitled("Parlivox"));

    // The log window, as the program makes it, on the same bus: the addon's lines are there.
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(session().busAddress()), busName);
    app::QtRuntime runtime;
    auto logger = Logger::create(runtime);
    app::QtAddonLink addon(bus);
    ASSERT_TRUE(addon.isPresent());
    shell::AddonLogMirror mirror(addon, *logger);
    ui::LogWindowController logs(*logger);
    auto& view = logs.content();
    const auto shown = [&](const std::string& text) {
        for (int row = 0; row < view.rows().rowCount(); ++row) {
            if (view.rows().index(row).data().toString().toStdString().find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(spinUntil([&] { return shown(conversion); }, 5s));
    EXPECT_TRUE(view.enableBox().isChecked());

    // A setting changed as the program changes it: the addon follows, and its line is shown.
    app::QtDefaultsStore defaults(session().configHome() / "parlivox" / "parlivox.conf");
    AppSettings settings(defaults);
    settings.setPlaySoundOnSwitch(true);
    EXPECT_TRUE(spinUntil([&] { return shown("Settings: the sound on a switch is on"); }, 10s));
    EXPECT_TRUE(program->waitForOutput("Settings: the sound on a switch is on", 5s));

    // "Enable log" switches the addon's log: what is typed while it is off is logged nowhere.
    view.enableBox().click();
    ASSERT_TRUE(spinUntil([&] { return !addon.isLogging(); }, 5s));
    const auto from = session().logLineCount();
    session().keyboard().type("x");
    ASSERT_TRUE(window->waitForText("приветяч")) << window->text();
    view.enableBox().click();
    ASSERT_TRUE(spinUntil([&] { return addon.isLogging(); }, 5s));
    session().keyboard().type("c");
    ASSERT_TRUE(session().waitForLog("Buffer: append '\u0441'", 10s, from));
    EXPECT_TRUE(spinUntil([&] { return shown("Buffer: append '\u0441'"); }, 5s));
    EXPECT_EQ(session().countLog("'\u0447'", from), 0u);
    EXPECT_FALSE(shown("'\u0447'"));
}

TEST_F(Fcitx5ProgramTest, OnWaylandWithoutX11TheProgramIsTheAddonsInterfaceAndShowsItsLog) {
    start(DisplayServer::sway);

    auto window = session().openWindow(Toolkit::qt);
    session().keyboard().type("ghbdtn");
    ASSERT_TRUE(window->waitForText("ghbdtn")) << window->text();
    session().keyboard().doubleShift();
    EXPECT_TRUE(window->waitForText("привет")) << window->text();

    EXPECT_TRUE(program->waitForOutput("DoubleShift: converting buffer \"ghbdtn\"", 10s));
    EXPECT_TRUE(program->isRunning());
    EXPECT_EQ(program->stop(5s), xsession::ExitStatus::exitedWith(0));
}

}  // namespace
}  // namespace parlivox::fcitx5::testing
