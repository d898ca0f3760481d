#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace parlivox::xsession {
namespace {

const std::string testWindowProgram = PARLIVOX_TESTWINDOW_PATH;

std::filesystem::path socketOf(const std::string& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

/// True when no process with this PID runs the program any more (the number may have been reused).
bool isGone(pid_t pid, const std::string& program) {
    std::ifstream command("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return !std::getline(command, name) || name != program;
}

std::vector<std::string> fields(const std::string& property) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(property);
    while (std::getline(in, part, '\0')) parts.push_back(part);
    return parts;
}

std::string fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

/// "format MIME SIZE HASH" lines by MIME type, as "SIZE HASH".
std::map<std::string, std::string> formatsIn(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> formats;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word, mime, size, hash;
        if (in >> word >> mime >> size >> hash && word == "format") formats[mime] = size + " " + hash;
    }
    return formats;
}

class XSession : public ::testing::Test {
protected:
    /// A desktop for the test, started on first use.
    PrivateDesktop& desktop() {
        if (!desktop_) desktop_.emplace();
        return *desktop_;
    }
    XUser& user() {
        if (!user_) user_.emplace(desktop().display());
        return *user_;
    }

private:
    std::optional<PrivateDesktop> desktop_;
    std::optional<XUser> user_;
};

TEST_F(XSession, DesktopSetsLayoutsAndStopsEverythingItStarted) {
    pid_t server = 0;
    pid_t sleeper = 0;
    std::filesystem::path socket;
    {
        PrivateDesktop session;
        server = session.server().pid();
        socket = socketOf(session.display());
        EXPECT_TRUE(std::filesystem::exists(socket));
        sleeper = session.spawn({"sleep", "30"}).pid();

        XUser user(session.display());
        const auto rules = user.rootProperty("_XKB_RULES_NAMES");
        ASSERT_TRUE(rules);
        const auto names = fields(*rules);
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[1], "pc105");
        EXPECT_EQ(names[2], "us,ru");
        EXPECT_FALSE(user.connection().numberProperty(user.connection().root(), "_NET_SUPPORTING_WM_CHECK").empty());
    }
    EXPECT_TRUE(isGone(sleeper, "sleep"));
    EXPECT_TRUE(isGone(server, "Xvfb"));
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(XSession, DesktopsStartedTogetherGetDisplaysOfTheirOwn) {
    PrivateDesktopOptions options;
    options.windowManager = false;
    std::unique_ptr<PrivateDesktop> one;
    std::unique_ptr<PrivateDesktop> other;
    {
        auto first = std::async(std::launch::async, [&] { return std::make_unique<PrivateDesktop>(options); });
        auto second = std::async(std::launch::async, [&] { return std::make_unique<PrivateDesktop>(options); });
        one = first.get();
        other = second.get();
    }  // the threads that started the servers have ended here; the servers must outlive them
    ASSERT_NE(one->display(), other->display());

    XUser oneUser(one->display());
    XUser otherUser(other->display());
    oneUser.lockGroup(1);
    EXPECT_EQ(oneUser.lockedGroup(), 1u);
    EXPECT_EQ(otherUser.lockedGroup(), 0u);
}

TEST_F(XSession, ServerArgumentsCanTakeXTestAway) {
    PrivateDesktop session({.serverArguments = {"-extension", "XTEST"}, .windowManager = false});
    EXPECT_THROW(XUser{session.display()}, std::runtime_error);
    EXPECT_NO_THROW(XConnection{session.display()});
}

TEST_F(XSession, TypesInTheLockedGroup) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_EQ(window.text(), "");

    user().type("Hello, world!");
    EXPECT_TRUE(window.waitForText("Hello, world!")) << window.text().value_or("(none)");
    EXPECT_EQ(window.cursor(), (FieldCursor{13, 13, 0}));

    window.command("text ");
    user().lockGroup(1);
    EXPECT_EQ(user().lockedGroup(), 1u);
    user().type("Привет, мир");
    EXPECT_TRUE(window.waitForText("Привет, мир")) << window.text().value_or("(none)");

    // No Russian key types "q": nothing of the text may be typed, not even the "щ" before it.
    EXPECT_THROW(user().type("щq"), std::runtime_error);
    user().type("ы");
    EXPECT_TRUE(window.waitForText("Привет, миры")) << window.text().value_or("(none)");
}

TEST_F(XSession, DoubleShiftAloneTypesNothingAndLeavesNoShiftHeld) {
    TestWindowDriver window(desktop(), testWindowProgram, {.field = TestWindowOptions::Field::multiline});
    user().type("ghbdtn");
    ASSERT_TRUE(window.waitForText("ghbdtn"));

    user().doubleShift();
    user().type("z");
    EXPECT_TRUE(window.waitForText("ghbdtnz")) << window.text().value_or("(none)");
    EXPECT_EQ(user().lockedGroup(), 0u);
}

TEST_F(XSession, WindowCommandsMoveTheCaretAndSelection) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "один два"});
    EXPECT_EQ(window.text(), "один два");
    window.command("select 5 3");
    EXPECT_EQ(window.cursor(), (FieldCursor{8, 5, 3}));
    window.command("caret 2");
    EXPECT_EQ(window.cursor(), (FieldCursor{2, 2, 0}));
    EXPECT_THROW(window.command("select 5 4"), std::runtime_error);

    // The caret stays where the command put it, so typing lands in the middle.
    user().type("ab");
    EXPECT_TRUE(window.waitForText("одabин два")) << window.text().value_or("(none)");
}

TEST_F(XSession, ActivatesAndClicksIntoWindows) {
    TestWindowDriver left(desktop(), testWindowProgram, {.title = "left"});
    TestWindowDriver right(desktop(), testWindowProgram, {.title = "right"});
    ASSERT_TRUE(user().activate(left.window()));
    EXPECT_EQ(user().activeWindow(), left.window());
    user().type("l");
    EXPECT_TRUE(left.waitForText("l"));

    const Rectangle area = user().windowGeometry(right.window());
    EXPECT_EQ(area.width, 600);
    user().click(area.x + area.width / 2, area.y + area.height / 2);
    EXPECT_TRUE(waitUntil([&] { return user().hasFocus(right.window()); }, 2s));
    user().type("r");
    EXPECT_TRUE(right.waitForText("r"));
    EXPECT_EQ(left.text(), "l");
}

TEST_F(XSession, RichClipboardReachesAnotherProgramByteForByte) {
    TestWindowDriver owner(desktop(), testWindowProgram, {.title = "owner"});
    const auto put = formatsIn(owner.command("clipboard-set-rich"));
    TestWindowDriver reader(desktop(), testWindowProgram, {.title = "reader"});
    const auto read = formatsIn(reader.command("clipboard-dump"));

    EXPECT_EQ(put.at("text/plain"), "9 " + fnv1a("rich text"));
    EXPECT_EQ(put.at("text/uri-list"), "19 " + fnv1a("file:///tmp/a.txt\r\n"));
    for (const std::string mime : {"text/plain", "text/html", "image/png", "text/uri-list"}) {
        ASSERT_TRUE(put.count(mime)) << mime;
        EXPECT_EQ(read.count(mime) ? read.at(mime) : "(missing)", put.at(mime)) << mime;
    }
}

TEST_F(XSession, ProcessTellsExitCodesFromSignals) {
    Process failing({{"sh", "-c", "echo out; echo err >&2; exit 3"}});
    EXPECT_EQ(failing.waitForExit(3s), ExitStatus::exitedWith(3));
    EXPECT_EQ(failing.waitForOutput("out", 1s), "out");
    EXPECT_EQ(failing.stderrLines(), std::vector<std::string>{"err"});

    Process sleeping({{"sleep", "30"}});
    EXPECT_TRUE(sleeping.isRunning());
    EXPECT_EQ(sleeping.stop(), ExitStatus::killedBy(SIGTERM));
    EXPECT_FALSE(sleeping.signal(SIGTERM));

    // An ignored SIGTERM survives exec: only SIGKILL ends this one.
    Process stubborn({{"sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}});
    ASSERT_TRUE(stubborn.waitForOutput("ready", 3s));
    EXPECT_EQ(stubborn.stop(100ms), ExitStatus::killedBy(SIGKILL));

    EXPECT_THROW(Process({{"/nonexistent/program"}}), std::runtime_error);
}

TEST_F(XSession, ProcessGetsItsEnvironmentInputAndNoStrayDescriptors) {
    const int stray = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 0);
    const std::string script = "echo \"$PARLIVOX_VALUE ${HOME-unset}\"; test -e /proc/self/fd/" +
                               std::to_string(stray) + " && echo leaked; cat";
    Process process({{"sh", "-c", script}, {{"PARLIVOX_VALUE", "set"}, {"HOME", std::nullopt}}});
    close(stray);
    EXPECT_EQ(process.waitForOutput("set", 3s), "set unset");

    ASSERT_TRUE(process.writeLine("echo me"));
    EXPECT_EQ(process.waitForOutput("echo", 3s), "echo me");
    process.closeInput();
    EXPECT_EQ(process.waitForExit(3s), ExitStatus::exitedWith(0));
    EXPECT_EQ(process.stdoutLines(), (std::vector<std::string>{"set unset", "echo me"}));
    EXPECT_FALSE(process.writeLine("too late"));
}

}  // namespace
}  // namespace parlivox::xsession
