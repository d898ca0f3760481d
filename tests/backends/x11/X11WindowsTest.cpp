#include "backends/x11/X11Windows.h"

#include <gtest/gtest.h>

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

TEST(X11Windows, WindowsOfOneProgramAreOneApplication) {
    const WindowOwner first{1, 100, "xterm", "XTerm"};
    const WindowOwner second{2, 100, "xterm", "XTerm"};
    const WindowOwner other{3, 200, "xterm", "XTerm"};
    EXPECT_TRUE(first.sameApplication(second));
    EXPECT_FALSE(first.sameApplication(other));
}

}  // namespace
}  // namespace parlivox::x11
