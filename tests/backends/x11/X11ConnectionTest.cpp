// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Connection.h"

#include "support/desktop/OnPrivateDesktop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::x11 {
namespace {

using X11ConnectionTest = test::OnPrivateDesktop;

TEST_F(X11ConnectionTest, ReadsEachPropertyOnlyInItsOwnFormat) {
    auto connection = X11Connection::open(desktop({.windowManager = false}).display());
    xcb_connection_t* c = connection->get();
    const xcb_window_t root = connection->root();
    const xcb_atom_t text = connection->atom("_PARLIVOX_TEST_TEXT");
    const xcb_atom_t numbers = connection->atom("_PARLIVOX_TEST_NUMBERS");
    const xcb_atom_t absent = connection->atom("_PARLIVOX_TEST_ABSENT");
    const std::string bytes("evdev\0us,ru", 11);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, text, XCB_ATOM_STRING, 8, bytes.size(), bytes.data());
    const std::vector<std::uint32_t> values{7, 0xFFFFFFFF, 42};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, numbers, XCB_ATOM_CARDINAL, 32, values.size(), values.data());
    const xcb_window_t missing = xcb_generate_id(c);

    EXPECT_EQ(connection->textProperty(root, text), bytes);
    EXPECT_EQ(connection->textProperty(root, text, 8), bytes.substr(0, 8));
    EXPECT_EQ(connection->textProperty(root, numbers), std::nullopt);
    EXPECT_EQ(connection->textProperty(root, absent), std::nullopt);
    EXPECT_EQ(connection->textProperty(missing, text), std::nullopt);

    EXPECT_EQ(connection->numberProperty(root, numbers), values);
    EXPECT_EQ(connection->numberProperty(root, numbers, 2), (std::vector<std::uint32_t>{7, 0xFFFFFFFF}));
    EXPECT_EQ(connection->numberProperty(root, text), std::vector<std::uint32_t>{});
    EXPECT_EQ(connection->numberProperty(root, absent), std::vector<std::uint32_t>{});
    EXPECT_EQ(connection->numberProperty(missing, numbers), std::vector<std::uint32_t>{});

    EXPECT_EQ(connection->cardinalProperty(root, numbers), 7u);
    EXPECT_EQ(connection->cardinalProperty(root, text), std::nullopt);
}

}  // namespace
}  // namespace parlivox::x11
