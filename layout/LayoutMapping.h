// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "layout/LayoutTypes.h"
#include "platform/Subscription.h"
#include "platform/InputSources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parlivox::platform {
class NotificationCenter;
}

namespace parlivox {

/// The engine's one view of the keyboard input sources: the layout class of the current
/// source, key translation, the conversion maps, text conversion and switching.
/// Main thread only.
class LayoutMapping {
public:
    LayoutMapping();
    ~LayoutMapping();
    LayoutMapping(const LayoutMapping&) = delete;
    LayoutMapping& operator=(const LayoutMapping&) = delete;

    std::function<void(CurrentLayout)> onLayoutChange;

    CurrentLayout cachedLayout() const { return cachedLayout_; }
    const platform::LayoutDataRef& cachedLayoutData() const { return cachedLayoutData_; }
    const std::unordered_map<CurrentLayout, std::string>& lastSourceID() const { return lastSourceID_; }

    // Layout state.
    void startLayoutChangeNotifications();
    /// Stops listening to input-source changes.
    void stopLayoutChangeNotifications();
    void refreshLayoutState();
    CurrentLayout layoutKind(const platform::InputSourceRef& source) const;

    // Key translation.
    /// The character the key gives on its own, outside any dead-key sequence; the first one when
    /// it gives several.
    std::optional<text::Character> characterFromKeyCode(std::uint16_t keyCode, std::uint32_t modifiers);
    /// What one key press types in the current layout, as a text field shows it: one character
    /// as a rule; none while a dead key waits for the next key; after a dead key, the composed
    /// character, or the accent and then the key's character when the two do not compose.
    /// Valid until the next call.
    const std::vector<text::Character>& charactersFromKeyCode(std::uint16_t keyCode, std::uint32_t modifiers);
    bool isDeadKeyWaiting() const { return deadKeyState_ != 0; }
    /// Forgets a dead key waiting for the next key, as a text field does when the context
    /// changes; true when one was waiting.
    bool cancelDeadKey();

    // Text conversion.
    struct Conversion {
        std::string text;
        ConversionDirection direction;
    };
    Conversion convert(std::string_view text);
    Conversion convert(const std::vector<BufferedCharacter>& characters);
    /// What the keys that typed `characters` type in the layout of `direction`: a character typed
    /// in that layout stays, one typed in the other becomes its counterpart. Logs nothing.
    std::string retype(const std::vector<BufferedCharacter>& characters, ConversionDirection direction);
    static std::vector<CurrentLayout> resolveLayouts(const std::vector<BufferedCharacter>& characters,
                                                     CurrentLayout fallback);
    static std::string convert(const std::vector<BufferedCharacter>& characters,
                               const std::vector<CurrentLayout>& typedIn, const ConversionMaps& maps);

    // Switching.
    void switchKeyboardLayout(ConversionDirection direction);

    /// Both character maps from the key data of an English and a Russian source; none when
    /// either source has no key data.
    static std::optional<ConversionMaps> makeConversionMaps(const platform::InputSourceRef& english,
                                                            const platform::InputSourceRef& russian,
                                                            std::uint32_t keyboardType);

private:
    /// What each key of the key list types in one layout, without and with Shift. The ISO
    /// keyboard's extra key stands apart: it is paired only after every other key.
    struct KeyTable {
        std::vector<std::optional<text::Character>> unshifted;
        std::vector<std::optional<text::Character>> shifted;
        std::vector<std::optional<text::Character>> extraUnshifted;
        std::vector<std::optional<text::Character>> extraShifted;
    };
    struct CachedMaps {
        std::string key;
        ConversionMaps maps;
    };

    // Layout state.
    void inputSourceChanged();
    void adoptCurrentSource();
    void adopt(const platform::InputSourceRef& source);
    template <typename T>
    static std::optional<T> property(const platform::InputSourceRef& source, platform::InputSourceProperty key);
    static std::vector<platform::InputSourceRef> enabledKeyboardLayouts();
    platform::InputSourceRef selectableSource(CurrentLayout layout) const;
    platform::InputSourceRef mappingSource(CurrentLayout layout) const;

    // Key tables and conversion maps.
    static std::optional<text::Character> translateKey(const platform::LayoutData& layoutData, std::uint16_t keyCode,
                                                       std::uint32_t modifiers, std::uint32_t keyboardType);
    static std::optional<KeyTable> keyTable(const platform::InputSourceRef& source, std::uint32_t keyboardType);
    static CharacterMap map(const KeyTable& from, const KeyTable& to);
    /// The maps of the sources in use, or null; valid until the next call.
    const ConversionMaps* currentMaps();

    CurrentLayout cachedLayout_ = CurrentLayout::unknown;
    platform::LayoutDataRef cachedLayoutData_;
    std::unordered_map<CurrentLayout, std::string> lastSourceID_;
    std::optional<CachedMaps> cachedMaps_;
    // Carried from one key press to the next, so a dead key composes with the key after it.
    std::uint32_t deadKeyState_ = 0;
    // Reused by every key press, which then allocates nothing.
    std::vector<text::Character> typed_;

    platform::Subscription layoutChanges_;
};

}  // namespace parlivox
