// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/atspi/AtspiAccessibility.h"

#include <cstdint>
#include <memory>

namespace parlivox::atspi {

/// The element of an application: it answers which of its objects has the focus.
platform::AccessibilityElementRef makeApplicationElement(std::shared_ptr<AtspiAccessibility::Session> session,
                                                         std::int32_t processIdentifier);
/// The element of the whole desktop: the focused object of whichever application has it.
platform::AccessibilityElementRef makeSystemWideElement(std::shared_ptr<AtspiAccessibility::Session> session);

}  // namespace parlivox::atspi
