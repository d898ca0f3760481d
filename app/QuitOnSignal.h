#pragma once

#include <QSocketNotifier>

#include <memory>

namespace parlivox::app {

/// Ends the Qt event loop on SIGINT, SIGTERM or SIGHUP, so the program shuts down through its normal
/// path. The handler only writes to a pipe; the quit happens on the main thread.
class QuitOnSignal {
public:
    QuitOnSignal();
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace parlivox::app
