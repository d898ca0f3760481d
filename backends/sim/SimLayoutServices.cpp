// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimLayoutServices.h"

namespace parlivox::sim {

namespace {

platform::Services servicesOf(SimLayoutServices& layout) {
    platform::Services services;
    services.inputSources = &layout.sources;
    services.keyTranslation = &layout.translation;
    services.keyboardType = &layout.keyboard;
    services.distributedNotifications = &layout.notifications;
    return services;
}

}  // namespace

SimLayoutServices::SimLayoutServices(std::uint8_t keyboardType, std::shared_ptr<const xkb::XkbComposeTable> compose)
    : translation(std::move(compose)), keyboard(keyboardType), installed_(servicesOf(*this)) {}

}  // namespace parlivox::sim
