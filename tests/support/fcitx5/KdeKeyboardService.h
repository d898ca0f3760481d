// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::fcitx5::testing {

/// KWin's keyboard layout service as the tests' own (org.kde.keyboard, /Layouts) on a private
/// bus: it answers getLayoutsList with the layouts it was given and records every setLayout. Its
/// calls are answered on a thread of its own.
class KdeKeyboardService {
public:
    /// One entry of the list: XKB layout name and translated description ("us", "English (US)").
    struct Layout {
        std::string shortName;
        std::string longName;
    };

    /// Returns once it owns the name; throws std::runtime_error when it cannot.
    KdeKeyboardService(const std::string& busAddress, std::vector<Layout> layouts);
    ~KdeKeyboardService();
    KdeKeyboardService(const KdeKeyboardService&) = delete;
    KdeKeyboardService& operator=(const KdeKeyboardService&) = delete;

    /// The indexes setLayout was called with, in order.
    std::vector<unsigned> selected() const;
    /// Waits until setLayout has been called `count` times; true when it was within `timeout`.
    bool waitForSelections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Loop;

    std::vector<Layout> layouts_;
    mutable std::mutex mutex_;
    std::vector<unsigned> selected_;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace parlivox::fcitx5::testing
