// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"
#include "support/desktop/QtWait.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using test::outputOf;

/// One entry of a com.canonical.dbusmenu layout: (ia{sv}av).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const { return properties.value(QStringLiteral("type")).toString() == "separator"; }
    /// "Control+L": the keys of the first shortcut.
    std::string shortcut() const {
        const auto value = properties.value(QStringLiteral("shortcut"));
        if (!value.canConvert<QDBusArgument>()) return {};
        const auto argument = value.value<QDBusArgument>();
        QList<QStringList> sequences;
        argument >> sequences;
        return sequences.isEmpty() ? std::string() : sequences.front().join(QLatin1Char('+')).toStdString();
    }
};

MenuNode readNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

/// The program on a private X desktop with no tray of the X kind, but a StatusNotifierWatcher on
/// its session bus, as a Wayland desktop with StatusNotifierItem support offers.
class ParlivoxStatusNotifierItem : public ::testing::Test {
protected:
    QDBusMessage call(const QString& path, const char* interface, const char* method, const QVariantList& arguments) {
        auto message =
            QDBusMessage::createMethodCall(item.service, path, QLatin1String(interface), QLatin1String(method));
        message.setArguments(arguments);
        return watcher.connection().call(message, QDBus::Block, 5000);
    }
    QVariant property(const char* name) {
        const auto reply = call(item.path, "org.freedesktop.DBus.Properties", "Get",
                                {QStringLiteral("org.kde.StatusNotifierItem"), QLatin1String(name)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    MenuNode layout() {
        const auto reply = call(menuPath, "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return readNode(reply.arguments().value(1).value<QDBusArgument>());
    }
    /// The menu's entries without its separators.
    std::vector<MenuNode> entries() {
        std::vector<MenuNode> found;
        for (auto& node : layout().children) {
            if (!node.isSeparator()) found.push_back(std::move(node));
        }
        return found;
    }
    void click(const MenuNode& node) {
        call(menuPath, "com.canonical.dbusmenu", "Event",
             {node.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    }

    xsession::ConfigHome config;
    xsession::PrivateDesktop session{{.windowManager = false, .bus = xsession::Bus::session}};
    test::StatusNotifierWatcher watcher{session.sessionBusAddress()};
    test::StatusNotifierWatcher::Item item;
    QString menuPath;
};

TEST_F(ParlivoxStatusNotifierItem, RegistersWithTheWatcherAndItsMenuWorksOverTheBus) {
    auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow());
    ASSERT_TRUE(test::spinUntil([&] { return !watcher.items().empty(); }, 20s)) << outputOf(parlivox);
    item = watcher.items().front();

    EXPECT_EQ(property("Status").toString(), "Active");
    EXPECT_EQ(property("Category").toString(), "ApplicationStatus");
    const auto icon = property("IconPixmap").value<QDBusArgument>();
    int pixmaps = 0;
    icon.beginArray();
    while (!icon.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        icon.beginStructure();
        icon >> width >> height >> pixels;
        icon.endStructure();
        EXPECT_EQ(pixels.size(), 4 * width * height);
        pixmaps += width > 0 ? 1 : 0;
    }
    icon.endArray();
    EXPECT_GT(pixmaps, 0) << "the item has no icon";
    menuPath = property("Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());

    auto shown = entries();
    std::vector<std::string> labels;
    for (const auto& entry : shown) labels.push_back(entry.label().toStdString());
    ASSERT_EQ(labels, (std::vector<std::string>{"Parlivox", "Launch at Start", "Convert automatically", "Settings...",
                                                "Logs", "Quit"}));
    EXPECT_FALSE(shown[0].properties.value(QStringLiteral("enabled"), true).toBool()) << "the heading is chosen";
    EXPECT_EQ(shown[1].properties.value(QStringLiteral("toggle-type")).toString(), "checkmark");
    EXPECT_EQ(shown[1].properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_EQ(shown[2].properties.value(QStringLiteral("toggle-type")).toString(), "checkmark");
    EXPECT_EQ(shown[2].properties.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_EQ(shown[3].shortcut(), "Control+,");
    EXPECT_EQ(shown[4].shortcut(), "Control+L");
    EXPECT_EQ(shown[5].shortcut(), "Control+Q");

    // A host asks before it shows the menu: the check mark then follows the autostart entry.
    click(shown[1]);
    const auto entry = config.path() / "autostart" / "parlivox.desktop";
    EXPECT_TRUE(xsession::waitUntil([&] { return std::filesystem::exists(entry); }, 10s)) << outputOf(parlivox);
    call(menuPath, "com.canonical.dbusmenu", "AboutToShow", {0});
    EXPECT_EQ(entries()[1].properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    // The automatic mode's item turns it on, in the settings file too.
    click(entries()[2]);
    call(menuPath, "com.canonical.dbusmenu", "AboutToShow", {0});
    EXPECT_EQ(entries()[2].properties.value(QStringLiteral("toggle-state")).toInt(), 1);

    click(entries()[5]);
    EXPECT_EQ(parlivox.waitForExit(10s), xsession::ExitStatus::exitedWith(0)) << outputOf(parlivox);
}

}  // namespace
}  // namespace parlivox
