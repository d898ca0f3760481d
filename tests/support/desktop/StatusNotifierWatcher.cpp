// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/StatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <stdexcept>

namespace parlivox::test {

namespace {

constexpr auto watcherInterface = "org.kde.StatusNotifierWatcher";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";

}  // namespace

/// Answers the watcher's methods and properties by hand: no meta-object compiler needed.
class StatusNotifierWatcher::Object final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        if (message.interface() == QLatin1String(watcherInterface) && member == "RegisterStatusNotifierItem" &&
            message.arguments().size() == 1) {
            // The argument is the item's bus name, or its object path on the caller's connection.
            const auto named = message.arguments().at(0).toString();
            const bool path = named.startsWith(QLatin1Char('/'));
            items.push_back({path ? message.service() : named, path ? named : QStringLiteral("/StatusNotifierItem")});
            connection.send(message.createReply());
            auto registered =
                QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), QLatin1String(watcherInterface),
                                           QStringLiteral("StatusNotifierItemRegistered"));
            registered << items.back().service + items.back().path;
            connection.send(registered);
            return true;
        }
        if (message.interface() == QLatin1String(watcherInterface) && member == "RegisterStatusNotifierHost") {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String(propertiesInterface) && member == "Get" &&
            message.arguments().size() == 2) {
            const auto all = properties();
            const auto found = all.find(message.arguments().at(1).toString());
            if (found == all.end()) {
                connection.send(
                    message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
            } else {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*found))));
            }
            return true;
        }
        if (message.interface() == QLatin1String(propertiesInterface) && member == "GetAll") {
            connection.send(message.createReply(properties()));
            return true;
        }
        return false;
    }

    QVariantMap properties() const {
        QStringList registered;
        for (const auto& item : items) registered << item.service + item.path;
        return {{QStringLiteral("RegisteredStatusNotifierItems"), registered},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    std::vector<Item> items;
};

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& busAddress)
    : connectionName_([] {
          static std::atomic<int> count{0};
          return QStringLiteral("status-notifier-watcher-%1").arg(++count);
      }()),
      connection_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName_)),
      object_(std::make_unique<Object>()) {
    if (!connection_.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        throw std::runtime_error("cannot reach the bus at " + busAddress);
    }
    if (!connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), object_.get()) ||
        !connection_.registerService(QLatin1String(watcherInterface))) {
        QDBusConnection::disconnectFromBus(connectionName_);
        throw std::runtime_error("cannot be the StatusNotifierWatcher on " + busAddress);
    }
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(connectionName_);
}

const std::vector<StatusNotifierWatcher::Item>& StatusNotifierWatcher::items() const { return object_->items; }

}  // namespace parlivox::test
