// SPDX-License-Identifier: GPL-3.0-or-later
// backends/sim: the simulated desktop, every platform service in memory for the tests and the scenario runner.
// Threads: everything runs on the virtual-time main loop; events posted from another thread are queued to it.

#pragma once

#include "backends/sim/SimAccessibility.h"
#include "backends/sim/SimApplication.h"
#include "backends/sim/SimDefaultsStore.h"
#include "backends/sim/SimEventSystem.h"
#include "backends/sim/SimInputSources.h"
#include "backends/sim/SimKeyboardType.h"
#include "backends/sim/SimPasteboard.h"
#include "backends/sim/SimSoundService.h"
#include "backends/sim/SimUser.h"
#include "backends/sim/SimWorkspace.h"
#include "backends/xkb/XkbComposeTable.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"
#include "runtime/VirtualRuntime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::sim {

struct SimDesktopOptions {
    /// XKB layout names, enabled in this order; the first is current.
    std::vector<std::string> layouts{"us", "ru"};
    /// `platform::KeyboardTypes::ansi` or `iso`.
    std::uint8_t keyboardType = platform::KeyboardTypes::ansi;
    /// The application in front, with an empty text field.
    std::string applicationName = "Editor";
    /// Defaults to the shared runtime, which must then be a virtual one.
    runtime::VirtualRuntime* runtime = nullptr;
    /// How the applications compose dead keys with the keys after them; none types a dead key's
    /// spacing character at once.
    std::shared_ptr<const xkb::XkbComposeTable> compose = xkb::XkbComposeTable::standard();
};

/// A whole simulated desktop in virtual time: every platform service, installed as the engine's
/// services for the desktop's lifetime, one application in front and a user at the keyboard.
class SimDesktop {
public:
    using Options = SimDesktopOptions;

    explicit SimDesktop(Options options = {});
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    runtime::VirtualRuntime& runtime() { return runtime_; }
    SimUser& user() { return user_; }
    SimApplication& editor() { return editor_; }
    /// Launches another application behind the frontmost one.
    SimApplication& launch(std::string name) { return workspace_.launch(std::move(name)); }

    SimEventSystem& events() { return events_; }
    SimWorkspace& workspace() { return workspace_; }
    platform::MainQueueNotificationCenter& notifications() { return notifications_; }
    SimInputSourceService& inputSources() { return inputSources_; }
    SimKeyboardType& keyboardType() { return keyboardType_; }
    xkb::XkbKeyTranslationService& keyTranslation() { return keyTranslation_; }
    SimAccessibility& accessibility() { return accessibility_; }
    SimPasteboard& pasteboard() { return pasteboard_; }
    SimDefaultsStore& defaults() { return defaults_; }
    SimSoundService& sounds() { return sounds_; }
    const platform::Services& services() const { return services_; }

    /// What the key types in the current input source's layout, as a text field would insert it:
    /// none for keys that type nothing or only a control character. On its own, a dead key types
    /// its spacing character.
    std::optional<std::string> typedText(std::uint16_t keyCode, std::uint32_t modifiers);
    /// The same after the dead key `deadKeyState` says is waiting, composed as the applications
    /// compose; the state is left for the next key.
    std::optional<std::string> typedText(std::uint16_t keyCode, std::uint32_t modifiers, std::uint32_t& deadKeyState);

private:
    static runtime::VirtualRuntime& resolveRuntime(runtime::VirtualRuntime* given);
    std::optional<std::string> translatedText(std::uint16_t keyCode, std::uint32_t modifiers,
                                              std::uint32_t& deadKeyState, std::uint32_t options);
    void deliver(const platform::Event& event);
    /// A posted key-down lost by an application that loses keys that come too fast, as it is posted.
    bool losesPosted(const platform::Event& event);
    std::optional<runtime::WallTime> lastPostedKeyDown_;

    runtime::VirtualRuntime& runtime_;
    SimEventSystem events_;
    platform::MainQueueNotificationCenter notifications_;
    SimInputSourceService inputSources_;
    xkb::XkbKeyTranslationService keyTranslation_;
    SimKeyboardType keyboardType_;
    SimWorkspace workspace_;
    SimPasteboard pasteboard_;
    SimAccessibility accessibility_;
    SimDefaultsStore defaults_;
    SimSoundService sounds_;
    SimApplication& editor_;
    SimUser user_;
    platform::Services services_;
    // Last: the services are installed once all exist and removed before any goes.
    platform::ScopedServices installed_;
};

}  // namespace parlivox::sim
