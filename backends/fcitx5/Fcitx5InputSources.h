// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/InputSources.h"
#include "platform/KeyTranslation.h"
#include "platform/MainQueueNotificationCenter.h"

#include <fcitx/inputcontext.h>
#include <fcitx/instance.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace parlivox::fcitx5 {

/// The input methods of fcitx5's current group as input sources, in the group's order: the
/// keyboard-* ones are keyboard layouts ("keyboard-ru", "keyboard-us-dvorak") with their languages
/// from libxkbregistry and their key tables compiled by libxkbcommon; any other input method is an
/// input mode. The current source is the input method of the focused input context; selecting one
/// switches that input context, and fcitx5's sharing setting carries it to those it ties together.
/// Two layouts of xkeyboard-config stand behind the engine's built-in fallback identifiers,
/// installed but not enabled. Main thread only.
class Fcitx5InputSources final : public platform::InputSourceService {
public:
    static constexpr std::int32_t invalidSource = -50;
    static constexpr std::int32_t switchRefused = -1;

    /// `focused` names the input context the user types in, or none.
    Fcitx5InputSources(fcitx::Instance& instance, std::function<fcitx::InputContext*()> focused);
    ~Fcitx5InputSources() override;
    Fcitx5InputSources(const Fcitx5InputSources&) = delete;
    Fcitx5InputSources& operator=(const Fcitx5InputSources&) = delete;

    /// The XKB layout of a keyboard input method's name: "keyboard-us-dvorak" -> "us(dvorak)";
    /// empty for any other name.
    static std::string layoutOfInputMethod(const std::string& name);

    platform::InputSourceRef currentKeyboardInputSource() override;
    std::optional<platform::PropertyValue> property(const platform::InputSourceRef& source,
                                                    platform::InputSourceProperty key) override;
    std::optional<std::vector<platform::InputSourceRef>> createInputSourceList(
        const platform::InputSourceFilter& filter, bool includeAllInstalled) override;
    std::int32_t select(const platform::InputSourceRef& source) override;

private:
    class Source;

    /// The source of an input method by its unique name; the same object every time.
    std::shared_ptr<const Source> source(const std::string& name);
    std::shared_ptr<const Source> ours(const platform::InputSourceRef& handle) const;
    std::vector<std::shared_ptr<const Source>> enabled();

    fcitx::Instance& instance_;
    std::function<fcitx::InputContext*()> focused_;
    std::map<std::string, std::shared_ptr<const Source>> sources_;
    std::vector<std::shared_ptr<const Source>> installed_;  // the built-in fallbacks
};

/// Keyboards are taken for ISO ones (pc105, the XKB default model): the input method is not told
/// the keyboard's model.
class Fcitx5KeyboardType final : public platform::KeyboardTypeService {
public:
    std::uint8_t keyboardType() override { return platform::KeyboardTypes::iso; }
    bool isISO(std::uint32_t keyboardType) override { return keyboardType == platform::KeyboardTypes::iso; }
};

}  // namespace parlivox::fcitx5
