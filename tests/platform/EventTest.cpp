#include "platform/Event.h"

#include <gtest/gtest.h>

namespace parlivox::platform {
namespace {

TEST(EventTest, KeyCodeAndUserDataAreFieldsLikeAnyOther) {
    Event event(keyDown, 12, EventFlags::shift);
    EXPECT_EQ(event.integerValueField(keyboardEventKeycode), 12);
    EXPECT_EQ(event.integerValueField(eventSourceUserData), 0);
    EXPECT_EQ(event.integerValueField(87), 0);

    event.setIntegerValueField(eventSourceUserData, -5);
    event.setIntegerValueField(87, 3);
    event.setIntegerValueField(88, 4);
    event.setIntegerValueField(87, 9);
    event.setIntegerValueField(keyboardEventKeycode, 13);

    EXPECT_EQ(event.integerValueField(eventSourceUserData), -5);
    EXPECT_EQ(event.integerValueField(87), 9);
    EXPECT_EQ(event.integerValueField(88), 4);
    EXPECT_EQ(event.integerValueField(keyboardEventKeycode), 13);
    EXPECT_NE(event, Event(keyDown, 13, EventFlags::shift));
}

}  // namespace
}  // namespace parlivox::platform
