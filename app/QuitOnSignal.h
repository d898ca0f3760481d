#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace parlivox::app {

/// Asks the program to quit on SIGINT, SIGTERM, SIGHUP or SIGQUIT, so it shuts down through its normal
/// path. The handler only writes to a pipe; `quit` runs on the main thread.
class QuitOnSignal {
public:
    explicit QuitOnSignal(std::function<void()> quit);
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace parlivox::app
