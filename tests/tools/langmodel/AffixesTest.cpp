// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langmodel/Affixes.h"

#include "language/Letters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace parlivox::langmodel {
namespace {

using language::toUtf8;

// Checks how expandDictionary turns an affix file and a word list into written-out forms. A tiny
// fixture pins the exact set of forms, a small affix file written on the spot must be refused, and
// the installed system dictionaries are expanded and their forms put to Hunspell as the judge. The
// last two write their inputs under ownFolder and remove it at the end.
const std::filesystem::path fixtures = std::filesystem::path(PARLIVOX_SOURCE_DIR) / "tests/fixtures/language";

/// A folder of this process's own: test runs beside it on the machine use the same names.
std::filesystem::path ownFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

std::set<std::string> expandedFixture() {
    std::set<std::string> out;
    for (const auto& f : expandDictionary(fixtures / "tiny.aff", fixtures / "tiny.dic")) out.insert(toUtf8(f));
    return out;
}

// "unbaked" needs the prefix and the suffix at once. The match is exact, so a form too many fails
// as well: "unkindness" must not appear although "kindness" and "unkind" do.
TEST(AffixesTest, AppliesSuffixesPrefixesAndTheirCrossProductWhereTheConditionsHold) {
    EXPECT_THAT(expandedFixture(),
                testing::UnorderedElementsAre("cat", "cats", "fly", "flies", "bake", "baked", "unbake", "unbaked",
                                              "kind", "kindness", "unkind", "a/b", "Zorro"));
}

TEST(AffixesTest, ALongFlagFormatIsRefusedRatherThanMisread) {
    const auto dir = ownFolder("parlivox-affixes-long");
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "x.aff") << "FLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\n"; }
    { std::ofstream(dir / "x.dic") << "1\ncat/Aa\n"; }
    EXPECT_THROW(expandDictionary(dir / "x.aff", dir / "x.dic"), std::runtime_error);
    std::filesystem::remove_all(dir);
}

// Our expansion of Debian's dictionaries against hunspell itself: every form we make, hunspell
// accepts. A sample of each dictionary's entries, spread over all of it, with its whole affix file.
TEST(AffixesTest, HunspellAcceptsTheFormsMadeFromDebiansDictionaries) {
    const auto dir = ownFolder("parlivox-affixes-debian");
    std::filesystem::create_directories(dir);
    for (const char* name : {"en_US", "ru_RU", "uk_UA", "be_BY"}) {
        const std::filesystem::path base = std::string("/usr/share/hunspell/") + name;
        // A dictionary that isn't installed is skipped, so the test passes without it.
        if (!std::filesystem::exists(base.string() + ".dic")) continue;
        SCOPED_TRACE(name);
        std::ifstream in(base.string() + ".dic");
        std::vector<std::string> entries;
        std::string line;
        std::getline(in, line);  // the entry count
        for (std::size_t i = 0; std::getline(in, line); ++i) {
            if (i % 40 == 0) entries.push_back(line);
        }
        ASSERT_GT(entries.size(), 1000u);
        const auto sample = dir / (std::string(name) + ".dic");
        {
            // The inner scope closes the file, so the whole sample is written out before it is
            // expanded.
            std::ofstream out(sample);
            out << entries.size() << '\n';
            for (const auto& e : entries) out << e << '\n';
        }
        const auto forms = expandDictionary(base.string() + ".aff", sample);
        // More forms than entries shows that affixes were applied and not just the stems copied.
        ASSERT_GT(forms.size(), entries.size());
        Hunspell hunspell((base.string() + ".aff").c_str(), (base.string() + ".dic").c_str());
        std::vector<std::string> refused;
        // About 3000 forms spread over the list are looked up: 10000 forms give a step of 3. Under
        // 3000 the division gives 0, which would never advance, hence the least step of 1.
        for (std::size_t i = 0; i < forms.size(); i += std::max<std::size_t>(1, forms.size() / 3000)) {
            const auto word = toUtf8(forms[i]);
            if (!hunspell.spell(word)) refused.push_back(word);
        }
        EXPECT_THAT(refused, testing::IsEmpty());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace parlivox::langmodel
