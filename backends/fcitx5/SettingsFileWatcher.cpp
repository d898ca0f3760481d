// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/SettingsFileWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace parlivox::fcitx5 {

namespace {
constexpr std::uint32_t fileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr std::uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

SettingsFileWatcher::SettingsFileWatcher(fcitx::EventLoop& loop, std::filesystem::path file,
                                         std::function<void()> changed)
    : file_(std::move(file)), changed_(std::move(changed)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    watchDirectories();
    source_ = loop.addIOEvent(fd_, fcitx::IOEventFlag::In, [this](fcitx::EventSourceIO*, int, fcitx::IOEventFlags) {
        readEvents();
        return true;
    });
}

SettingsFileWatcher::~SettingsFileWatcher() {
    source_.reset();
    if (fd_ >= 0) close(fd_);
}

void SettingsFileWatcher::watchDirectories() {
    const auto directory = file_.parent_path();
    directoryWatch_ = inotify_add_watch(fd_, directory.c_str(), fileEvents | IN_DELETE_SELF | IN_MOVE_SELF);
    if (directoryWatch_ < 0 && parentWatch_ < 0) {
        // Not there yet: its parent tells when it comes.
        parentWatch_ = inotify_add_watch(fd_, directory.parent_path().c_str(), parentEvents);
    }
}

void SettingsFileWatcher::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == directoryWatch_) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) directoryWatch_ = -1;
                if (event->len == 0 || file_.filename() == event->name) relevant = true;
            } else if (event->wd == parentWatch_) {
                relevant = true;
            }
        }
    }
    if (directoryWatch_ < 0) watchDirectories();
    if (directoryWatch_ >= 0 && parentWatch_ >= 0) {
        inotify_rm_watch(fd_, parentWatch_);
        parentWatch_ = -1;
    }
    if (relevant && changed_) changed_();
}

}  // namespace parlivox::fcitx5
