// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppIcon.h"
#include "ui/MenuBarController.h"

#include "backends/sim/SimLoginItems.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace parlivox::ui {
namespace {

using platform::LoginItemStatus;

class MenuBarControllerTest : public ::testing::Test {
protected:
    /// An item by its title.
    QAction& item(const QString& title) {
        for (auto* action : controller.items()) {
            if (action->text() == title) return *action;
        }
        throw std::runtime_error("no item " + title.toStdString());
    }
    /// Opens the menu as a click on the status item does, and closes it again.
    void openAndCloseMenu() {
        emit controller.statusItem().activated(QSystemTrayIcon::Trigger);
        ASSERT_TRUE(controller.menu().isVisible());
        controller.menu().hide();
    }

    sim::SimLoginItems loginItems;
    std::vector<std::string> opened;
    bool autoConvert = false;
    MenuBarController controller{loginItems,
                                 {.showSettings = [this] { opened.push_back("settings"); },
                                  .showLogs = [this] { opened.push_back("logs"); },
                                  .quit = [this] { opened.push_back("quit"); },
                                  .autoConvert = [this] { return autoConvert; },
                                  .setAutoConvert = [this](bool on) { autoConvert = on; }}};
};

TEST_F(MenuBarControllerTest, TheMenuAsShown) {
    std::vector<std::string> shown;
    for (auto* action : controller.items()) {
        if (action->isSeparator()) {
            shown.push_back("---");
            continue;
        }
        std::string line = action->text().toStdString();
        if (!action->shortcut().isEmpty()) line += " " + action->shortcut().toString().toStdString();
        if (action->isCheckable()) line += action->isChecked() ? " [x]" : " [ ]";
        if (!action->isEnabled()) line += " (disabled)";
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Parlivox (disabled)", "---", "Launch at Start [ ]",
                                               "Convert automatically [ ]", "Settings... Ctrl+,", "---", "Logs Ctrl+L",
                                               "---", "Quit Ctrl+Q"}));
    for (auto* action : controller.items()) {
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        }
    }
}

TEST_F(MenuBarControllerTest, TheAutomaticModesItemIsCheckedAsTheSettingIs) {
    auto& convert = controller.autoConvertItem();
    EXPECT_EQ(&convert, &item("Convert automatically"));
    convert.trigger();
    EXPECT_TRUE(autoConvert);
    EXPECT_TRUE(convert.isChecked());
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
    autoConvert = false;  // turned off in the welcome window
    controller.menuWillOpen();
    EXPECT_FALSE(convert.isChecked());
}

TEST_F(MenuBarControllerTest, TheStatusItemHasTheMenu) {
    EXPECT_EQ(controller.statusItem().toolTip(), "Parlivox");
    EXPECT_EQ(controller.statusItem().contextMenu(), &controller.menu());
    EXPECT_EQ(&controller.launchAtStartItem(), &item("Launch at Start"));
}

TEST_F(MenuBarControllerTest, TheCheckMarkIsReadAgainEachTimeTheMenuOpens) {
    loginItems.setStatus(LoginItemStatus::enabled);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());

    openAndCloseMenu();
    EXPECT_TRUE(controller.launchAtStartItem().isChecked());

    loginItems.setStatus(LoginItemStatus::disabled);
    openAndCloseMenu();
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, ChoosingLaunchAtStartTogglesTheRegistration) {
    controller.launchAtStartItem().trigger();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(controller.launchAtStartItem().isChecked());

    controller.launchAtStartItem().trigger();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, AFailedRegistrationLeavesNoCheckMark) {
    loginItems.setFailing(true);

    controller.launchAtStartItem().trigger();

    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, SettingsLogsAndQuitDoWhatTheySay) {
    item("Settings...").trigger();
    item("Logs").trigger();
    item("Quit").trigger();
    item("Parlivox").trigger();

    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "logs", "quit"}));
}

/// The icon theme of the process for one test: a private one, with a red tray icon of its own
/// for Parlivox or without.
class IconTheme {
public:
    static inline const QColor themeColour{Qt::red};

    explicit IconTheme(const QString& withIcon)
        : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()), fallback_(QIcon::fallbackSearchPaths()) {
        const QDir theme(directory_.filePath(QStringLiteral("parlivox-test")));
        theme.mkpath(QStringLiteral("22x22/apps"));
        QFile index(theme.filePath(QStringLiteral("index.theme")));
        index.open(QIODevice::WriteOnly);
        index.write(
            "[Icon Theme]\nName=parlivox-test\nDirectories=22x22/apps\n\n"
            "[22x22/apps]\nSize=22\nType=Fixed\n");
        index.close();
        if (!withIcon.isEmpty()) {
            QImage image(22, 22, QImage::Format_ARGB32);
            image.fill(themeColour);
            image.save(theme.filePath(QStringLiteral("22x22/apps/") + withIcon + QStringLiteral(".png")));
        }
        QIcon::setThemeSearchPaths({directory_.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("parlivox-test"));
    }
    ~IconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setFallbackSearchPaths(fallback_);
        QIcon::setThemeName(name_);
    }

private:
    QTemporaryDir directory_;
    QStringList paths_;
    QString name_;
    QStringList fallback_;
};

/// The pixels of an image that show something (more opaque than not).
int shownPixels(const QImage& image) {
    int shown = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) shown += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
    return shown;
}

const QString darkTrayIcon = QString::fromLatin1(AppIcon::id) + QStringLiteral("-monochrome-dark");

TEST(MenuBarControllerIcon, AThemesOwnTrayIconForParlivoxWins) {
    IconTheme theme(darkTrayIcon);
    sim::SimLoginItems loginItems;
    MenuBarController controller{loginItems, {}};

    const QIcon icon = controller.statusItem().icon();
    EXPECT_EQ(icon.name(), darkTrayIcon);
    const QImage image = icon.pixmap(22).toImage();
    ASSERT_EQ(image.size(), QSize(22, 22));
    EXPECT_EQ(image.pixelColor(11, 11), IconTheme::themeColour);
}

TEST(MenuBarControllerIcon, ElseItsOwnPictureInTheTextsShadeNotTheThemesKeyboard) {
    IconTheme theme(QStringLiteral("input-keyboard"));  // a layout indicator's look, never taken
    sim::SimLoginItems loginItems;
    MenuBarController controller{loginItems, {}};
    const bool darkText = QApplication::palette().color(QPalette::WindowText).lightnessF() < 0.5;

    const QIcon icon = controller.statusItem().icon();
    for (const int size : {16, 22, 24, 32}) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        EXPECT_GE(shownPixels(image), size) << size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (qAlpha(image.pixel(x, y)) < 255) continue;
                const QColor pixel = image.pixelColor(x, y);
                ASSERT_NE(pixel, IconTheme::themeColour) << size;
                ASSERT_EQ(pixel.lightnessF() < 0.5, darkText) << size << " " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace parlivox::ui
