// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "platform/Defaults.h"
#include "platform/EventTap.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslation.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "runtime/Runtime.h"

namespace parlivox::platform {

/// The services a backend provides. Non-owning: the backend keeps them alive while installed.
struct Services {
    EventSystem* events = nullptr;
    InputSourceService* inputSources = nullptr;
    KeyTranslationService* keyTranslation = nullptr;
    KeyboardTypeService* keyboardType = nullptr;
    Workspace* workspace = nullptr;
    NotificationCenter* distributedNotifications = nullptr;
    Accessibility* accessibility = nullptr;
    Pasteboard* pasteboard = nullptr;
    DefaultsStore* defaults = nullptr;
    SoundService* sounds = nullptr;
};

/// The installed backend's services. The engine reaches the platform only through these.
Services& services();

/// Installs a backend's services for as long as the object lives, then restores the previous ones.
class ScopedServices {
public:
    explicit ScopedServices(const Services& services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services previous_;
};

}  // namespace parlivox::platform
