// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtAddonLink.h"

#include "backends/fcitx5/AddonBusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include <unistd.h>

namespace parlivox::app {

namespace {

using Names = fcitx5::AddonBusNames;

QString text(const char* value) { return QString::fromLatin1(value); }

}  // namespace

QtAddonLink::QtAddonLink(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      watcher_(text(Names::name), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!bus_.isConnected()) return;
    // Signals are taken only from whoever owns the name; the slots hear them only while that is trusted.
    bus_.connect(text(Names::name), text(Names::path), text(Names::interface), QStringLiteral("LogLine"), this,
                 SLOT(logLine(QString)));
    bus_.connect(text(Names::name), text(Names::path), text(Names::interface), QStringLiteral("LoggingChanged"), this,
                 SLOT(loggingChanged(bool)));
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    const auto owner = bus_.interface()->serviceOwner(text(Names::name));
    if (owner.isValid() && ownedByThisUser(owner.value())) owner_ = owner.value();
}

QtAddonLink::~QtAddonLink() = default;

void QtAddonLink::ownerChanged(const QString& owner) {
    const QString trusted = !owner.isEmpty() && ownedByThisUser(owner) ? owner : QString();
    if (trusted == owner_) return;
    owner_ = trusted;
    announcePresence();
}

bool QtAddonLink::ownedByThisUser(const QString& owner) const {
    const auto uid = bus_.interface()->serviceUid(owner);
    return uid.isValid() && uid.value() == ::getuid();
}

QDBusMessage QtAddonLink::call(const char* method, const QVariantList& arguments) {
    // To the owner that was trusted, not to whoever holds the name by now.
    auto message = QDBusMessage::createMethodCall(owner_, text(Names::path), text(Names::interface), text(method));
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, callTimeoutMs);
}

std::vector<std::string> QtAddonLink::recentLines() {
    if (!isPresent()) return {};
    const auto reply = call("RecentLines");
    std::vector<std::string> lines;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return lines;
    for (const auto& line : reply.arguments().front().toStringList()) lines.push_back(line.toStdString());
    return lines;
}

bool QtAddonLink::isLogging() {
    if (!isPresent()) return false;
    const auto reply = call("IsLogging");
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

void QtAddonLink::setLogging(bool on) {
    if (isPresent()) call("SetLogging", {on});
}

void QtAddonLink::logLine(const QString& line) {
    if (isPresent() && message().service() == owner_) announceLine(line.toStdString());
}

void QtAddonLink::loggingChanged(bool on) {
    if (isPresent() && message().service() == owner_) announceLogging(on);
}

}  // namespace parlivox::app
