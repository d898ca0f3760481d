// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbRegistry.h"

#include <gtest/gtest.h>

namespace parlivox::xkb {
namespace {

TEST(XkbRegistry, DescribesInstalledLayoutsWithTwoLetterLanguages) {
    struct Case {
        const char* name;
        const char* description;
        const char* firstLanguage;
    };
    const Case cases[] = {
        {"us", "English (US)", "en"},
        {"ru", "Russian", "ru"},
        {"de", "German", "de"},
        {"ua", "Ukrainian", "uk"},
        {"us(dvorak)", "English (Dvorak)", "en"},
        {"ru(phonetic)", "Russian (phonetic)", "ru"},
    };
    for (const auto& c : cases) {
        const auto layout = XkbRegistry::shared().layout(c.name);
        ASSERT_TRUE(layout.has_value()) << c.name;
        EXPECT_EQ(layout->description, c.description);
        ASSERT_FALSE(layout->languages.empty()) << c.name;
        EXPECT_EQ(layout->languages.front(), c.firstLanguage) << c.name;
    }
    EXPECT_EQ(XkbRegistry::shared().layout("ru")->languages, std::vector<std::string>{"ru"});
    EXPECT_EQ(XkbRegistry::shared().layout("ua")->languages, std::vector<std::string>{"uk"});
}

TEST(XkbRegistry, DoesNotKnowUninstalledLayouts) {
    EXPECT_FALSE(XkbRegistry::shared().layout("xx").has_value());
    EXPECT_FALSE(XkbRegistry::shared().layout("xx(basic)").has_value());
}

TEST(XkbRegistry, AVariantItDoesNotListIsForTheLanguagesOfItsLayout) {
    // Both compile from xkeyboard-config's symbols, but the registry lists neither.
    const std::pair<const char*, const char*> cases[] = {{"us(basic)", "us"}, {"ru(winkeys)", "ru"}};
    for (const auto& [variant, base] : cases) {
        const auto described = XkbRegistry::shared().layout(variant);
        ASSERT_TRUE(described.has_value()) << variant;
        EXPECT_EQ(described->languages, XkbRegistry::shared().layout(base)->languages) << variant;
        EXPECT_EQ(described->description, XkbRegistry::shared().layout(base)->description) << variant;
    }
}

TEST(XkbRegistry, ShortensLanguageCodesThroughIcu) {
    const std::pair<const char*, const char*> cases[] = {
        {"eng", "en"}, {"rus", "ru"}, {"ukr", "uk"}, {"deu", "de"},
        {"ger", "de"}, {"fra", "fr"}, {"en", "en"},  {"haw", "haw"},  // no two-letter form
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(XkbRegistry::shortLanguageCode(code), expected) << code;
}

}  // namespace
}  // namespace parlivox::xkb
