// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/AddonLink.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

namespace parlivox::app {

/// The fcitx5 addon on the session bus, through QtDBus: present while a process of this user owns
/// the addon's name there (the session bus is the user's own; an owner of another user is not
/// trusted), with its log's lines and switch. Asks at construction, so the program knows before it
/// watches any key. Main thread only.
class QtAddonLink final : public QObject, protected QDBusContext, public shell::AddonLink {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 1000;

    explicit QtAddonLink(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~QtAddonLink() override;

    bool isPresent() const override { return !owner_.isEmpty(); }
    std::vector<std::string> recentLines() override;
    bool isLogging() override;
    void setLogging(bool on) override;

private slots:
    void logLine(const QString& line);
    void loggingChanged(bool on);

private:
    void ownerChanged(const QString& owner);
    bool ownedByThisUser(const QString& owner) const;
    QDBusMessage call(const char* method, const QVariantList& arguments = {});

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    /// The unique name of the trusted owner; empty while there is none.
    QString owner_;
};

}  // namespace parlivox::app
