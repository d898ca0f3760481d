// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Event.h"

#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

namespace parlivox::platform {
namespace {

TEST(EventTest, KeyCodeAndUserDataAreFieldsLikeAnyOther) {
    Event event(keyDown, KeyCodes::q, EventFlags::shift);
    EXPECT_EQ(event.integerValueField(keyboardEventKeycode), KeyCodes::q);
    EXPECT_EQ(event.integerValueField(eventSourceUserData), 0);
    EXPECT_EQ(event.integerValueField(87), 0);

    event.setIntegerValueField(eventSourceUserData, -5);
    event.setIntegerValueField(87, 3);
    event.setIntegerValueField(88, 4);
    event.setIntegerValueField(87, 9);
    event.setIntegerValueField(keyboardEventKeycode, KeyCodes::w);

    EXPECT_EQ(event.integerValueField(eventSourceUserData), -5);
    EXPECT_EQ(event.integerValueField(87), 9);
    EXPECT_EQ(event.integerValueField(88), 4);
    EXPECT_EQ(event.integerValueField(keyboardEventKeycode), KeyCodes::w);
    EXPECT_NE(event, Event(keyDown, KeyCodes::w, EventFlags::shift));
}

}  // namespace
}  // namespace parlivox::platform
