// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace parlivox::test {

/// A StatusNotifierWatcher of the tests' own (org.kde.StatusNotifierWatcher at
/// /StatusNotifierWatcher) on a private bus, as KDE's, or GNOME's AppIndicator extension, has one:
/// it says a host shows the items, so Qt programs put their tray icon there, and it records the
/// items that register. Its calls are answered from this thread's Qt event loop.
class StatusNotifierWatcher {
public:
    struct Item {
        /// The bus name the item is reached at, and its object.
        QString service;
        QString path;
    };

    /// Throws std::runtime_error when the bus cannot be reached or the name is taken.
    explicit StatusNotifierWatcher(const std::string& busAddress);
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    /// In the order they registered.
    const std::vector<Item>& items() const;
    /// The connection to the bus, for calls to the items.
    QDBusConnection& connection() { return connection_; }

private:
    class Object;

    QString connectionName_;
    QDBusConnection connection_;
    std::unique_ptr<Object> object_;
};

}  // namespace parlivox::test
