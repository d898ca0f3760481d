// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Desktop.h"

#include "backends/x11/X11Windows.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

namespace parlivox::x11 {

X11Desktop::X11Desktop(Options options, runtime::Runtime& runtime)
    : options_(std::move(options)),
      runtime_(runtime),
      control_(X11Connection::open(options_.display)),
      reader_(std::make_unique<X11InputReader>(
          X11Connection::open(options_.display), X11KeyRecord::open(options_.display), injected_, held_, sync_, runtime,
          X11InputReader::Outputs{
              .input = [this](platform::Event event) { eventSystem_.deliver(std::move(event)); },
              .groupChanged = [this](std::uint32_t group) { inputSources_.groupChanged(group); },
              .keymapChanged = [this](std::shared_ptr<const X11Keymap> keymap,
                                      std::uint32_t group) { inputSources_.setKeymap(std::move(keymap), group); },
              .activeWindowChanged =
                  [this](std::optional<WindowOwner> owner) { workspace_.activeWindowChanged(std::move(owner)); },
              .holdTookEffect = [this](std::uint32_t hold) { eventSystem_.holdTookEffect(hold); },
              .disconnected =
                  [this] {
                      if (options_.onDisconnect) options_.onDisconnect();
                  },
          })),
      typer_(X11KeyTyper::create({
          .connection = X11Connection::open(options_.display),
          .injected = injected_,
          .held = held_,
          .sync = sync_,
          .keyboard = reader_->keyboard(),
          .readerWindow = reader_->messageWindow(),
          .runtime = runtime,
      })),
      eventSystem_(
          typer_, [this](const platform::Event& event) { return refusesShortcut(event); }, runtime),
      notifications_(runtime),
      inputSources_(*control_, notifications_),
      keyboardType_(inputSources_),
      keyTranslation_(options_.compose) {
    reader_->countClipboardWrites(clipboardWrites_, options_.pasteboardClient);
    inputSources_.setKeymap(reader_->keyboard().keymap(), reader_->initialGroup());
    workspace_.setInitial(reader_->initialActiveWindow());

    services_.events = &eventSystem_;
    services_.inputSources = &inputSources_;
    services_.keyTranslation = &keyTranslation_;
    services_.keyboardType = &keyboardType_;
    services_.workspace = &workspace_;
    services_.distributedNotifications = &notifications_;
    services_.accessibility = options_.accessibility;
    services_.pasteboard = options_.pasteboard;
    services_.defaults = options_.defaults;
    services_.sounds = options_.sounds;
    installed_.emplace(services_);
}

X11Desktop::~X11Desktop() {
    typer_->shutDown();
    reader_.reset();
    installed_.reset();
}

bool X11Desktop::refusesShortcut(const platform::Event& event) {
    const auto owner = focusedOwner(*control_);
    if (!owner || !isTerminal(*owner)) return false;
    const auto keyCode = static_cast<std::uint16_t>(event.integerValueField(platform::keyboardEventKeycode));
    const auto keymap = reader_->keyboard().keymap();
    char name[64] = "?";
    xkb_keysym_get_name(xkb_keysym_to_upper(keymap->firstKeysym(keymap->keycodeOf(keyCode))), name, sizeof name);
    Logger::shared().log(std::string("Terminal: not sending Ctrl+") + name + " to '" +
                         (owner->className.empty() ? owner->instance : owner->className) + "'");
    return true;
}

}  // namespace parlivox::x11
