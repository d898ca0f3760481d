// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/ParlivoxAddon.h"

#include "backends/atspi/AtspiAccessibility.h"
#include "backends/canberra/CanberraSoundService.h"
#include "backends/fcitx5/AddonService.h"
#include "backends/fcitx5/Fcitx5Desktop.h"
#include "backends/fcitx5/Fcitx5Runtime.h"
#include "backends/fcitx5/FcitxLogStream.h"
#include "backends/fcitx5/IniDefaultsStore.h"
#include "backends/fcitx5/KdeLayoutIndicator.h"
#include "backends/fcitx5/SettingsFileWatcher.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/LogEcho.h"
#include "settings/AppSettings.h"
#include "settings/SoundPlayer.h"

#include <fcitx-utils/dbus/servicewatcher.h>
#include <fcitx-utils/standardpath.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/globalconfig.h>
#include <fcitx/inputcontextmanager.h>

#include <dbus/dbus.h>
#include <dbus_public.h>
#include <dlfcn.h>
#include <glib.h>

#include <exception>
#include <optional>

namespace parlivox::fcitx5 {

namespace {

/// libatspi hears focus reports on GLib's main context, which fcitx5 does not run: what arrived
/// is taken in just before the engine asks, so an idle input method is never woken for it.
void takeAccessibilityEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

constexpr const char* accessibilityBusName = "org.a11y.Bus";

/// Whether the accessibility bus runs now. Asked without starting it: libatspi would start it on
/// demand and wait for it, and the input method must never wait at start.
bool accessibilityBusRuns() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    bool runs = false;
    if (bus != nullptr) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        runs = dbus_bus_name_has_owner(bus, accessibilityBusName, &error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
    return runs;
}

/// fcitx5's own settings that work against a double Shift: said once at start, never changed.
void reportFcitxSettings(fcitx::Instance& instance) {
    const auto& config = instance.globalConfig();
    std::vector<std::string> lines;
    for (const auto& key : config.altTriggerKeys()) {
        if (key.sym() == FcitxKey_Shift_L || key.sym() == FcitxKey_Shift_R) {
            lines.push_back("Setup: fcitx5 toggles its input method with a lone " + key.toString() +
                            " ([Hotkey] AltTriggerKeys): the first tap of a double Shift switches it");
            break;
        }
    }
    if (config.shareInputState() != fcitx::PropertyPropagatePolicy::All) {
        lines.push_back(
            "Setup: fcitx5 keeps a layout per window ([Behavior] ShareInputState is not All): the layout a double "
            "Shift switches to stays in that window");
    }
    for (const auto& line : lines) {
        FCITX_LOGC(parlivoxLog, Info) << line;
        Logger::shared().log(line);
    }
}

/// fcitx5's own connection to the session bus; null when its dbus addon is off.
fcitx::dbus::Bus* sessionBus(fcitx::Instance& instance) {
    auto* dbus = instance.addonManager().addon("dbus");
    return dbus ? dbus->call<fcitx::IDBusModule::bus>() : nullptr;
}

/// The automatic mode's models: beside the addon in a build tree (its share/ next to fcitx5/),
/// else where the program's package installs them.
std::filesystem::path languageModels() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&languageModels), &info) && info.dli_fname) {
        auto beside = std::filesystem::path(info.dli_fname).parent_path().parent_path() / "share/parlivox/language";
        std::error_code error;
        if (std::filesystem::is_directory(beside, error)) return beside;
    }
    return PARLIVOX_LANGUAGE_MODELS;
}

}  // namespace

struct ParlivoxAddon::Parts {
    explicit Parts(fcitx::Instance& instance)
        : runtime(std::make_shared<Fcitx5Runtime>(instance.eventLoop())),
          logStream(fcitx::LogLevel::Debug),
          defaults(
              std::filesystem::path(fcitx::StandardPath::global().userDirectory(fcitx::StandardPath::Type::Config)) /
              "parlivox" / "parlivox.conf") {
        runtime::Runtime::installShared(runtime);
        if (parlivoxLog().checkLogLevel(fcitx::LogLevel::Debug)) {
            Logger::shared().setEnabled(true);
            echo.emplace(Logger::shared(), logStream);
        }
        sounds.emplace(
            std::map<std::string, std::filesystem::path>{{SoundPlayer::switchSoundName, PARLIVOX_SOUND_FILE}},
            *runtime);
        Fcitx5Desktop::Options options;
        options.defaults = &defaults;
        options.sounds = &*sounds;
        options.processOf = [this](const std::string&) {
            if (!accessibility) return 0;
            takeAccessibilityEvents();
            // Started after the programs, it has heard of no focus yet.
            if (!accessibility->focus()) accessibility->findFocusInTheActiveApplication();
            const auto focus = accessibility->focus();
            return focus ? focus->processIdentifier : 0;
        };
        desktop.emplace(instance, std::move(options), *runtime);
        followAccessibilityBus(sessionBus(instance));
        if (auto* bus = sessionBus(instance)) kdeIndicator.emplace(instance, *bus);
        watcher.emplace(instance.eventLoop(), defaults.file(), [this] { settingsChanged(); });
        // Addons load before fcitx5's input method groups: the engine starts with the loop.
        start = instance.eventLoop().addDeferEvent([this, &instance](fcitx::EventSource*) {
            reportFcitxSettings(instance);
            monitor = KeyboardMonitor::create();
            monitor->setAutomaticModeFiles(
                {.models = languageModels(), .neverConvert = defaults.file().parent_path() / "exceptions.txt"});
            monitor->start();
            startService(instance);
            start.reset();
            return true;
        });
    }

    ~Parts() {
        start.reset();
        accessibilityWatch.reset();
        accessibilityWatcher.reset();
        service.reset();
        if (monitor) monitor->stop();
        monitor.reset();
        watcher.reset();
        kdeIndicator.reset();
        desktop.reset();
        sounds.reset();
        echo.reset();
    }

    /// On a desktop login the accessibility bus starts on demand, when the first program asks for
    /// it, often after fcitx5: AT-SPI starts once the bus is there. Without fcitx5's session bus,
    /// only a bus that runs now is found.
    void followAccessibilityBus(fcitx::dbus::Bus* bus) {
        if (!bus) {
            if (accessibilityBusRuns()) startAccessibility();
            return;
        }
        accessibilityWatcher.emplace(*bus);
        accessibilityWatch = accessibilityWatcher->watchService(
            accessibilityBusName, [this](const std::string&, const std::string&, const std::string& owner) {
                if (!owner.empty()) {
                    startAccessibility();
                } else if (!accessibility) {
                    FCITX_LOGC(parlivoxLog, Info) << "Setup: no accessibility bus yet, selections are read only "
                                                     "where a field reports its surrounding text";
                }
            });
    }

    void startAccessibility() {
        if (accessibility) return;
        accessibility.emplace(atspi::AtspiAccessibility::Options{.trusted = [] { return true; }});
        desktop->setAccessibility(&*accessibility);
        FCITX_LOGC(parlivoxLog, Info) << "Setup: the accessibility bus runs, selections are read over it where a "
                                         "field's surrounding text shows none";
    }

    /// Once the engine runs, the program hears of it and becomes its interface only.
    void startService(fcitx::Instance& instance) {
        auto* bus = sessionBus(instance);
        if (!bus) {
            FCITX_LOGC(parlivoxLog, Info)
                << "Setup: fcitx5 has no session bus, the parlivox program cannot see the engine";
            return;
        }
        try {
            service.emplace(*bus, Logger::shared());
        } catch (const std::exception& error) {
            FCITX_LOGC(parlivoxLog, Warn) << "Setup: " << error.what();
        }
    }

    void settingsChanged() {
        defaults.reload();
        auto& settings = AppSettings::shared();
        auto stored = [&](const char* key) {
            const auto value = defaults.object(key);
            const bool* flag = value ? std::get_if<bool>(&*value) : nullptr;
            return !flag || *flag;
        };
        if (const bool play = stored(AppSettings::playSoundKey); settings.playSoundOnSwitch() != play) {
            settings.setPlaySoundOnSwitch(play);
            Logger::shared().log(std::string("Settings: the sound on a switch is ") + (play ? "on" : "off"));
        }
        if (settings.showWelcomeOnLaunch() != stored(AppSettings::showWelcomeOnLaunchKey))
            settings.setShowWelcomeOnLaunch(stored(AppSettings::showWelcomeOnLaunchKey));
        if (const auto value = defaults.object(AppSettings::autoConvertKey);
            settings.autoConvert() != (value && std::get_if<bool>(&*value) && *std::get_if<bool>(&*value))) {
            settings.setAutoConvert(!settings.autoConvert());
            Logger::shared().log(std::string("Settings: automatic conversion is ") +
                                 (settings.autoConvert() ? "on" : "off"));
        }
        if (const auto key = AppSettings::storedConversionKey(&defaults); settings.conversionKey() != key) {
            settings.setConversionKey(key);
            Logger::shared().log("Settings: the conversion key is " + std::string(displayName(key)));
        }
    }

    std::shared_ptr<Fcitx5Runtime> runtime;
    FcitxLogStream logStream;
    std::optional<LogEcho> echo;
    std::optional<atspi::AtspiAccessibility> accessibility;
    IniDefaultsStore defaults;
    std::optional<canberra::CanberraSoundService> sounds;
    std::optional<Fcitx5Desktop> desktop;
    std::optional<KdeLayoutIndicator> kdeIndicator;
    std::optional<SettingsFileWatcher> watcher;
    std::shared_ptr<KeyboardMonitor> monitor;
    std::optional<AddonService> service;
    std::optional<fcitx::dbus::ServiceWatcher> accessibilityWatcher;
    std::unique_ptr<fcitx::dbus::ServiceWatcherEntry> accessibilityWatch;
    std::unique_ptr<fcitx::EventSource> start;
};

ParlivoxAddon::ParlivoxAddon(fcitx::Instance& instance) : parts_(std::make_unique<Parts>(instance)) {}

ParlivoxAddon::~ParlivoxAddon() = default;

class ParlivoxAddonFactory final : public fcitx::AddonFactory {
public:
    fcitx::AddonInstance* create(fcitx::AddonManager* manager) override {
        try {
            return new ParlivoxAddon(*manager->instance());
        } catch (const std::exception& error) {
            FCITX_LOGC(parlivoxLog, Error) << "Parlivox cannot start, fcitx5 goes on without it: " << error.what();
        }
        return new InertAddon();
    }
};

}  // namespace parlivox::fcitx5

FCITX_ADDON_FACTORY(parlivox::fcitx5::ParlivoxAddonFactory);
