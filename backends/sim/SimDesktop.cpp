// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"

#include <stdexcept>

#include "text/Character.h"

namespace parlivox::sim {

namespace {

platform::Services makeServices(SimEventSystem& events, SimInputSourceService& inputSources,
                                xkb::XkbKeyTranslationService& keyTranslation, SimKeyboardType& keyboardType,
                                SimWorkspace& workspace, platform::MainQueueNotificationCenter& notifications,
                                SimAccessibility& accessibility, SimPasteboard& pasteboard, SimDefaultsStore& defaults,
                                SimSoundService& sounds) {
    platform::Services services;
    services.events = &events;
    services.inputSources = &inputSources;
    services.keyTranslation = &keyTranslation;
    services.keyboardType = &keyboardType;
    services.workspace = &workspace;
    services.distributedNotifications = &notifications;
    services.accessibility = &accessibility;
    services.pasteboard = &pasteboard;
    services.defaults = &defaults;
    services.sounds = &sounds;
    return services;
}

bool isControl(char16_t unit) { return unit < 0x20 || unit == 0x7F; }

}  // namespace

runtime::VirtualRuntime& SimDesktop::resolveRuntime(runtime::VirtualRuntime* given) {
    if (given) return *given;
    auto* shared = dynamic_cast<runtime::VirtualRuntime*>(&runtime::Runtime::shared());
    if (!shared) throw std::logic_error("the simulated desktop runs in virtual time: install a VirtualRuntime first");
    return *shared;
}

SimDesktop::SimDesktop(Options options)
    : runtime_(resolveRuntime(options.runtime)),
      events_(runtime_),
      notifications_(runtime_),
      inputSources_(notifications_),
      keyTranslation_(options.compose),
      keyboardType_(options.keyboardType),
      workspace_(runtime_),
      accessibility_([this](std::int32_t pid) { return workspace_.application(pid); },
                     [this] { return workspace_.frontmost(); }),
      editor_(workspace_.launch(options.applicationName)),
      user_(events_, inputSources_, workspace_, runtime_),
      services_(makeServices(events_, inputSources_, keyTranslation_, keyboardType_, workspace_, notifications_,
                             accessibility_, pasteboard_, defaults_, sounds_)),
      installed_(services_) {
    for (const auto& layout : options.layouts) inputSources_.addLayout(layout);
    // Without the accessibility permission the system refuses event taps.
    events_.setTapPermission([this] { return accessibility_.isProcessTrusted(); });
    events_.setSink([this](const platform::Event& event) { deliver(event); });
    events_.setLosesPosts([this](const platform::Event& event) { return losesPosted(event); });
}

SimDesktop::~SimDesktop() = default;

std::optional<std::string> SimDesktop::typedText(std::uint16_t keyCode, std::uint32_t modifiers) {
    std::uint32_t deadKeyState = 0;
    return translatedText(keyCode, modifiers, deadKeyState, platform::translateNoDeadKeys);
}

std::optional<std::string> SimDesktop::typedText(std::uint16_t keyCode, std::uint32_t modifiers,
                                                 std::uint32_t& deadKeyState) {
    return translatedText(keyCode, modifiers, deadKeyState, 0);
}

std::optional<std::string> SimDesktop::translatedText(std::uint16_t keyCode, std::uint32_t modifiers,
                                                      std::uint32_t& deadKeyState, std::uint32_t options) {
    const auto data = inputSources_.currentLayoutData();
    if (!data) return std::nullopt;
    auto result = keyTranslation_.translate(*data, keyCode, platform::keyActionDown, modifiers,
                                            keyboardType_.keyboardType(), options, deadKeyState);
    if (result.status != 0 || result.length == 0) return std::nullopt;
    std::u16string_view units(result.units.data(), result.length);
    // Return, Tab and Escape move focus or submit; a text field does not insert them.
    if (units.size() == 1 && isControl(units.front())) return std::nullopt;
    return text::fromUtf16(units);
}

bool SimDesktop::losesPosted(const platform::Event& event) {
    if (event.type() != platform::keyDown) return false;
    SimApplication* front = workspace_.frontmost();
    const auto now = runtime_.now();
    const double since = lastPostedKeyDown_ ? runtime::secondsBetween(*lastPostedKeyDown_, now) : 1e9;
    lastPostedKeyDown_ = now;
    return front && !front->takesKeyAfter(since);
}

void SimDesktop::deliver(const platform::Event& event) {
    SimApplication* front = workspace_.frontmost();
    if (!front) return;
    switch (event.type()) {
        case platform::leftMouseDown:
        case platform::rightMouseDown:
        case platform::otherMouseDown:
            front->cancelComposing();
            return;
        case platform::keyDown:
            front->handleKeyDown(
                event,
                [this](std::uint16_t keyCode, std::uint32_t modifiers, std::uint32_t& deadKeyState) {
                    return typedText(keyCode, modifiers, deadKeyState);
                },
                pasteboard_);
            return;
        default:
            return;
    }
}

}  // namespace parlivox::sim
