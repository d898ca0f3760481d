// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

namespace parlivox::x11 {
namespace {

TEST(X11Windows, TellsTerminalsByTheirClass) {
    struct Case {
        const char* instance;
        const char* className;
        bool terminal;
    };
    for (const Case& c :
         {Case{"xterm", "XTerm", true}, Case{"gnome-terminal-server", "Gnome-terminal", true},
          Case{"konsole", "konsole", true}, Case{"Alacritty", "Alacritty", true}, Case{"kitty", "kitty", true},
          Case{"urxvt", "URxvt", true}, Case{"parlivox-testwindow", "parlivox-testwindow", false},
          Case{"gedit", "Gedit", false}, Case{"", "", false}}) {
        WindowOwner owner;
        owner.instance = c.instance;
        owner.className = c.className;
        EXPECT_EQ(isTerminal(owner), c.terminal) << c.instance;
    }
}

std::string hostName() {
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

/// A process that has ended and been reaped.
std::int32_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

/// A child process that waits until it is ended, which it is with the test, however that ends.
struct WaitingChild {
    WaitingChild() : pid(fork()) {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~WaitingChild() {
        if (pid <= 0) return;  // none was started: nothing of anyone else's is signalled
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;
    const pid_t pid;
};

TEST(X11Windows, TellsATerminalOfAnyClassByThePseudoTerminalItsProcessHolds) {
    // Started before this process opens one, so it holds none.
    const WaitingChild other;
    ASSERT_GT(other.pid, 0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    struct Case {
        const char* what;
        std::int32_t processIdentifier;
        std::string machine;
        bool terminal;
    };
    for (const Case& c : {Case{"this process, here", getpid(), hostName(), true},
                          Case{"on another machine", getpid(), hostName() + "-elsewhere", false},
                          Case{"no machine said", getpid(), "", false}, Case{"no process said", 0, hostName(), false},
                          Case{"a process without one", other.pid, hostName(), false},
                          Case{"a process that is gone", endedProcess(), hostName(), false},
                          Case{"no such process", INT32_MAX, hostName(), false}}) {
        const WindowOwner owner{1, c.processIdentifier, "bar", "Foo", c.machine};
        EXPECT_EQ(isTerminal(owner), c.terminal) << c.what;
    }
    close(master);
    EXPECT_FALSE(isTerminal({1, getpid(), "bar", "Foo", hostName()})) << "closed again";
}

TEST(X11Windows, WindowsOfOneProgramAreOneApplication) {
    const WindowOwner first{1, 100, "xterm", "XTerm", ""};
    const WindowOwner second{2, 100, "xterm", "XTerm", ""};
    const WindowOwner other{3, 200, "xterm", "XTerm", ""};
    EXPECT_TRUE(first.sameApplication(second));
    EXPECT_FALSE(first.sameApplication(other));
}

}  // namespace
}  // namespace parlivox::x11
