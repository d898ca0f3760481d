// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11EventReader.h"

#include "backends/x11/X11Connection.h"
#include "backends/x11/Xcb.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace parlivox::x11 {

X11EventReader::X11EventReader(X11Connection& connection, Handler handler, Idle idle, Broken broken, Extra extra)
    : connection_(connection),
      handler_(std::move(handler)),
      idle_(std::move(idle)),
      broken_(std::move(broken)),
      extra_(std::move(extra)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
}

X11EventReader::~X11EventReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
}

void X11EventReader::run() {
    xcb_connection_t* connection = connection_.get();
    // An extra descriptor of -1 is one poll() leaves alone.
    std::array<pollfd, 3> fds{pollfd{xcb_get_file_descriptor(connection), POLLIN, 0}, pollfd{wake_, POLLIN, 0},
                              pollfd{extra_.descriptor, POLLIN, 0}};
    for (;;) {
        // Everything already read first: a round trip made by the handler may have queued events.
        bool any = false;
        while (auto event = own(xcb_poll_for_event(connection))) {
            any = true;
            handler_(*event);
        }
        if (xcb_connection_has_error(connection) != 0) {
            if (broken_) broken_();
            return;
        }
        if (extra_.read && extra_.read()) any = true;
        if (any && idle_) {
            idle_();
            continue;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        // A descriptor that broke would wake the thread for ever.
        if ((fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) fds[2].fd = -1;
    }
}

}  // namespace parlivox::x11
