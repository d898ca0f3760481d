// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx-utils/event.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace parlivox::fcitx5 {

/// Tells when a file may have changed, from inotify on fcitx5's event loop: its directory is
/// watched (editors and QSettings replace a file rather than write it), and the directory above
/// until the file's own directory exists. No timer, so an idle addon is never woken. Main thread.
class SettingsFileWatcher {
public:
    /// `changed` runs on the main thread after something in the file's directory changed.
    SettingsFileWatcher(fcitx::EventLoop& loop, std::filesystem::path file, std::function<void()> changed);
    ~SettingsFileWatcher();
    SettingsFileWatcher(const SettingsFileWatcher&) = delete;
    SettingsFileWatcher& operator=(const SettingsFileWatcher&) = delete;

private:
    void watchDirectories();
    void readEvents();

    std::filesystem::path file_;
    std::function<void()> changed_;
    int fd_ = -1;
    int directoryWatch_ = -1;
    int parentWatch_ = -1;
    std::unique_ptr<fcitx::EventSourceIO> source_;
};

}  // namespace parlivox::fcitx5
