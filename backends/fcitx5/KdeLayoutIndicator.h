// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx-utils/dbus/bus.h>
#include <fcitx-utils/dbus/servicewatcher.h>
#include <fcitx-utils/handlertable.h>
#include <fcitx/event.h>
#include <fcitx/instance.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::fcitx5 {

/// Keeps KDE Plasma's layout indicator on the layout of the focused field. On Plasma Wayland KWin
/// owns the keyboard and its layout, which fcitx5's keyboard input methods never change: after
/// fcitx5 switched the focused input context to another keyboard-* input method, KWin is told to
/// select the same layout (org.kde.keyboard, /Layouts). Every call is asynchronous, so the key
/// that switched is never held up, and none is made while no one owns the name (any other
/// desktop). Main thread only.
class KdeLayoutIndicator {
public:
    /// One entry of KWin's layout list: its XKB layout name ("us") and its translated description
    /// ("English (Dvorak)"), which alone tells the variants of a layout apart.
    struct Layout {
        std::string shortName;
        std::string longName;
    };

    KdeLayoutIndicator(fcitx::Instance& instance, fcitx::dbus::Bus& bus);
    ~KdeLayoutIndicator();
    KdeLayoutIndicator(const KdeLayoutIndicator&) = delete;
    KdeLayoutIndicator& operator=(const KdeLayoutIndicator&) = delete;

    /// The index in KDE's list of the layout of a keyboard input method ("keyboard-us-dvorak"):
    /// the entry of that layout whose description is the variant's, else the layout's first
    /// entry; none for a layout KDE does not have or an input method that is no keyboard.
    static std::optional<unsigned> indexOf(const std::vector<Layout>& layouts, const std::string& inputMethod);

private:
    void switched(const std::string& inputMethod);
    void select(const std::vector<Layout>& layouts, const std::string& inputMethod);

    fcitx::dbus::Bus& bus_;
    fcitx::dbus::ServiceWatcher watcher_;
    std::unique_ptr<fcitx::dbus::ServiceWatcherEntry> ownerWatch_;
    std::string owner_;
    std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>> switchWatch_;
    /// The calls on their way; a newer switch drops the older one's.
    std::unique_ptr<fcitx::dbus::Slot> listCall_;
    std::unique_ptr<fcitx::dbus::Slot> setCall_;
};

}  // namespace parlivox::fcitx5
