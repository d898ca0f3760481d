// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/AddonLink.h"

#include <string>
#include <vector>

namespace parlivox::test {

/// An addon that comes and goes, logs and is switched as a test says, and writes down what the
/// program asked of it.
class FakeAddonLink final : public shell::AddonLink {
public:
    bool isPresent() const override { return present; }
    std::vector<std::string> recentLines() override { return present ? lines : std::vector<std::string>{}; }
    bool isLogging() override { return present && logging; }
    void setLogging(bool on) override {
        requests.push_back(on);
        logging = on;
        announceLogging(on);
    }

    void appear() {
        present = true;
        announcePresence();
    }
    void disappear() {
        present = false;
        announcePresence();
    }
    /// A line of the addon's log: kept and handed on only while its log is on.
    void log(const std::string& line) {
        if (!logging) return;
        lines.push_back(line);
        if (present) announceLine(line);
    }
    /// Turned on or off inside the addon.
    void switchLogging(bool on) {
        logging = on;
        announceLogging(on);
    }

    bool present = false;
    bool logging = false;
    std::vector<std::string> lines;
    /// Every SetLogging the program sent, in order.
    std::vector<bool> requests;
};

}  // namespace parlivox::test
