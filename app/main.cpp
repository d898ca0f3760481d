#include "app/CommandLine.h"
#include "app/PasswordFocus.h"
#include "app/QtPasteboard.h"
#include "app/QtRuntime.h"
#include "app/QuitOnSignal.h"
#include "backends/atspi/AtspiAccessibility.h"
#include "backends/x11/X11Desktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/LogEcho.h"

#include <QApplication>

#include <iostream>
#include <memory>
#include <optional>

using namespace parlivox;

int main(int argc, char** argv) {
    const auto commandLine = app::CommandLine::parse({argv + 1, argv + argc});
    if (commandLine.exitStatus) {
        (*commandLine.exitStatus == 0 ? std::cout : std::cerr) << commandLine.message;
        return *commandLine.exitStatus;
    }
    // Qt ends the process when it cannot open the display: find out first, and say why.
    try {
        x11::X11Connection::open("");
    } catch (const x11::X11Error& error) {
        std::cerr << "parlivox: " << error.what() << '\n';
        return 1;
    }
    // The clipboard and the windows must live on the same X display as the keyboard.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    runtime::Runtime::installShared(std::make_shared<app::QtRuntime>());

    std::optional<LogEcho> echo;
    if (commandLine.echoLog) {
        Logger::shared().setEnabled(true);
        echo.emplace(Logger::shared(), std::cout);
    }
    app::QtPasteboard pasteboard;
    // On X11 any client may watch and send input: the display that opened above is the permission.
    atspi::AtspiAccessibility accessibility({.trusted = [] { return true; }});
    x11::X11Desktop::Options options;
    options.pasteboard = &pasteboard;
    options.accessibility = &accessibility;
    options.onDisconnect = [] {
        std::cerr << "parlivox: the connection to the X display was lost\n";
        QCoreApplication::exit(1);
    };
    std::unique_ptr<x11::X11Desktop> desktop;
    try {
        desktop = std::make_unique<x11::X11Desktop>(std::move(options));
    } catch (const x11::X11Error& error) {
        std::cerr << "parlivox: " << error.what() << '\n';
        return 1;
    }
    app::PasswordFocus passwordFocus(accessibility, *desktop);
    auto monitor = KeyboardMonitor::create();
    monitor->start();

    app::QuitOnSignal quitOnSignal;
    const int status = QApplication::exec();
    monitor->stop();
    return status;
}
