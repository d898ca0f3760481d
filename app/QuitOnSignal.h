// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace parlivox::app {

/// Asks the program to quit on SIGINT, SIGTERM, SIGHUP or SIGQUIT, so it shuts down through its normal
/// path. The handler only writes to a pipe; `quit` runs on the main thread.
class QuitOnSignal {
public:
    /// Catches the signals from now on: one that comes while the program starts is kept.
    QuitOnSignal();
    /// Once the application exists: `quit` runs in its event loop, also for a signal kept.
    void whenSignalled(std::function<void()> quit);
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace parlivox::app
