// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibilityBusPermission.h"
#include "app/PasswordFocus.h"
#include "app/QtAddonLink.h"
#include "app/QtDefaultsStore.h"
#include "app/QtPasteboard.h"
#include "app/QtRuntime.h"
#include "app/QuitOnSignal.h"
#include "app/Translations.h"
#include "app/TrayColors.h"
#include "app/UserSetupContext.h"
#include "backends/atspi/AtspiAccessibility.h"
#include "backends/canberra/CanberraSoundService.h"
#include "backends/x11/X11Desktop.h"
#include "logging/LogEcho.h"
#include "platform/Platform.h"
#include "runtime/RealRuntime.h"
#include "settings/SoundPlayer.h"
#include "shell/AddonLogMirror.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/Locations.h"
#include "shell/ProcProcessTable.h"
#include "shell/WaylandSession.h"
#include "shell/XdgAutostart.h"
#include "shell/setup/DesktopSetup.h"
#include "shell/setup/SetupCommand.h"
#include "ui/AppIcon.h"
#include "ui/LogWindowController.h"
#include "ui/MenuBarController.h"
#include "ui/WelcomeWindowController.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

using namespace parlivox;

namespace {

/// A message for standard error, in the user's language.
std::string message(const app::Translations& translations, const char* text) {
    return "parlivox: " + translations.translate("main", text).toStdString() + '\n';
}

std::string message(const app::Translations& translations, const x11::X11Error& error) {
    QString text = translations.translate("X11Error", error.text());
    if (!error.display().empty()) text = text.arg(QString::fromStdString(error.display()));
    return "parlivox: " + text.toStdString() + '\n';
}

}  // namespace

int main(int argc, char** argv) {
    app::Translations translations(QLocale::system(), app::Translations::directory());
    const auto commandLine = shell::CommandLine::parse({argv + 1, argv + argc}, translations.function());
    if (commandLine.exitStatus) {
        (*commandLine.exitStatus == 0 ? std::cout : std::cerr) << commandLine.message;
        return *commandLine.exitStatus;
    }
    // A terminal command: it needs no display, and the program does not start.
    if (commandLine.setup) {
        // For the session bus the setup asks.
        QCoreApplication application(argc, argv);
        runtime::RealRuntime runtime;
        shell::ProcProcessTable processes;
        shell::DesktopSetup setup(app::UserSetupContext::make(), processes, runtime);
        return shell::SetupCommand(setup, translations.function())
            .run({.undo = commandLine.undo, .assumeYes = commandLine.assumeYes}, std::cin, std::cout);
    }
    // From here on a request to quit is never the default's abrupt end: a copy launched at the same
    // moment asks this one to quit while it starts.
    app::QuitOnSignal quitOnSignal;
    // Qt ends the process when it cannot open the display: find out first, and say why.
    std::optional<x11::X11Error> noX11;
    try {
        x11::X11Connection::open("");
    } catch (const x11::X11Error& error) {
        noX11 = error;
    }
    // Without X11, a Wayland session may still have the addon, which needs only an interface.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (noX11 && (waylandDisplay == nullptr || *waylandDisplay == '\0')) {
        std::cerr << message(translations, *noX11);
        return 1;
    }
    // The clipboard and the windows must live on the same X display as the keyboard.
    if (!noX11) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    translations.install();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ui::AppIcon::id));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ui::AppIcon::icon());
    const auto runtime = std::make_shared<app::QtRuntime>();
    runtime::Runtime::installShared(runtime);

    std::optional<LogEcho> echo;
    if (commandLine.echoLog) {
        Logger::shared().setEnabled(true);
        echo.emplace(Logger::shared(), std::cout);
    }
    // Asked before any key is watched: while the addon runs in fcitx5, it converts, and this
    // program is only its interface.
    app::QtAddonLink addon;
    shell::AddonLogMirror addonLog(addon, Logger::shared());
    if (shell::isWaylandSession() && !addon.isPresent()) {
        Logger::shared().log(
            "Desktop: a Wayland session without the Parlivox addon of fcitx5, only X11 windows (XWayland) are watched");
        std::cerr << message(translations,
                             QT_TRANSLATE_NOOP("main",
                                               "this is a Wayland session and the Parlivox addon of fcitx5 is not "
                                               "running, so only X11 windows (XWayland) are corrected. To correct "
                                               "every window, run parlivox --setup and log in again"));
    }
    if (noX11 && !addon.isPresent()) {
        std::cerr << message(translations, *noX11);
        return 1;
    }
    app::QtPasteboard pasteboard;
    // On X11 any client may watch and send input: the display that opened above is the permission.
    atspi::AtspiAccessibility accessibility({.trusted = [] { return true; }});
    const auto settingsFile = app::QtDefaultsStore::userFile();
    app::QtDefaultsStore defaults(settingsFile);
    if (!defaults.isPersistent()) {
        std::cerr << "parlivox: " << settingsFile.string() << " is not a regular file of at most "
                  << app::QtDefaultsStore::maxFileBytes / 1024 << " KiB; settings are kept until the program quits\n";
    }
    canberra::CanberraSoundService sounds(
        {{SoundPlayer::switchSoundName, shell::Locations::dataDirectory() / "switch.wav"}});
    // The settings are the file's whichever engine runs: the desktop's services come and go over these.
    platform::ScopedServices programServices({.defaults = &defaults});
    // Made while the program watches the keys itself, and gone while the addon does.
    std::unique_ptr<x11::X11Desktop> desktop;
    std::optional<app::PasswordFocus> passwordFocus;
    const auto makeDesktop = [&] {
        x11::X11Desktop::Options options;
        options.pasteboard = &pasteboard;
        options.accessibility = &accessibility;
        options.defaults = &defaults;
        options.sounds = &sounds;
        options.pasteboardClient = app::QtPasteboard::x11Client();
        options.onDisconnect = [&translations] {
            std::cerr << message(translations, QT_TRANSLATE_NOOP("main", "the connection to the X display was lost"));
            QCoreApplication::exit(1);
        };
        try {
            desktop = std::make_unique<x11::X11Desktop>(std::move(options));
        } catch (const x11::X11Error& error) {
            std::cerr << message(translations, error);
            return false;
        }
        passwordFocus.emplace(accessibility, *desktop);
        pasteboard.setWritesSource([desktop = desktop.get()] { return desktop->clipboardWrites(); });
        return true;
    };
    if (!addon.isPresent() && !makeDesktop()) return 1;

    auto loginItems = shell::XdgAutostart::forThisProgram();
    app::AccessibilityBusPermission permission;
    shell::ProcProcessTable processes;
    shell::DesktopSetup desktopSetup(app::UserSetupContext::make(), processes, *runtime);
    ui::WelcomeWindowController welcome(
        {AppSettings::shared(), loginItems, permission, *runtime, &desktopSetup, &addon});
    // Made on the first "Logs": until then the program keeps no window.
    std::unique_ptr<ui::LogWindowController> logs;
    std::shared_ptr<shell::AppDelegate> delegate;
    platform::Subscription trayFollowsAddon;
    // A conversion under way finishes first: cut short, it would leave a word half erased.
    const auto quit = [&] { delegate->terminateWhenIdle([] { QCoreApplication::quit(); }); };
    shell::StatusMenu::Commands commands{
        .showSettings = [&] { welcome.showWindow(false); },
        .showLogs =
            [&] {
                if (!logs) logs = std::make_unique<ui::LogWindowController>();
                logs->showWindow();
            },
        .quit = quit,
        .autoConvert = [] { return AppSettings::shared().autoConvert(); },
        .setAutoConvert = [](bool on) { AppSettings::shared().setAutoConvert(on); },
    };
    delegate = shell::AppDelegate::create({
        .processes = processes,
        .accessibility = accessibility,
        .settings = AppSettings::shared(),
        .runtime = *runtime,
        .makeMenuBarController =
            [&] {
                if (!QSystemTrayIcon::isSystemTrayAvailable()) {
                    Logger::shared().log("Menu: no system tray is available, running without the status item");
                    std::cerr << message(translations, QT_TRANSLATE_NOOP("main",
                                                                         "no system tray is available; "
                                                                         "running without the status item"));
                }
                auto controller = std::make_shared<ui::MenuBarController>(loginItems, commands);
                if (const auto foreground = app::TrayColors::foreground())
                    controller->statusItem().setIcon(ui::AppIcon::trayIcon(*foreground));
                const auto showEngine = [&addon, item = &controller->statusItem()] {
                    item->setToolTip(addon.isPresent()
                                         ? QCoreApplication::translate("main", "Parlivox: the fcitx5 addon is active")
                                         : QStringLiteral("Parlivox"));
                };
                showEngine();
                trayFollowsAddon = addon.addPresenceObserver(showEngine);
                return controller;
            },
        .showWelcomeWindow = [&](bool showDontShowCheckbox) { welcome.showWindow(showDontShowCheckbox); },
        .showSettingsAtLaunch = commandLine.showSettings,
        .makeKeyboardMonitor = [&]() -> std::shared_ptr<KeyboardMonitor> {
            if (!desktop && !makeDesktop()) return nullptr;
            auto monitor = KeyboardMonitor::create();
            monitor->setAutomaticModeFiles({.models = shell::Locations::dataDirectory() / "language",
                                            .neverConvert = shell::Locations::neverConvertList()});
            return monitor;
        },
        .addon = &addon,
        .keyboardMonitorStopped =
            [&] {
                passwordFocus.reset();
                pasteboard.setWritesSource({});
                desktop.reset();
            },
    });

    quitOnSignal.whenSignalled(quit);
    delegate->applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate->applicationWillTerminate();
    // Typing still queued goes out before the desktop it types on goes away.
    runtime->finishQueues();
    return status;
}
