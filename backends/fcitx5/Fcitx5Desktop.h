// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/fcitx5/Fcitx5Accessibility.h"
#include "backends/fcitx5/Fcitx5EventSystem.h"
#include "backends/fcitx5/Fcitx5FieldEditor.h"
#include "backends/fcitx5/Fcitx5FieldText.h"
#include "backends/fcitx5/Fcitx5InputHold.h"
#include "backends/fcitx5/Fcitx5InputSources.h"
#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "backends/fcitx5/Fcitx5Pasteboard.h"
#include "backends/fcitx5/Fcitx5WaylandConnections.h"
#include "backends/fcitx5/Fcitx5Workspace.h"
#include "backends/xkb/XkbComposeTable.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"
#include "runtime/Runtime.h"

#include <fcitx-utils/handlertable.h>
#include <fcitx/event.h>
#include <fcitx/instance.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::fcitx5 {

struct Fcitx5DesktopOptions {
    /// The desktop's accessibility service (AT-SPI), asked where a field's surrounding text shows
    /// no selection; none leaves those fields without one.
    platform::Accessibility* accessibility = nullptr;
    platform::DefaultsStore* defaults = nullptr;
    platform::SoundService* sounds = nullptr;
    /// The process of the focused program, for the accessibility service; 0 when unknown.
    std::function<std::int32_t(const std::string& program)> processOf;
    /// How dead keys join the keys after them.
    std::shared_ptr<const xkb::XkbComposeTable> compose = xkb::XkbComposeTable::forCurrentLocale();
};

/// The engine's desktop inside fcitx5: sees every key of every input context ahead of the input
/// method, edits the focused field through the input method, follows the focus and the input
/// method of the focused input context, and installs its services as the engine's for its
/// lifetime. Keys typed into password fields are never watched. Main thread only.
class Fcitx5Desktop {
public:
    using Options = Fcitx5DesktopOptions;

    Fcitx5Desktop(fcitx::Instance& instance, Options options, runtime::Runtime& runtime = runtime::Runtime::shared());
    ~Fcitx5Desktop();
    Fcitx5Desktop(const Fcitx5Desktop&) = delete;
    Fcitx5Desktop& operator=(const Fcitx5Desktop&) = delete;

    const platform::Services& services() const { return services_; }
    Fcitx5EventSystem& events() { return eventSystem_; }
    Fcitx5InputSources& inputSources() { return inputSources_; }
    Fcitx5Workspace& workspace() { return workspace_; }

    /// A key of an input context, before the input method sees it.
    void handleKeyEvent(fcitx::KeyEvent& event);
    /// The focus moved into an input context, or out of it.
    void focusIn(fcitx::InputContext& ic);
    void focusOut(fcitx::InputContext& ic);

    /// The desktop's accessibility service once it runs (on a desktop login it often starts after
    /// the input method).
    void setAccessibility(platform::Accessibility* accessibility) { accessibility_.setDesktop(accessibility); }

    /// Whether the field takes a secret: a password or otherwise sensitive purpose.
    static bool isSecret(const fcitx::InputContext& ic);

private:
    void watch();
    /// The text context changed without a key the engine saw: as a click does in a field.
    void contextChanged();
    /// The field reported its text: a change that no key and no edit of ours explains is the
    /// caret moved by a click, another field of the same input context, or the program itself.
    void surroundingTextChanged(fcitx::InputContext& ic);
    /// The engine hears it on the main queue, or at the next key if that comes first.
    void inputSourceChangedInTheField();
    void replay(std::vector<HeldKey> keys);
    void replayNow(const std::vector<HeldKey>& keys);
    void commitReplayed();

    fcitx::Instance& instance_;
    Options options_;
    runtime::Runtime& runtime_;
    Fcitx5Pasteboard pasteboard_;
    Fcitx5FieldText fieldText_;
    Fcitx5WaylandConnections wayland_;
    Fcitx5FieldEditor editor_;
    Fcitx5InputHold hold_;
    Fcitx5EventSystem eventSystem_;
    Fcitx5KeyTranslator translator_;
    platform::MainQueueNotificationCenter notifications_;
    /// The field's input method changed since a key last came.
    bool inputSourceChanged_ = false;
    Fcitx5InputSources inputSources_;
    Fcitx5KeyboardType keyboardType_;
    xkb::XkbKeyTranslationService keyTranslation_;
    Fcitx5Workspace workspace_;
    Fcitx5Accessibility accessibility_;

    fcitx::TrackableObjectReference<fcitx::InputContext> lastFocused_;
    /// The last focused input context lost the focus and has not had it back.
    bool focusLeft_ = false;
    bool replaying_ = false;
    /// The keys a hold took, waiting for the conversion's last edits to reach the field: keys
    /// typed meanwhile go behind them, not ahead.
    std::optional<std::vector<HeldKey>> awaitingReplay_;
    /// The text the replay commits to a Wayland field, gathered while it goes on.
    struct ReplayCommit {
        fcitx::TrackableObjectReference<fcitx::InputContext> ic;
        std::string text;
    };
    std::optional<ReplayCommit> replayCommit_;

    std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::Services services_;
    std::optional<platform::ScopedServices> installed_;
};

}  // namespace parlivox::fcitx5
