// SPDX-License-Identifier: GPL-3.0-or-later
// A short demonstration of Parlivox on a private X server: the tests' text window, a word typed in
// the wrong layout, a double Shift, and what the field and the program's log show.
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <iostream>
#include <string>

using namespace parlivox::xsession;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: parlivox-demo PARLIVOX TESTWINDOW\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string windowProgram = argv[2];
    try {
        // Settings of its own, with the welcome window off: it would take the focus from the text window.
        ConfigHome config;
        PrivateDesktop desktop;
        XUser user(desktop.display());
        TestWindowDriver window(desktop, windowProgram, {.title = "Parlivox demonstration"});
        auto& parlivox = desktop.spawn({program, "--log"}, config.withoutWelcomeWindow());
        if (!parlivox.waitForOutput("Layout: initial layout is", 10s))
            throw std::runtime_error("parlivox did not start");

        std::cout << "A private X server " << desktop.display() << " with the layouts us,ru and a text window.\n";
        user.type("ghbdtn", 30ms);
        if (!parlivox.waitForOutput("-> \"ghbdtn\"", 5s)) throw std::runtime_error("parlivox did not see the typing");
        std::cout << "Typed in the English layout:      \"" << window.text().value_or("") << "\"\n";
        user.doubleShift();
        window.waitForText("привет", 5s);
        parlivox.waitForOutput("DoubleShift: buffer conversion complete", 5s);
        std::cout << "After a double Shift:             \"" << window.text().value_or("") << "\"\n";
        std::cout << "Layout now:                       " << (user.lockedGroup() == 1 ? "Russian" : "English") << "\n";
        user.doubleShift();
        window.waitForText("ghbdtn", 5s);
        waitUntil(
            [&] {
                int complete = 0;
                for (const auto& line : parlivox.stdoutLines())
                    complete += line.find("DoubleShift: buffer conversion complete") != std::string::npos;
                return complete == 2;
            },
            5s);
        std::cout << "After another double Shift:       \"" << window.text().value_or("") << "\"\n";
        parlivox.stop();

        std::cout << "\nParlivox's log:\n";
        for (const auto& line : parlivox.stdoutLines()) std::cout << "  " << line << '\n';
    } catch (const std::exception& error) {
        std::cerr << "parlivox-demo: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
