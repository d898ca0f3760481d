// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of Parlivox as a user sees it, taken on private X servers with a window manager and a
// system tray: the welcome window with the accessibility bus off and on, at launch and from the
// menu, in light and dark colours; the setup's dialog; the open tray menu on a light and on a dark
// panel; the log window with entries; a word before and after its conversion. In English, and in
// Russian (the pictures named ru-*).
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/TrayHost.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XUser.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace parlivox::xsession;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// A light panel as trayer draws it, which announces no colour for icons: Parlivox draws its icon
/// like the windows' text.
const TrayPanel lightPanel{.background = 0xdededc};
/// A dark panel that announces a light colour for monochrome icons, as the panels of MATE and Xfce do.
const TrayPanel darkPanel{.background = 0x2e3436, .foreground = 0xf6f5f4};

struct Scene {
    Bus bus = Bus::session;
    TrayPanel panel = lightPanel;
    /// The user's language: LANG.
    std::string lang = "en_US.UTF-8";
    /// Qt's windows in a dark colour scheme (through qt6ct, as users of desktops without Qt
    /// settings of their own choose one).
    bool dark = false;
    /// Put before the pictures' names.
    std::string prefix{};
};

/// One desktop with Parlivox on it, and the pictures taken there.
class Studio {
public:
    Studio(const std::string& program, const Scene& scene, const fs::path& output)
        : output_(output),
          prefix_(scene.prefix),
          desktop_({.bus = scene.bus}),
          tray_(desktop_, scene.panel),
          user_(desktop_.display()),
          windows_(user_.connection()) {
        paintDesktop();
        program_ = program;
        environment_ = config_.environment();
        environment_.merge(Environment{
            {"LANG", scene.lang}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}});
        if (scene.dark) {
            config_.write("qt6ct/qt6ct.conf",
                          "[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\n"
                          "style=Fusion\n[Fonts]\ngeneral=\"Sans Serif,9,-1,5,50,0,0,0,0,0\"\n");
            environment_.merge(Environment{{"QT_QPA_PLATFORMTHEME", "qt6ct"}});
        }
    }

    PrivateDesktop& desktop() { return desktop_; }
    XUser& user() { return user_; }

    Process& launch() {
        auto& parlivox = desktop_.spawn({program_, "--log"}, environment_);
        if (!tray_.waitForIcon("parlivox", 10s)) throw std::runtime_error("Parlivox did not show its tray icon");
        return parlivox;
    }

    WindowInfo waitForWindow(const std::string& title) {
        std::optional<WindowInfo> found;
        if (!waitUntil([&] { return (found = windows_.viewableTitled(title)).has_value(); }, 10s))
            throw std::runtime_error("no window \"" + title + "\" appeared");
        return *found;
    }

    /// The window again once its height is no longer `height`: it took new content.
    WindowInfo waitForNewHeight(const std::string& title, int height) {
        std::optional<WindowInfo> found;
        const bool changed = waitUntil(
            [&] {
                found = windows_.viewableTitled(title);
                return found && found->frame.height != height;
            },
            10s);
        if (!changed) throw std::runtime_error("the window \"" + title + "\" kept its content");
        return *found;
    }

    /// The window with its frame, once what it shows has stopped changing.
    void shootWindow(const WindowInfo& window, const std::string& name) {
        const auto ancestry = user_.connection().ancestry(window.window);
        shoot({"-window", std::to_string(ancestry.back())}, name);
    }

    /// The top right corner of the screen, with the tray and the menu open below it.
    void shootMenu(const std::string& name) {
        const auto popups = windows_.viewablePopups("parlivox");
        if (popups.empty()) throw std::runtime_error("the menu is not open");
        const auto& menu = popups.front().frame;
        const int left = std::max(0, menu.x - 40);
        const int width = 1280 - left;
        const int height = menu.y + menu.height + 40;
        shoot({"-window", "root", "-crop",
               std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+0"},
              name);
    }

    /// The tray's panel around the icon, at the top right corner of the screen.
    void shootTray(const std::string& name) {
        const auto icon = tray_.waitForIcon("parlivox", 5s);
        if (!icon) throw std::runtime_error("no tray icon");
        const int left = std::max(0, icon->frame.x - 40);
        shoot({"-window", "root", "-crop", std::to_string(1280 - left) + "x24+" + std::to_string(left) + "+0"}, name);
    }

    void openMenu() {
        waitUntil([&] { return windows_.viewablePopups("parlivox").empty(); }, 5s);
        const auto icon = tray_.waitForIcon("parlivox", 5s);
        if (!icon) throw std::runtime_error("no tray icon");
        user_.click(icon->frame.x + icon->frame.width / 2, icon->frame.y + icon->frame.height / 2);
        if (!waitUntil([&] { return !windows_.viewablePopups("parlivox").empty(); }, 5s))
            throw std::runtime_error("the menu did not open");
    }

    /// Moves the keyboard focus forward through a window and presses what it lands on.
    void press(int tabs) {
        for (int i = 0; i < tabs; ++i) user_.tapKeyNamed("TAB");
        user_.tapKeyNamed("SPCE");
    }

    /// Moves through the open menu with the arrow keys and chooses.
    void choose(int downs) {
        for (int i = 0; i < downs; ++i) user_.tapKeyNamed("DOWN");
        user_.tapKeyNamed("RTRN");
    }

    /// Pictures of the window with a word typed in the wrong layout, and with it converted, one above
    /// the other in one picture, the double Shift between them.
    void shootConversion(const WindowInfo& window, const std::function<void()>& convert, const std::string& name) {
        shootWindow(window, "before-" + name);
        convert();
        shootWindow(window, "after-" + name);
        const auto before = written_[written_.size() - 2];
        const auto after = written_.back();
        written_.resize(written_.size() - 2);
        const auto file = output_ / (prefix_ + name);
        Process join(
            {.argv = {
                 "convert",      before.string(), "(",           "-background",  "#5e7d96", "-fill",
                 "white",        "-font",         "DejaVu-Sans", "-pointsize",   "16",      "label:Shift, Shift  ↓",
                 "-bordercolor", "#5e7d96",       "-border",     "0x10",         ")",       "-background",
                 "#5e7d96",      "-gravity",      "center",      after.string(), "-append", "-strip",
                 file.string()}});
        if (join.waitForExit(30s) != ExitStatus::exitedWith(0)) throw std::runtime_error("convert failed for " + name);
        fs::remove(before);
        fs::remove(after);
        written_.push_back(file);
    }

    const std::vector<fs::path>& written() const { return written_; }

private:
    /// A plain desktop colour behind the windows and the menu, as a desktop has, not the server's black.
    void paintDesktop() {
        auto& connection = user_.connection();
        const std::uint32_t colour = 0x5e7d96;
        xcb_change_window_attributes(connection.get(), connection.root(), XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(connection.get(), 0, connection.root(), 0, 0, 0, 0);
        connection.sync();
    }

    void shoot(std::vector<std::string> what, const std::string& name) {
        const auto file = output_ / (prefix_ + name);
        std::string previous;
        int agreeing = 0;
        // Until the picture has not changed for two seconds: the window has drawn itself. A window
        // just mapped sometimes shows what was under it for more than half a second, idle all along.
        for (int attempt = 0; attempt < 60 && agreeing < 13; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(150ms);
            std::vector<std::string> argv{"import", "-display", desktop_.display()};
            argv.insert(argv.end(), what.begin(), what.end());
            argv.insert(argv.end(), {"-strip", file.string()});
            Process capture({.argv = argv});
            if (capture.waitForExit(10s) != ExitStatus::exitedWith(0))
                throw std::runtime_error("import failed for " + name);
            auto picture = readAll(file);
            agreeing = picture == previous ? agreeing + 1 : 0;
            previous = std::move(picture);
        }
        written_.push_back(file);
    }

    fs::path output_;
    std::string prefix_;
    std::string program_;
    ConfigHome config_;
    Environment environment_;
    PrivateDesktop desktop_;
    TrayHost tray_;
    XUser user_;
    WindowTree windows_;
    std::vector<fs::path> written_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: parlivox-screenshots PARLIVOX TESTWINDOW OUTPUT-DIRECTORY\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string testWindow = argv[2];
    const fs::path output = argv[3];
    std::vector<fs::path> written;
    try {
        fs::create_directories(output);
        for (const Scene& scene : {Scene{}, Scene{.lang = "ru_RU.UTF-8", .prefix = "ru-"}}) {
            // A desktop whose accessibility bus is off.
            Studio studio(program, scene, output);
            studio.launch();
            const auto atLaunch = studio.waitForWindow("Parlivox");
            studio.shootWindow(atLaunch, "welcome-at-launch-accessibility-off.png");
            // Open System Settings, Set Up fcitx5.
            studio.press(2);
            const auto setup = studio.waitForWindow(scene.prefix.empty() ? "Set Up fcitx5" : "Настроить fcitx5");
            studio.shootWindow(setup, "setup-dialog.png");
            studio.user().tapKeyNamed("ESC");
            studio.shootTray("tray-light-panel.png");
            studio.openMenu();
            studio.shootMenu("tray-menu.png");
            studio.choose(3);  // Launch at Start, Convert automatically, Settings...
            studio.shootWindow(studio.waitForNewHeight("Parlivox", atLaunch.frame.height),
                               "welcome-from-menu-accessibility-off.png");
            written.insert(written.end(), studio.written().begin(), studio.written().end());
        }
        for (const Scene& scene : {Scene{.bus = Bus::accessibility},
                                   Scene{.bus = Bus::accessibility, .lang = "ru_RU.UTF-8", .prefix = "ru-"}}) {
            // A desktop with the accessibility bus on, a text window and a word typed in the wrong layout.
            Studio studio(program, scene, output);
            TestWindowDriver window(studio.desktop(), testWindow, {.title = "Text"});
            auto& parlivox = studio.launch();
            const auto atLaunch = studio.waitForWindow("Parlivox");
            studio.shootWindow(atLaunch, "welcome-at-launch-accessibility-on.png");

            studio.user().activate(window.window());
            studio.user().type("ghbdtn", 30ms);
            parlivox.waitForOutput("-> \"ghbdtn\"", 5s);
            const auto convert = [&] {
                studio.user().doubleShift();
                parlivox.waitForOutput("DoubleShift: buffer conversion complete", 5s);
            };
            if (scene.prefix.empty()) {
                studio.shootConversion(studio.waitForWindow("Text"), convert, "conversion.png");
            } else {
                convert();
            }
            // The next word, typed before noticing the layout is Russian now.
            studio.user().type(" руддщ", 30ms);
            studio.user().doubleShift();
            parlivox.waitForOutput("-> \"hello\"", 5s);

            studio.openMenu();
            studio.choose(4);  // Launch at Start, Convert automatically, Settings..., Logs
            studio.shootWindow(studio.waitForWindow(scene.prefix.empty() ? "Parlivox Logs" : "Журнал Parlivox"),
                               "log-window.png");

            studio.openMenu();
            studio.choose(3);  // Settings...
            studio.shootWindow(studio.waitForNewHeight("Parlivox", atLaunch.frame.height),
                               "welcome-from-menu-accessibility-on.png");
            written.insert(written.end(), studio.written().begin(), studio.written().end());
        }
        for (const Scene& scene : {Scene{.panel = darkPanel, .dark = true},
                                   Scene{.panel = darkPanel, .lang = "ru_RU.UTF-8", .dark = true, .prefix = "ru-"}}) {
            // A dark desktop.
            Studio studio(program, scene, output);
            studio.launch();
            studio.shootWindow(studio.waitForWindow("Parlivox"), "welcome-at-launch-dark.png");
            studio.shootTray("tray-dark-panel.png");
            studio.openMenu();
            studio.shootMenu("tray-menu-dark-panel.png");
            written.insert(written.end(), studio.written().begin(), studio.written().end());
        }
    } catch (const std::exception& error) {
        std::cerr << "parlivox-screenshots: " << error.what() << '\n';
        return 1;
    }
    for (const auto& file : written) std::cout << file.string() << '\n';
    return 0;
}
