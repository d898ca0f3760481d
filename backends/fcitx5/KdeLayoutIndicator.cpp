// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/KdeLayoutIndicator.h"

#include "backends/fcitx5/Fcitx5InputSources.h"
#include "backends/fcitx5/FcitxLogStream.h"
#include "backends/xkb/XkbRegistry.h"

#include <fcitx-utils/dbus/message.h>
#include <fcitx/inputcontext.h>

#include <libintl.h>

#include <algorithm>
#include <cstdint>

namespace parlivox::fcitx5 {

namespace {

constexpr const char* service = "org.kde.keyboard";
constexpr const char* path = "/Layouts";
constexpr const char* interface = "org.kde.KeyboardLayouts";
// KWin answers at once; a desktop that hangs is given up on quickly instead of piling calls up.
constexpr std::uint64_t callTimeout = 1'000'000;  // µs

using LayoutNames = fcitx::dbus::DBusStruct<std::string, std::string, std::string>;

}  // namespace

KdeLayoutIndicator::KdeLayoutIndicator(fcitx::Instance& instance, fcitx::dbus::Bus& bus) : bus_(bus), watcher_(bus) {
    ownerWatch_ = watcher_.watchService(
        service, [this](const std::string&, const std::string&, const std::string& owner) { owner_ = owner; });
    switchWatch_ = instance.watchEvent(fcitx::EventType::InputContextSwitchInputMethod,
                                       fcitx::EventWatcherPhase::Default, [this, &instance](fcitx::Event& event) {
                                           auto* ic = static_cast<fcitx::InputContextEvent&>(event).inputContext();
                                           if (ic->hasFocus()) switched(instance.inputMethod(ic));
                                       });
}

KdeLayoutIndicator::~KdeLayoutIndicator() = default;

std::optional<unsigned> KdeLayoutIndicator::indexOf(const std::vector<Layout>& layouts,
                                                    const std::string& inputMethod) {
    const std::string xkbName = Fcitx5InputSources::layoutOfInputMethod(inputMethod);
    if (xkbName.empty()) return std::nullopt;
    const std::string layout = xkbName.substr(0, xkbName.find('('));
    // KWin describes its layouts in the user's language, from xkeyboard-config's translations.
    std::vector<std::string> descriptions;
    if (const auto described = xkb::XkbRegistry::shared().layout(xkbName)) {
        descriptions.push_back(described->description);
        descriptions.push_back(dgettext("xkeyboard-config", described->description.c_str()));
    }
    std::optional<unsigned> first;
    for (unsigned i = 0; i < layouts.size(); ++i) {
        if (layouts[i].shortName != layout) continue;
        if (std::find(descriptions.begin(), descriptions.end(), layouts[i].longName) != descriptions.end()) return i;
        if (!first) first = i;
    }
    return first;
}

void KdeLayoutIndicator::switched(const std::string& inputMethod) {
    setCall_.reset();
    listCall_.reset();
    if (owner_.empty() || Fcitx5InputSources::layoutOfInputMethod(inputMethod).empty()) return;
    // The list is asked each time: the user may have changed KDE's layouts since.
    auto call = bus_.createMethodCall(service, path, interface, "getLayoutsList");
    listCall_ = call.callAsync(callTimeout, [this, inputMethod](fcitx::dbus::Message& reply) {
        if (reply.type() == fcitx::dbus::MessageType::Reply) {
            std::vector<LayoutNames> names;
            reply >> names;
            std::vector<Layout> layouts;
            for (const auto& entry : names) layouts.push_back({std::get<0>(entry), std::get<2>(entry)});
            if (reply) select(layouts, inputMethod);
        } else {
            FCITX_LOGC(parlivoxLog, Debug)
                << "KDE's layouts unknown: " << reply.errorName() << " " << reply.errorMessage();
        }
        return true;
    });
}

void KdeLayoutIndicator::select(const std::vector<Layout>& layouts, const std::string& inputMethod) {
    const auto index = indexOf(layouts, inputMethod);
    if (!index) {
        FCITX_LOGC(parlivoxLog, Debug) << "KDE has no layout for " << inputMethod;
        return;
    }
    auto call = bus_.createMethodCall(service, path, interface, "setLayout");
    call << static_cast<std::uint32_t>(*index);
    setCall_ = call.callAsync(callTimeout, [this](fcitx::dbus::Message& reply) {
        if (reply.type() != fcitx::dbus::MessageType::Reply)
            FCITX_LOGC(parlivoxLog, Debug)
                << "KDE's layout not set: " << reply.errorName() << " " << reply.errorMessage();
        return true;
    });
}

}  // namespace parlivox::fcitx5
