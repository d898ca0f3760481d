// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"
#include "platform/Subscription.h"
#include "settings/ConversionKey.h"

#include <cstdint>
#include <functional>
#include <map>

namespace parlivox {

/// The user's preferences, kept in the per-user defaults store. Every assignment is written
/// through at once and announced to the observers. Main thread only.
class AppSettings {
public:
    static constexpr const char* playSoundKey = "playSoundOnSwitch";
    static constexpr const char* showWelcomeOnLaunchKey = "showWelcomeOnLaunch";
    static constexpr const char* conversionKeyKey = "conversionKey";
    static constexpr const char* autoConvertKey = "autoConvert";

    /// The process-wide settings, in the installed platform's defaults store, read on first use.
    static AppSettings& shared();

    /// Settings kept in `store`, which must outlive them.
    explicit AppSettings(platform::DefaultsStore& store);

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    bool showWelcomeOnLaunch() const { return showWelcomeOnLaunch_; }
    void setShowWelcomeOnLaunch(bool show);

    bool playSoundOnSwitch() const { return playSoundOnSwitch_; }
    void setPlaySoundOnSwitch(bool play);

    /// The double Shift unless the store names another key.
    ConversionKey conversionKey() const { return conversionKey_; }
    /// The key `store` names (none: the double Shift).
    static ConversionKey storedConversionKey(platform::DefaultsStore* store);
    void setConversionKey(ConversionKey key);

    /// Whether a word typed in the wrong layout is converted as it is finished: off unless the
    /// store holds true.
    bool autoConvert() const { return autoConvert_; }
    void setAutoConvert(bool convert);

    /// `observer` runs after every assignment to a preference; it re-reads what it needs.
    using Observer = std::function<void()>;
    platform::Subscription addObserver(Observer observer);

private:
    /// Reaches the store through the installed platform services on every access.
    AppSettings();

    platform::DefaultsStore* defaultsStore() const;
    bool storedBool(const char* key, bool absent = true) const;
    void write(bool value, const char* key);
    void announce();

    platform::DefaultsStore* store_ = nullptr;  // none: the installed platform's store
    bool showWelcomeOnLaunch_ = true;
    bool playSoundOnSwitch_ = true;
    ConversionKey conversionKey_ = ConversionKey::doubleShift;
    bool autoConvert_ = false;
    platform::ObserverList<> observers_;
};

}  // namespace parlivox
