#pragma once

#include "layout/LayoutTypes.h"
#include "platform/InputSources.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
    std::optional<text::Character> characterFromKeyCode(std::uint16_t keyCode, std::uint32_t modifiers);

    // Text conversion.
    struct Conversion {
        std::string text;
        ConversionDirection direction;
    };
    Conversion convert(std::string_view text);
    Conversion convert(const std::vector<BufferedCharacter>& characters);
    static std::vector<CurrentLayout> resolveLayouts(const std::vector<BufferedCharacter>& characters,
                                                     CurrentLayout fallback);
    static std::string convert(const std::vector<BufferedCharacter>& characters,
                               const std::vector<CurrentLayout>& typedIn, const ConversionMaps& maps);

    // Switching.
    void switchKeyboardLayout(ConversionDirection direction);

    // (Further members are the implementer's.)

private:
    CurrentLayout cachedLayout_ = CurrentLayout::unknown;
    platform::LayoutDataRef cachedLayoutData_;
    std::unordered_map<CurrentLayout, std::string> lastSourceID_;
};

}  // namespace parlivox
