// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/Glib.h"
#include "shell/CommandLine.h"
#include "support/desktop/ProgramOnDesktop.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TrayHost.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XUser.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using test::outputOf;
using xsession::ExitStatus;
using xsession::Process;

/// The locale of a user who reads `lang`, whatever the developer's own is.
xsession::Environment speaking(const char* lang) {
    return {{"LANG", lang}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}};
}

std::string taken(gchar* text) {
    const auto owned = atspi::takeString(text);
    return owned ? *owned : "";
}

/// The texts of a menu as an assistive program reads them over AT-SPI: the menu is found as the
/// parent of the item that takes the focus. libatspi serves one bus per process, so one reader a test.
class MenuReader {
public:
    explicit MenuReader(const xsession::PrivateDesktop& desktop) {
        setenv("DBUS_SESSION_BUS_ADDRESS", desktop.sessionBusAddress().c_str(), 1);
        setenv("DISPLAY", desktop.display().c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        setenv("ATSPI_NO_CACHE", "1", 1);
        connected_ = atspi_init() == 0;
        listener_ = atspi_event_listener_new(&MenuReader::focused, this, nullptr);
        connected_ = connected_ && atspi_event_listener_register(listener_, "object:state-changed:focused", nullptr);
    }
    ~MenuReader() {
        atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
        g_object_unref(listener_);
        atspi_exit();
    }
    MenuReader(const MenuReader&) = delete;
    MenuReader& operator=(const MenuReader&) = delete;

    bool connected() const { return connected_; }
    void forget() { item_.reset(); }

    /// The names of the menu's items top to bottom, "---" for a separator, once one of its items has
    /// taken the focus; empty when none did in time.
    std::vector<std::string> waitForMenu(std::chrono::milliseconds timeout) {
        xsession::waitUntil(
            [&] {
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                return item_ != nullptr;
            },
            timeout, 5ms);
        if (!item_) return {};
        atspi::ObjectPtr<AtspiAccessible> menu(atspi_accessible_get_parent(item_.get(), nullptr));
        if (!menu) return {};
        std::vector<std::string> names;
        const gint count = atspi_accessible_get_child_count(menu.get(), nullptr);
        for (gint i = 0; i < count; ++i) {
            atspi::ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(menu.get(), i, nullptr));
            if (!child) continue;
            const bool separator = atspi_accessible_get_role(child.get(), nullptr) == ATSPI_ROLE_SEPARATOR;
            names.push_back(separator ? "---" : taken(atspi_accessible_get_name(child.get(), nullptr)));
        }
        return names;
    }

private:
    static void focused(AtspiEvent* event, void* self) {
        auto& reader = *static_cast<MenuReader*>(self);
        if (event->detail1 == 1 && event->source &&
            atspi_accessible_get_role(event->source, nullptr) == ATSPI_ROLE_MENU_ITEM)
            reader.item_ = atspi::retained(event->source);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    bool connected_ = false;
    AtspiEventListener* listener_ = nullptr;
    atspi::ObjectPtr<AtspiAccessible> item_;
};

struct MenuCase {
    const char* lang;
    std::vector<std::string> menu;
};

TEST(ParlivoxLanguage, TheMenuSpeaksTheUsersLanguage) {
    xsession::ConfigHome config;
    xsession::PrivateDesktop session({.bus = xsession::Bus::accessibility});
    xsession::TrayHost tray(session);
    xsession::XUser user(session.display());
    xsession::WindowTree windows(user.connection());
    MenuReader reader(session);
    ASSERT_TRUE(reader.connected());

    for (const auto& [lang, menu] :
         {MenuCase{"ru_RU.UTF-8",
                   {"Parlivox", "---", "Запускать при входе в систему", "Исправлять автоматически", "Настройки...",
                    "---", "Журнал", "---", "Выход"}},
          // A language it has no translation for, and English itself.
          MenuCase{"de_DE.UTF-8",
                   {"Parlivox", "---", "Launch at Start", "Convert automatically", "Settings...", "---", "Logs", "---",
                    "Quit"}},
          MenuCase{"en_US.UTF-8",
                   {"Parlivox", "---", "Launch at Start", "Convert automatically", "Settings...", "---", "Logs", "---",
                    "Quit"}}}) {
        auto environment = speaking(lang);
        environment.merge(config.withoutWelcomeWindow());
        auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH}, environment);
        ASSERT_TRUE(xsession::waitUntil([&] { return windows.viewablePopups("parlivox").empty(); }, 10s));
        const auto icon = tray.waitForIcon("parlivox", 10s);
        ASSERT_TRUE(icon) << lang << "\n" << outputOf(parlivox);
        reader.forget();
        user.click(icon->frame.x + icon->frame.width / 2, icon->frame.y + icon->frame.height / 2);
        ASSERT_TRUE(xsession::waitUntil([&] { return !windows.viewablePopups("parlivox").empty(); }, 10s)) << lang;
        user.tapKeyNamed("DOWN");

        EXPECT_EQ(reader.waitForMenu(10s), menu) << lang << "\n" << outputOf(parlivox);
        user.tapKeyNamed("ESC");
        // Its icon gone before the next one docks: a click must reach the next.
        parlivox.stop();
        ASSERT_TRUE(xsession::waitUntil([&] { return !tray.icon("parlivox"); }, 10s)) << lang;
    }
}

TEST(ParlivoxLanguage, HelpAndMessagesSpeakTheUsersLanguage) {
    auto noDisplay = speaking("ru_RU.UTF-8");
    noDisplay["DISPLAY"] = std::nullopt;
    Process refused({.argv = {PARLIVOX_PROGRAM_PATH}, .environment = noDisplay});
    EXPECT_EQ(refused.waitForExit(10s), ExitStatus::exitedWith(1));
    EXPECT_EQ(refused.stderrLines(), std::vector<std::string>{"parlivox: нет X-дисплея: переменная DISPLAY не задана"});

    Process unknown({.argv = {PARLIVOX_PROGRAM_PATH, "--bogus"}, .environment = speaking("ru_RU.UTF-8")});
    EXPECT_EQ(unknown.waitForExit(10s), ExitStatus::exitedWith(2));
    ASSERT_FALSE(unknown.stderrLines().empty());
    EXPECT_EQ(unknown.stderrLines().front(), "parlivox: неизвестный параметр \"--bogus\"");

    Process help({.argv = {PARLIVOX_PROGRAM_PATH, "--help"}, .environment = speaking("ru_RU.UTF-8")});
    EXPECT_EQ(help.waitForExit(10s), ExitStatus::exitedWith(0));
    const auto lines = help.stdoutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Использование: parlivox [ПАРАМЕТР]...");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  -v, --version  показать версию и выйти"), lines.end())
        << outputOf(help);
}

TEST(ParlivoxLanguage, HelpListsEveryOptionAndVersionHasItsShortForm) {
    Process help({.argv = {PARLIVOX_PROGRAM_PATH, "-h"}, .environment = speaking("en_US.UTF-8")});
    EXPECT_EQ(help.waitForExit(10s), ExitStatus::exitedWith(0));
    const auto lines = help.stdoutLines();
    for (const auto& option : shell::CommandLine::options()) {
        const std::string names =
            *option.shortName ? std::string(option.shortName) + ", " + option.longName : option.longName;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.rfind("  " + names + " ", 0) == 0 && line.ends_with(option.description);
                                }))
            << names << "\n"
            << outputOf(help);
    }
    for (const char* version : {"-v", "--version"}) {
        Process shown({.argv = {PARLIVOX_PROGRAM_PATH, version}});
        EXPECT_EQ(shown.waitForExit(10s), ExitStatus::exitedWith(0)) << version;
        const auto lines = shown.stdoutLines();
        ASSERT_FALSE(lines.empty()) << version;
        EXPECT_EQ(lines.front(), "parlivox " PARLIVOX_VERSION) << version;
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>."),
                  lines.end())
            << version;
    }
}

}  // namespace
}  // namespace parlivox
