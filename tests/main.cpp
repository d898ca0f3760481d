// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Everything in the test binary runs in virtual time; install it before anything asks.
    parlivox::test::virtualRuntime();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
