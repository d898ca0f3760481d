// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtAddonLink.h"

#include "backends/fcitx5/AddonBusNames.h"
#include "support/desktop/QtWait.h"
#include "tools/xsession/SessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <string>
#include <vector>

namespace parlivox::app {
namespace {

using namespace std::chrono_literals;
using Names = fcitx5::AddonBusNames;

QString text(const char* value) { return QString::fromLatin1(value); }

/// The addon's object as the tests' own: it answers from what the test set and writes down what
/// it was asked to switch.
class FakeAddonObject final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != text(Names::interface)) return false;
        QDBusMessage reply;
        if (message.member() == QStringLiteral("RecentLines")) {
            reply = message.createReply(QVariant(lines));
        } else if (message.member() == QStringLiteral("IsLogging")) {
            reply = message.createReply(QVariant(logging));
        } else if (message.member() == QStringLiteral("SetLogging")) {
            requests.push_back(message.arguments().value(0).toBool());
            reply = message.createReply();
        } else {
            return false;
        }
        return connection.send(reply);
    }
    QString introspect(const QString&) const override { return {}; }

    QStringList lines;
    bool logging = false;
    std::vector<bool> requests;
};

/// A connection of its own to the private bus, where the fake addon lives or another program talks.
QDBusConnection connect(const xsession::SessionBus& bus, const char* name) {
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QString::fromLatin1(name));
}

bool sendSignal(QDBusConnection& from, const char* member, const QVariant& argument) {
    auto message = QDBusMessage::createSignal(text(Names::path), text(Names::interface), text(member));
    message << argument;
    return from.send(message);
}

class QtAddonLinkTest : public ::testing::Test {
protected:
    QtAddonLinkTest() {
        // The program's calls block its thread until answered: the addon answers on another.
        object.moveToThread(&addonThread);
        addonThread.start();
    }
    ~QtAddonLinkTest() override {
        addonThread.quit();
        addonThread.wait();
        for (const char* name : {"program", "addon", "other"}) QDBusConnection::disconnectFromBus(text(name));
    }

    void appear() {
        ASSERT_TRUE(addonSide.registerVirtualObject(text(Names::path), &object));
        ASSERT_TRUE(addonSide.registerService(text(Names::name)));
    }

    xsession::SessionBus bus{{}};
    QDBusConnection programSide = connect(bus, "program");
    QDBusConnection addonSide = connect(bus, "addon");
    QDBusConnection otherSide = connect(bus, "other");
    FakeAddonObject object;
    QThread addonThread;
};

TEST_F(QtAddonLinkTest, AnAddonRunningAlreadyIsPresentFromTheStartAndAnswers) {
    object.lines = {"[09:00:00.000] one", "[09:00:00.001] two"};
    object.logging = true;
    appear();

    QtAddonLink link(programSide);

    ASSERT_TRUE(link.isPresent());
    EXPECT_EQ(link.recentLines(), (std::vector<std::string>{"[09:00:00.000] one", "[09:00:00.001] two"}));
    EXPECT_TRUE(link.isLogging());
    link.setLogging(false);
    EXPECT_EQ(object.requests, (std::vector<bool>{false}));
}

TEST_F(QtAddonLinkTest, ItsComingAndGoingIsAnnouncedAndOnlyItsOwnSignalsAreHeard) {
    QtAddonLink link(programSide);
    EXPECT_FALSE(link.isPresent());
    EXPECT_TRUE(link.recentLines().empty());
    int changes = 0;
    std::vector<std::string> heard;
    auto presence = link.addPresenceObserver([&] { ++changes; });
    auto lines = link.addLineObserver([&](const std::string& line) { heard.push_back(line); });
    auto logging = link.addLoggingObserver([&](bool on) { heard.push_back(on ? "on" : "off"); });

    appear();
    ASSERT_TRUE(test::spinUntil([&] { return link.isPresent(); }, 5s));
    EXPECT_EQ(changes, 1);
    // Another program's signal of the same shape first. The bus has passed it on once it answers
    // that program's next call, before the addon's: it would be heard first.
    ASSERT_TRUE(sendSignal(otherSide, "LogLine", QStringLiteral("forged")));
    ASSERT_TRUE(otherSide.interface()->isServiceRegistered(text(Names::name)).value());
    ASSERT_TRUE(sendSignal(addonSide, "LogLine", QStringLiteral("[09:00:00.000] Buffer: append 'g'")));
    ASSERT_TRUE(sendSignal(addonSide, "LoggingChanged", false));
    ASSERT_TRUE(test::spinUntil([&] { return heard.size() >= 2; }, 5s));
    EXPECT_EQ(heard, (std::vector<std::string>{"[09:00:00.000] Buffer: append 'g'", "off"}));

    ASSERT_TRUE(addonSide.unregisterService(text(Names::name)));
    ASSERT_TRUE(test::spinUntil([&] { return !link.isPresent(); }, 5s));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace parlivox::app
