#include "support/desktop/ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// The program on a nested X server whose keyboard is a real input device: the keys a person
/// types there are held back by the program's grab, which XTest keys never are.
class RealKeyboard : public ::testing::TestWithParam<int>, protected test::ProgramOnDesktop {
protected:
    RealKeyboard() : ProgramOnDesktop({.realKeyboard = true}), keyboard(session.keyboardDisplay()) {}

    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    xsession::XUser keyboard;
};

TEST_P(RealKeyboard, KeysTypedOnDuringAConversionFollowTheConvertedWord) {
    const auto offset = std::chrono::milliseconds(GetParam());
    keyboard.type("yteljdktndjhbntkmysq", 5ms);
    ASSERT_TRUE(waitForLog("-> \"yteljdktndjhbntkmysq\"")) << output();
    keyboard.doubleShift();
    // Typing on as a person does: the keys were meant for the layout the double Shift chose.
    std::this_thread::sleep_for(offset);
    keyboard.type(" rfr ltkf", 8ms);
    EXPECT_TRUE(window.waitForText("неудовлетворительный как дела"))
        << "typed " << offset.count() << " ms after the second Shift: " << window.text().value_or("") << "\n"
        << output();
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheSecondShift, RealKeyboard, ::testing::Values(0, 10, 30, 60, 100, 200));

}  // namespace
}  // namespace parlivox
