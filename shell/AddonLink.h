// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// The fcitx5 addon as the program reaches it: present while its engine runs in the user's fcitx5
/// (it owns its name on the user's session bus), with its log. The program gives one over D-Bus,
/// tests their own. Main thread only.
class AddonLink {
public:
    virtual ~AddonLink() = default;

    virtual bool isPresent() const = 0;
    /// The lines the addon's log holds, oldest first; none when it does not answer.
    virtual std::vector<std::string> recentLines() = 0;
    virtual bool isLogging() = 0;
    virtual void setLogging(bool on) = 0;

    /// After each appearance and disappearance.
    platform::Subscription addPresenceObserver(std::function<void()> observer) {
        return presence_.add(std::move(observer));
    }
    /// Each line the addon's log publishes while it is present, as it comes.
    platform::Subscription addLineObserver(std::function<void(const std::string&)> observer) {
        return lines_.add(std::move(observer));
    }
    /// Each time the addon's log is turned on or off, from wherever.
    platform::Subscription addLoggingObserver(std::function<void(bool)> observer) {
        return logging_.add(std::move(observer));
    }

protected:
    void announcePresence() { presence_.notify(); }
    void announceLine(const std::string& line) { lines_.notify(line); }
    void announceLogging(bool on) { logging_.notify(on); }

private:
    platform::ObserverList<> presence_;
    platform::ObserverList<const std::string&> lines_;
    platform::ObserverList<bool> logging_;
};

}  // namespace parlivox::shell
