// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibilityBusPermission.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace parlivox::app {

namespace {

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString status = QStringLiteral("org.a11y.Status");
const QString isEnabled = QStringLiteral("IsEnabled");

}  // namespace

bool AccessibilityBusPermission::isGranted() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    auto get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    get << status << isEnabled;
    const auto reply = bus.call(get, QDBus::Block, static_cast<int>(replyTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

void AccessibilityBusPermission::openSettings() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto set = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
    set << status << isEnabled << QVariant::fromValue(QDBusVariant(true));
    bus.asyncCall(set);
}

}  // namespace parlivox::app
