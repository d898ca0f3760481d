// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Judge.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlivox::language {
namespace {

/// The judgement on the models the build made from Debian's data, with us and ru.
class JudgeTest : public testing::Test {
protected:
    /// `latin`: typed with the English layout on.
    static TypedWord typed(const std::string& shown, const std::string& other, bool latin) {
        TypedWord w;
        w.shown = {shown, latin ? Language::english : Language::russian};
        w.other = {other, latin ? Language::russian : Language::english};
        return w;
    }
    /// A word the mode converted from `typedAs`, typed with the English layout on when `latin`.
    static TypedWord converted(const std::string& shown, const std::string& typedAs, bool latin) {
        auto w = typed(typedAs, shown, latin);
        std::swap(w.shown, w.other);
        w.converted = true;
        return w;
    }
    ModelSet models{PARLIVOX_LANGUAGE_DIR};
    Judge judge{models};
};

TEST_F(JudgeTest, ConvertsAWordClearlyMeantInTheOtherLayout) {
    const struct {
        const char* shown;
        const char* other;
        bool latin;
    } cases[] = {
        {"ghbdtn", "привет", true},       {"Ghbdtn,", "Привет,", true},
        {"ntrcnjdsq", "текстовый", true}, {"gjkmpjdfntkm", "пользователь", true},
        {"k.,jq", "любой", true},         {"[jhjij", "хорошо", true},
        {"руддщ", "hello", false},        {"цщкдв", "world", false},
        {"ьщтшещк", "monitor", false},    {"Еру", "The", false},
        {"ершы", "this", false},          {"сщташпгкфешщт", "configuration", false},
    };
    for (const auto& c : cases) {
        const auto v = judge.judge(typed(c.shown, c.other, c.latin), {});
        EXPECT_TRUE(v.convert) << c.shown << " (" << v.reason << ", " << v.margin << ")";
    }
}

TEST_F(JudgeTest, LeavesWhatWasMeantAsTyped) {
    const struct {
        const char* shown;
        const char* other;
        bool latin;
        const char* reason;
    } cases[] = {
        {"the", "еру", true, "a frequent word"},
        {"hello", "руддщ", true, ""},
        {"привет", "ghbdtn", false, ""},
        {"--force", "--ащксу", true, "option"},
        {"-E", "-У", true, "option"},
        {"https://debian.org", "реезыЖ..вуишфтющкп", true, "url"},
        {"user@example.com", "гыукэучфьздуюсщь", true, "e-mail"},
        {"/etc/fstab", ".уес.аыефи", true, "path"},
        {"snake_case", "ытфлу_сфыу", true, "identifier"},
        {"camelCase", "сфьудСфыу", true, "identifier"},
        {"f()", "а()", true, "identifier"},
        {"file.txt", "ашдуюече", true, ""},
        {"sun2", "ыгт2", true, "digit"},
        {"CSS", "ЫЫЫ", true, "abbreviation"},
        {"grep", "пкуз", true, ""},
        {"systemd", "ынеуьв", true, ""},
        {"->", "-Ю", true, "no letters"},
        {"Пpичина", "Gpbxbyf", false, "mixed scripts"},
        {"ещё", "to`", false, ""},
        {"(т.", "(n/", false, "the other reading is no word"},
        {"Бэкенд", "<'rtyl", false, ""},
    };
    for (const auto& c : cases) {
        const auto v = judge.judge(typed(c.shown, c.other, c.latin), {});
        EXPECT_FALSE(v.convert) << c.shown << " (" << v.margin << ")";
        if (*c.reason) {
            EXPECT_EQ(v.reason, c.reason) << c.shown;
        }
    }
}

TEST_F(JudgeTest, ShortWordsFollowTheLanguageOfTheWordsBefore) {
    const std::vector<TypedWord> russian{converted("Я", "Z", true), converted("живу", ";bde", true)};
    const std::vector<TypedWord> english{typed("I", "Ш", true), typed("live", "дшму", true)};
    EXPECT_TRUE(judge.judge(typed("d", "в", true), russian).convert);
    EXPECT_FALSE(judge.judge(typed("d", "в", true), english).convert);
    EXPECT_TRUE(judge.judge(typed("шт", "in", false), english).convert);
    EXPECT_FALSE(judge.judge(typed("и", "b", false), russian).convert);
}

TEST_F(JudgeTest, AShortWordKeptBeforeAConvertedOneIsConvertedWithIt) {
    const std::vector<TypedWord> before{typed("d", "в", true)};
    const auto v = judge.judge(typed("ujhjlt", "городе", true), before);
    EXPECT_TRUE(v.convert);
    EXPECT_EQ(v.previousWords, 1u);
    // Not a word the user's own layout switch put in the other layout.
    const std::vector<TypedWord> other{typed("в", "d", false)};
    EXPECT_EQ(judge.judge(typed("ujhjlt", "городе", true), other).previousWords, 0u);
    // Nor one whose other reading is no word.
    const std::vector<TypedWord> letter{typed("zz", "яя", true)};
    EXPECT_EQ(judge.judge(typed("ujhjlt", "городе", true), letter).previousWords, 0u);
}

TEST_F(JudgeTest, AnAbbreviationInCapitalsIsConvertedOnlyAsAKnownWordAmongWordsOfItsLanguage) {
    const std::vector<TypedWord> russian{converted("свободное", "cdj,jlyjt", true)};
    EXPECT_TRUE(judge.judge(typed("GJ", "ПО", true), russian).convert);
    EXPECT_FALSE(judge.judge(typed("GJ", "ПО", true), {}).convert);
    EXPECT_FALSE(judge.judge(typed("CD", "СВ", true), russian).convert);
}

TEST_F(JudgeTest, AWordTypedRightAfterTheUserChoseTheLayoutIsTheirsUnlessTheOtherReadingIsOverwhelming) {
    const auto chosen = [&](const char* shown, const char* other) {
        auto word = typed(shown, other, true);
        word.layoutChosen = true;
        return word;
    };
    // A word of one or two letters, and one the other layout only makes likelier.
    for (const auto& word : {chosen("lf", "да"), chosen("d", "в"), chosen("cfq", "сай")}) {
        const auto v = judge.judge(word, {});
        EXPECT_FALSE(v.convert) << word.shown.text;
        EXPECT_EQ(v.reason, "layout chosen") << word.shown.text;
        EXPECT_TRUE(judge.judge(typed(word.shown.text, word.other.text, true), {}).convert) << word.shown.text;
    }
    // A sentence begun in the wrong layout the user had just switched to.
    EXPECT_TRUE(judge.judge(chosen("ghbdtn", "привет"), {}).convert);
    EXPECT_TRUE(judge.judge(chosen("Cgjh", "Спор"), {}).convert);
    // A word kept as chosen is not converted with the word after it.
    const std::vector<TypedWord> before{chosen("cfq", "сай")};
    EXPECT_EQ(judge.judge(typed("ujhjl", "город", true), before).previousWords, 0u);
}

TEST_F(JudgeTest, ACommonWordWithACapitalInsideASentenceIsLessLikelyThanAName) {
    const std::vector<TypedWord> russian{typed("через", "xthtp", false)};
    EXPECT_LT(judge.judge(typed("Xft", "Чае", true), russian).margin,
              judge.judge(typed("xft", "чае", true), russian).margin);
}

TEST_F(JudgeTest, WithoutItsModelsItConvertsNothing) {
    ModelSet none("/nonexistent");
    Judge blind(none);
    const auto v = blind.judge(typed("ghbdtn", "привет", true), {});
    EXPECT_FALSE(v.convert);
    EXPECT_EQ(v.reason, "no model");
}

}  // namespace
}  // namespace parlivox::language
