// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppSettings.h"

#include "platform/Platform.h"

#include <string>
#include <variant>
#include <vector>

namespace parlivox {

AppSettings& AppSettings::shared() {
    static AppSettings settings;
    return settings;
}

AppSettings::AppSettings()
    : showWelcomeOnLaunch_(storedBool(showWelcomeOnLaunchKey)),
      playSoundOnSwitch_(storedBool(playSoundKey)),
      conversionKey_(storedConversionKey(defaultsStore())),
      autoConvert_(storedBool(autoConvertKey, false)) {}

AppSettings::AppSettings(platform::DefaultsStore& store)
    : store_(&store),
      showWelcomeOnLaunch_(storedBool(showWelcomeOnLaunchKey)),
      playSoundOnSwitch_(storedBool(playSoundKey)),
      conversionKey_(storedConversionKey(defaultsStore())),
      autoConvert_(storedBool(autoConvertKey, false)) {}

void AppSettings::setShowWelcomeOnLaunch(bool show) {
    showWelcomeOnLaunch_ = show;
    write(show, showWelcomeOnLaunchKey);
    announce();
}

void AppSettings::setPlaySoundOnSwitch(bool play) {
    playSoundOnSwitch_ = play;
    write(play, playSoundKey);
    announce();
}

void AppSettings::setAutoConvert(bool convert) {
    autoConvert_ = convert;
    write(convert, autoConvertKey);
    announce();
}

void AppSettings::setConversionKey(ConversionKey key) {
    conversionKey_ = key;
    if (auto* defaults = defaultsStore()) defaults->setString(std::string(rawValue(key)), conversionKeyKey);
    announce();
}

platform::Subscription AppSettings::addObserver(Observer observer) { return observers_.add(std::move(observer)); }

platform::DefaultsStore* AppSettings::defaultsStore() const { return store_ ? store_ : platform::services().defaults; }

bool AppSettings::storedBool(const char* key, bool absent) const {
    auto* defaults = defaultsStore();
    if (!defaults) return absent;
    const auto stored = defaults->object(key);
    // Absent, or left there with another type: the preference's default.
    if (!stored) return absent;
    const auto* value = std::get_if<bool>(&*stored);
    return value ? *value : absent;
}

ConversionKey AppSettings::storedConversionKey(platform::DefaultsStore* store) {
    const auto stored = store ? store->object(conversionKeyKey) : std::nullopt;
    const auto* raw = stored ? std::get_if<std::string>(&*stored) : nullptr;
    // Absent, or a key this version does not know: the double Shift.
    return raw ? conversionKeyFromRawValue(*raw).value_or(ConversionKey::doubleShift) : ConversionKey::doubleShift;
}

void AppSettings::write(bool value, const char* key) {
    if (auto* defaults = defaultsStore()) defaults->setBool(value, key);
}

void AppSettings::announce() { observers_.notify(); }

}  // namespace parlivox
