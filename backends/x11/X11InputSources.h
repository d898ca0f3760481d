// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Keymap.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslation.h"
#include "platform/MainQueueNotificationCenter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace parlivox::x11 {

class X11Connection;

/// The XKB groups of the server's keymap as input sources, in group order; selecting one locks
/// its group. Two layouts of xkeyboard-config stand behind the engine's built-in fallback
/// identifiers, installed but not enabled, so conversion works with one of the two layouts
/// configured. Main thread only.
class X11InputSources final : public platform::InputSourceService {
public:
    static constexpr std::int32_t invalidSource = -50;
    static constexpr std::int32_t lockRefused = -1;

    X11InputSources(X11Connection& control, platform::MainQueueNotificationCenter& notifications);
    ~X11InputSources() override;
    X11InputSources(const X11InputSources&) = delete;
    X11InputSources& operator=(const X11InputSources&) = delete;

    /// Main thread, in order with the keys. A new keymap with the server's current group; the
    /// observers of the change notification are told at once when the sources were already known.
    void setKeymap(std::shared_ptr<const X11Keymap> keymap, std::uint32_t group);
    /// The server reports its group; the observers of a change are told at once, so that the keys
    /// the reader read after it are taken in the new group.
    void groupChanged(std::uint32_t group);

    const std::shared_ptr<const X11Keymap>& keymap() const { return keymap_; }
    std::uint32_t currentGroup() const { return group_; }

    platform::InputSourceRef currentKeyboardInputSource() override;
    std::optional<platform::PropertyValue> property(const platform::InputSourceRef& source,
                                                    platform::InputSourceProperty key) override;
    std::optional<std::vector<platform::InputSourceRef>> createInputSourceList(
        const platform::InputSourceFilter& filter, bool includeAllInstalled) override;
    std::int32_t select(const platform::InputSourceRef& source) override;

private:
    class Source;

    std::shared_ptr<const Source> ours(const platform::InputSourceRef& source) const;

    X11Connection& control_;
    platform::MainQueueNotificationCenter& notifications_;
    std::shared_ptr<const X11Keymap> keymap_;
    std::vector<std::shared_ptr<const Source>> enabled_;    // one per group
    std::vector<std::shared_ptr<const Source>> installed_;  // the built-in fallbacks
    std::uint32_t group_ = 0;
};

/// The keyboard type from the keymap's model.
class X11KeyboardType final : public platform::KeyboardTypeService {
public:
    explicit X11KeyboardType(const X11InputSources& sources) : sources_(sources) {}
    std::uint8_t keyboardType() override;
    bool isISO(std::uint32_t keyboardType) override { return keyboardType == platform::KeyboardTypes::iso; }

private:
    const X11InputSources& sources_;
};

}  // namespace parlivox::x11
