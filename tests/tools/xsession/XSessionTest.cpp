#include "backends/x11/Xcb.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/SessionBus.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

/// The directory of a D-Bus address "unix:path=/DIR/NAME,guid=...".
std::filesystem::path directoryOf(const std::string& address) {
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0) return {};
    return std::filesystem::path(address.substr(prefix.size(), address.find(',') - prefix.size())).parent_path();
}

std::vector<std::string> namesOf(const std::vector<SeenProcess>& processes) {
    std::vector<std::string> names;
    for (const auto& process : processes) names.push_back(process.name);
    return names;
}

/// "DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON" as a program started there sees them.
std::optional<std::string> busVariablesSeenIn(PrivateDesktop& desktop) {
    Process& shell =
        desktop.spawn({"sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS ${QT_LINUX_ACCESSIBILITY_ALWAYS_ON-unset}\""});
    if (shell.waitForExit(3s) != ExitStatus::exitedWith(0)) return std::nullopt;
    const auto lines = shell.stdoutLines();
    return lines.empty() ? std::nullopt : std::optional<std::string>(lines.front());
}

class XSession : public ::testing::Test {
protected:
    /// A desktop for the test, started on first use.
    PrivateDesktop& desktop(PrivateDesktopOptions options = {}) {
        if (!desktop_) desktop_.emplace(std::move(options));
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

TEST_F(XSession, AccessibilityBusIsOnAndEverythingItStartedStops) {
    std::vector<SeenProcess> busProcesses;
    pid_t window = 0;
    std::filesystem::path busDirectory;
    {
        PrivateDesktop session({.windowManager = false, .bus = Bus::accessibility});
        const std::string bus = session.sessionBusAddress();
        const std::string accessibilityBus = session.accessibilityBusAddress();
        ASSERT_FALSE(bus.empty());
        ASSERT_FALSE(accessibilityBus.empty());
        busDirectory = directoryOf(bus);
        EXPECT_TRUE(std::filesystem::is_directory(busDirectory)) << bus;

        EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"), accessibilityBus);
        EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                          {"string:org.a11y.Status", "string:IsEnabled"}),
                  "variant boolean true");
        EXPECT_TRUE(callBus(accessibilityBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                            "org.freedesktop.DBus.Peer.Ping"));
        // As in a desktop session, the launcher also names its bus on the root window.
        XConnection connection(session.display());
        EXPECT_EQ(connection.textProperty(connection.root(), "AT_SPI_BUS"), accessibilityBus);

        // The launcher, the bus it runs and the registry that bus started are all known by PID.
        busProcesses = session.busProcesses();
        EXPECT_EQ(namesOf(busProcesses),
                  (std::vector<std::string>{"dbus-daemon", "at-spi-bus-laun", "dbus-daemon", "at-spi2-registr"}));
        for (const auto& process : busProcesses) EXPECT_TRUE(process.isRunning()) << process.name;

        EXPECT_EQ(busVariablesSeenIn(session), bus + " 1");
        window = TestWindowDriver(session, testWindowProgram).process().pid();

        // Each process ends when asked or with the bus it hangs on: nothing is left for stop() to wait
        // out (2 s) and kill.
        const auto stopping = std::chrono::steady_clock::now();
        session.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
    }
    EXPECT_TRUE(isGone(window, "parlivox-testwi"));
    for (const auto& process : busProcesses) EXPECT_FALSE(process.isRunning()) << process.name << " " << process.pid;
    EXPECT_FALSE(std::filesystem::exists(busDirectory)) << busDirectory;
}

TEST_F(XSession, SessionBusCanComeWithoutTheAccessibilityBus) {
    PrivateDesktop& session = desktop({.windowManager = false, .bus = Bus::session});
    const std::string bus = session.sessionBusAddress();
    ASSERT_FALSE(bus.empty());
    EXPECT_EQ(session.accessibilityBusAddress(), "");
    EXPECT_TRUE(callBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"));
    // Nobody answers for the accessibility bus, and nothing is started on demand to answer.
    EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"), std::nullopt);
    EXPECT_EQ(namesOf(session.busProcesses()), std::vector<std::string>{"dbus-daemon"});

    EXPECT_EQ(busVariablesSeenIn(session), bus + " unset");
    TestWindowDriver window(session, testWindowProgram);
    window.command("text still works");
    EXPECT_EQ(window.text(), "still works");
}

TEST_F(XSession, DesktopWithoutBusOffersNone) {
    PrivateDesktop& session = desktop({.windowManager = false});
    EXPECT_EQ(session.sessionBusAddress(), "");
    EXPECT_EQ(session.accessibilityBusAddress(), "");
    EXPECT_TRUE(session.busProcesses().empty());
    EXPECT_EQ(session.environment().at("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent");
}

TEST_F(XSession, GrabbedKeyboardKeepsKeysFromTheField) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_EQ(window.command("grab").back(), "ok grab 0");
    // Held as a screen locker holds it: no other client gets the keyboard meanwhile.
    xcb_connection_t* other = user().connection().get();
    const auto attempt =
        x11::own(xcb_grab_keyboard_reply(other,
                                         xcb_grab_keyboard(other, 0, user().connection().root(), XCB_CURRENT_TIME,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                         nullptr));
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->status, XCB_GRAB_STATUS_ALREADY_GRABBED);

    user().type("a");
    EXPECT_EQ(window.command("ungrab").back(), "ok ungrab");
    user().type("b");
    // Keys reach the window in order: had "a" reached the field, the text would never be "b" alone.
    EXPECT_TRUE(window.waitForText("b")) << window.text().value_or("(none)");
}

TEST_F(XSession, FrozenWindowHandlesNothingUntilItThaws) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_THROW(window.command("freeze -1"), std::runtime_error);
    EXPECT_THROW(window.command("freeze soon"), std::runtime_error);

    const auto frozenAt = std::chrono::steady_clock::now();
    EXPECT_EQ(window.command("freeze 700").back(), "ok freeze");
    user().type("x");
    EXPECT_EQ(window.text(), "");
    // Commands wait for the thaw like everything else; the key was kept and comes through after.
    EXPECT_EQ(window.command("caret 0", 5s).back(), "ok caret");
    EXPECT_GE(std::chrono::steady_clock::now() - frozenAt, 700ms);
    EXPECT_TRUE(window.waitForText("x")) << window.text().value_or("(none)");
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

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string taken(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

/// AT-SPI as an assistive program sees it, through libatspi in this process. libatspi serves one
/// accessibility bus per process and cannot start over on another, so the tests of this suite share
/// one desktop (ctest still runs each test in a process of its own).
class XSessionAccessibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            desktop_ = new PrivateDesktop({.bus = Bus::accessibility});
        } catch (const std::exception& error) {
            startFailure_ = error.what();
            return;
        }
        // libatspi finds the bus as programs do: AT_SPI_BUS_ADDRESS, else the root window of
        // DISPLAY, else the session bus. Without its cache every question reaches the application.
        environment_ = {{"DBUS_SESSION_BUS_ADDRESS", desktop_->sessionBusAddress()},
                        {"DISPLAY", desktop_->display()},
                        {"AT_SPI_BUS_ADDRESS", std::nullopt},
                        {"ATSPI_NO_CACHE", "1"}};
        for (auto& [name, value] : environment_) {
            const char* old = std::getenv(name.c_str());
            std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
            value = std::move(previous);
        }
        if (atspi_init() != 0) startFailure_ = "libatspi did not connect to the accessibility bus";
        // No longer wait for applications that started lately: a request waits this long, no more.
        atspi_set_timeout(requestTimeout, 0);
    }

    static void TearDownTestSuite() {
        atspi_exit();
        for (const auto& [name, value] : environment_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override {
        if (!startFailure_.empty()) GTEST_FAIL() << startFailure_;
    }

    PrivateDesktop& desktop() { return *desktop_; }
    XUser& user() {
        if (!user_) user_.emplace(desktop_->display());
        return *user_;
    }

    /// Runs what libatspi has received, such as applications coming and going.
    static void dispatch() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    /// The AT-SPI application of the process; null when the desktop lists none.
    static Ref<AtspiAccessible> applicationOf(pid_t pid) {
        dispatch();
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (gint i = 0; i < count; ++i) {
            Ref<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            GError* error = nullptr;
            if (application && atspi_accessible_get_process_id(application.get(), &error) == static_cast<guint>(pid)) {
                return application;
            }
            ErrorPtr ignored(error);
        }
        return nullptr;
    }

    /// The object with the focus at or under `object`; null when none has it.
    static Ref<AtspiAccessible> focusedIn(AtspiAccessible* object, int depth = 0) {
        Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
        if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
            return Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object)));
        }
        if (depth == 20) return nullptr;
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint i = 0; i < count; ++i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, nullptr));
            if (!child) continue;
            if (auto focused = focusedIn(child.get(), depth + 1)) return focused;
        }
        return nullptr;
    }

    /// The focused object of the process's application, once AT-SPI shows one.
    static Ref<AtspiAccessible> waitForFocus(pid_t pid, std::chrono::milliseconds timeout = 5s) {
        Ref<AtspiAccessible> focused;
        waitUntil(
            [&] {
                if (auto application = applicationOf(pid)) focused = focusedIn(application.get());
                return focused != nullptr;
            },
            timeout, 20ms);
        return focused;
    }

    static std::string roleOf(AtspiAccessible* object) {
        return taken(atspi_accessible_get_role_name(object, nullptr));
    }

    /// The whole text; nullopt, and the error, when the request fails.
    static std::optional<std::string> textOf(AtspiText* text, ErrorPtr* failure = nullptr) {
        GError* error = nullptr;
        gchar* value = atspi_text_get_text(text, 0, -1, &error);
        ErrorPtr owned(error);
        if (owned) {
            g_free(value);
            if (failure) *failure = std::move(owned);
            return std::nullopt;
        }
        return taken(value);
    }

    static std::optional<std::string> textOf(AtspiAccessible* object) {
        Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
        if (!text) return std::nullopt;
        return textOf(text.get());
    }

    static constexpr gint requestTimeout = 2000;

private:
    static inline PrivateDesktop* desktop_ = nullptr;
    static inline std::string startFailure_;
    /// The variables this suite set, with the values they had before.
    static inline Environment environment_;
    std::optional<XUser> user_;
};

TEST_F(XSessionAccessibility, FocusedTextFieldIsFoundByProcess) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "один two"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field) << "no focused object for the window on AT-SPI";
    EXPECT_EQ(roleOf(field.get()), "text");
    EXPECT_EQ(textOf(field.get()), "один two");

    user().type(" 3");
    ASSERT_TRUE(window.waitForText("один two 3"));
    EXPECT_EQ(textOf(field.get()), "один two 3");
}

TEST_F(XSessionAccessibility, MultilineFieldIsTextToo) {
    TestWindowDriver window(desktop(), testWindowProgram,
                            {.field = TestWindowOptions::Field::multiline, .text = "one\ntwo"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(roleOf(field.get()), "text");
    EXPECT_EQ(textOf(field.get()), "one\ntwo");
}

TEST_F(XSessionAccessibility, PasswordFieldIsPasswordText) {
    TestWindowDriver window(desktop(), testWindowProgram,
                            {.field = TestWindowOptions::Field::password, .text = "secret"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(roleOf(field.get()), "password text");
    EXPECT_EQ(textOf(field.get()).value_or("").find("secret"), std::string::npos);
}

TEST_F(XSessionAccessibility, WindowWithoutAccessibilityStaysOff) {
    // Qt would follow the address on the root window even without the session bus's word.
    XConnection connection(desktop().display());
    ASSERT_EQ(connection.textProperty(connection.root(), "AT_SPI_BUS"), desktop().accessibilityBusAddress());

    TestWindowDriver hidden(desktop(), testWindowProgram, {.title = "hidden", .accessible = false});
    TestWindowDriver shown(desktop(), testWindowProgram, {.title = "shown"});
    // The window started later is there: the earlier one had as long to show up.
    ASSERT_TRUE(waitForFocus(shown.process().pid()));
    EXPECT_FALSE(applicationOf(hidden.process().pid()));
    // It is there all the same, focused and typed into.
    ASSERT_TRUE(user().activate(hidden.window()));
    user().type("abc");
    EXPECT_TRUE(hidden.waitForText("abc"));
    EXPECT_FALSE(applicationOf(hidden.process().pid()));
}

TEST_F(XSessionAccessibility, FrozenWindowLetsRequestsTimeOut) {
    TestWindowDriver window(desktop(), testWindowProgram, {.text = "before"});
    const auto field = waitForFocus(window.process().pid());
    ASSERT_TRUE(field);
    ASSERT_EQ(textOf(field.get()), "before");

    // Asked before the freeze: finding the interface is a request too.
    Ref<AtspiText> text(atspi_accessible_get_text_iface(field.get()));
    ASSERT_TRUE(text);
    constexpr gint shortTimeout = 300;
    window.command("freeze 2000");
    atspi_set_timeout(shortTimeout, 0);
    const auto asked = std::chrono::steady_clock::now();
    ErrorPtr error;
    const auto value = textOf(text.get(), &error);
    const auto waited = std::chrono::steady_clock::now() - asked;
    atspi_set_timeout(requestTimeout, 0);

    EXPECT_EQ(value, std::nullopt);
    EXPECT_TRUE(error);
    EXPECT_GE(waited, std::chrono::milliseconds(shortTimeout) - 50ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_TRUE(window.process().isRunning());

    // Thawed, it answers again.
    EXPECT_EQ(window.command("text after", 5s).back(), "ok text");
    EXPECT_EQ(textOf(text.get()), "after");
}

}  // namespace
}  // namespace parlivox::xsession
