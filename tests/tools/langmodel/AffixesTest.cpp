#include "tools/langmodel/Affixes.h"

#include "language/Letters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace parlivox::langmodel {
namespace {

using language::toUtf8;

const std::filesystem::path fixtures = std::filesystem::path(PARLIVOX_SOURCE_DIR) / "tests/fixtures/language";

std::set<std::string> expandedFixture() {
    std::set<std::string> out;
    for (const auto& f : expandDictionary(fixtures / "tiny.aff", fixtures / "tiny.dic")) out.insert(toUtf8(f));
    return out;
}

TEST(AffixesTest, AppliesSuffixesPrefixesAndTheirCrossProductWhereTheConditionsHold) {
    EXPECT_THAT(expandedFixture(),
                testing::UnorderedElementsAre("cat", "cats", "fly", "flies", "bake", "baked", "unbake", "unbaked",
                                              "kind", "kindness", "unkind", "a/b", "Zorro"));
}

TEST(AffixesTest, ALongFlagFormatIsRefusedRatherThanMisread) {
    const auto dir = std::filesystem::temp_directory_path() / "parlivox-affixes-long";
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "x.aff") << "FLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\n"; }
    { std::ofstream(dir / "x.dic") << "1\ncat/Aa\n"; }
    EXPECT_THROW(expandDictionary(dir / "x.aff", dir / "x.dic"), std::runtime_error);
    std::filesystem::remove_all(dir);
}

// Our expansion of Debian's dictionaries against hunspell itself: every form we make, hunspell
// accepts (a sample of each dictionary, spread over all of it).
TEST(AffixesTest, HunspellAcceptsTheFormsMadeFromDebiansDictionaries) {
    for (const char* name : {"en_US", "ru_RU", "uk_UA", "be_BY"}) {
        const std::filesystem::path base = std::string("/usr/share/hunspell/") + name;
        if (!std::filesystem::exists(base.string() + ".dic")) continue;
        SCOPED_TRACE(name);
        const auto forms = expandDictionary(base.string() + ".aff", base.string() + ".dic");
        ASSERT_GT(forms.size(), 100000u);
        Hunspell hunspell((base.string() + ".aff").c_str(), (base.string() + ".dic").c_str());
        std::vector<std::string> refused;
        for (std::size_t i = 0; i < forms.size(); i += forms.size() / 3000) {
            const auto word = toUtf8(forms[i]);
            if (!hunspell.spell(word)) refused.push_back(word);
        }
        EXPECT_THAT(refused, testing::IsEmpty());
    }
}

}  // namespace
}  // namespace parlivox::langmodel
