// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Shape.h"

#include "language/Letters.h"

#include <gtest/gtest.h>

namespace parlivox::language {
namespace {

TEST(ShapeTest, NamesWhatIsNotProse) {
    const struct {
        const char* text;
        Shape shape;
    } cases[] = {
        {"hello", Shape::prose},
        {"Hello,", Shape::prose},
        {"(hello)", Shape::prose},
        {"ghbdtn?", Shape::prose},
        {"ghbdtn^", Shape::prose},
        {"ghbdtn/", Shape::prose},
        {"@ghbdtn@", Shape::prose},
        {"k.,k.", Shape::prose},
        {"<jkmit", Shape::prose},
        {"привет", Shape::prose},
        {"well-known", Shape::prose},
        {"don't", Shape::prose},
        {"sun2", Shape::number},
        {"2.4.21)", Shape::number},
        {"fork(2)", Shape::number},
        {"https://debian.org", Shape::url},
        {"(https://", Shape::url},
        {"www.debian.org", Shape::url},
        {"user@example.com", Shape::email},
        {"<user@example.org>", Shape::email},
        {"/etc/fstab", Shape::path},
        {"~/bin", Shape::path},
        {"./configure", Shape::path},
        {"usr/share", Shape::path},
        {"GNU/Linux", Shape::path},
        {"--force", Shape::option},
        {"-E", Shape::option},
        {"--", Shape::prose},
        {"snake_case", Shape::identifier},
        {"camelCase", Shape::identifier},
        {"GnuPG", Shape::identifier},
        {"f()", Shape::identifier},
        {"printf(x)", Shape::identifier},
        {"$HOME", Shape::identifier},
        {"a=b", Shape::identifier},
    };
    for (const auto& c : cases) EXPECT_EQ(shapeOf(toUtf32(c.text)), c.shape) << c.text;
}

}  // namespace
}  // namespace parlivox::language
