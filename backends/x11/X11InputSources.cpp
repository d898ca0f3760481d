// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11InputSources.h"

#include "backends/x11/X11Connection.h"
#include "backends/x11/Xcb.h"
#include "backends/xkb/XkbLayout.h"

namespace parlivox::x11 {

using platform::InputSourceProperty;

class X11InputSources::Source final : public platform::InputSource {
public:
    /// A group of the server's keymap.
    Source(std::shared_ptr<const X11Keymap> keymap, std::uint32_t group)
        : keymap(std::move(keymap)), group(group), description(&this->keymap->groups()[group]) {}
    /// A built-in layout of xkeyboard-config, for the maps alone.
    Source(std::string identifier, std::string xkbName, std::string language, std::string name)
        : fallback(X11Keymap::Group{std::move(identifier), std::move(name), {std::move(language)}, nullptr}),
          xkbName(std::move(xkbName)),
          description(&*fallback) {}

    bool isGroup() const { return keymap != nullptr; }

    platform::LayoutDataRef layoutData() const {
        if (isGroup()) return description->layoutData;
        // Compiled on first use (and cached by name): only a desktop missing a class needs it.
        try {
            return xkb::XkbLayoutData::fromLayoutName(xkbName);
        } catch (const xkb::LayoutError&) {
            return nullptr;
        }
    }

    const std::shared_ptr<const X11Keymap> keymap;
    const std::uint32_t group = 0;
    const std::optional<X11Keymap::Group> fallback;
    const std::string xkbName;
    const X11Keymap::Group* const description;
};

X11InputSources::X11InputSources(X11Connection& control, platform::MainQueueNotificationCenter& notifications)
    : control_(control), notifications_(notifications) {
    installed_.push_back(std::make_shared<const Source>(platform::builtInEnglishLayoutID, "us", "en", "U.S."));
    installed_.push_back(std::make_shared<const Source>(platform::builtInRussianLayoutID, "ru", "ru", "Russian"));
}

X11InputSources::~X11InputSources() = default;

void X11InputSources::setKeymap(std::shared_ptr<const X11Keymap> keymap, std::uint32_t group) {
    const bool replacing = keymap_ != nullptr;
    keymap_ = std::move(keymap);
    enabled_.clear();
    for (std::uint32_t index = 0; index < keymap_->groups().size(); ++index)
        enabled_.push_back(std::make_shared<const Source>(keymap_, index));
    group_ = group;
    if (replacing) notifications_.postNow(platform::selectedInputSourcesChangedNotification);
}

void X11InputSources::groupChanged(std::uint32_t group) {
    if (group == group_) return;
    group_ = group;
    notifications_.postNow(platform::selectedInputSourcesChangedNotification);
}

std::shared_ptr<const X11InputSources::Source> X11InputSources::ours(const platform::InputSourceRef& source) const {
    for (const auto* list : {&enabled_, &installed_})
        for (const auto& candidate : *list)
            if (candidate == source) return candidate;
    return nullptr;
}

platform::InputSourceRef X11InputSources::currentKeyboardInputSource() {
    return group_ < enabled_.size() ? enabled_[group_] : nullptr;
}

std::optional<platform::PropertyValue> X11InputSources::property(const platform::InputSourceRef& handle,
                                                                 InputSourceProperty key) {
    const auto source = ours(handle);
    if (!source) return std::nullopt;
    switch (key) {
        case InputSourceProperty::type:
            return std::string(platform::keyboardLayoutType);
        case InputSourceProperty::languages:
            return source->description->languages;
        case InputSourceProperty::identifier:
            return source->description->identifier;
        case InputSourceProperty::isSelectCapable:
            return true;
        case InputSourceProperty::layoutData:
            if (auto data = source->layoutData()) return platform::PropertyValue(std::move(data));
            return std::nullopt;
        case InputSourceProperty::localizedName:
            return source->description->description;
    }
    return std::nullopt;
}

std::optional<std::vector<platform::InputSourceRef>> X11InputSources::createInputSourceList(
    const platform::InputSourceFilter& filter, bool includeAllInstalled) {
    std::vector<platform::InputSourceRef> list;
    auto add = [&](const std::vector<std::shared_ptr<const Source>>& sources) {
        for (const auto& source : sources) {
            if (platform::matchesFilter(filter, [&](InputSourceProperty key) { return property(source, key); }))
                list.push_back(source);
        }
    };
    add(enabled_);
    if (includeAllInstalled) add(installed_);
    return list;
}

std::int32_t X11InputSources::select(const platform::InputSourceRef& handle) {
    const auto source = ours(handle);
    // Only a group of the keymap in use can be locked.
    if (!source || !source->isGroup() || source->keymap != keymap_) return invalidSource;
    auto* connection = control_.get();
    xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<std::uint8_t>(source->group), 0,
                             0, 0);
    // The state read after the lock tells whether the server took it, and the typing that follows
    // the switch, on another connection, finds the new group in place.
    auto state =
        own(xcb_xkb_get_state_reply(connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state || state->lockedGroup != source->group) return lockRefused;
    group_ = source->group;
    return 0;
}

std::uint8_t X11KeyboardType::keyboardType() {
    const auto& keymap = sources_.keymap();
    return keymap && keymap->isISO() ? platform::KeyboardTypes::iso : platform::KeyboardTypes::ansi;
}

}  // namespace parlivox::x11
