// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Model.h"
#include "language/ModelSet.h"

#include "language/Letters.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace parlivox::language {
namespace {

namespace fs = std::filesystem;
const fs::path fixtures = fs::path(PARLIVOX_SOURCE_DIR) / "tests/fixtures/language";

/// A model made by the build's tool from the tiny fixtures, in a folder of its own.
class TinyModel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("parlivox-tiny-model-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const std::string command = std::string(PARLIVOX_LANGMODEL_PATH) + " --language en --out " +
                                    (folder_ / "en.model").string() + " --hunspell " + (fixtures / "tiny").string() +
                                    " --counts " + (fixtures / "tiny.lm").string() + " --text " +
                                    (fixtures / "tiny.txt").string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        model_ = Model::fromFile(folder_ / "en.model");
    }
    static void TearDownTestSuite() {
        model_.reset();
        fs::remove_all(folder_);
    }
    static inline fs::path folder_;
    static inline std::shared_ptr<const Model> model_;
};

TEST_F(TinyModel, KnowsEveryFormOfTheDictionaryAndTheCountsInLowerCase) {
    for (const char32_t* w : {U"cat", U"flies", U"unbaked", U"kindness", U"zorro", U"the", U"nasa"}) {
        EXPECT_TRUE(model_->isKnown(w)) << toUtf8(w);
    }
    for (const char32_t* w : {U"unkindness", U"th", U"dog", U"Cat", U"a/b"})
        EXPECT_FALSE(model_->isKnown(w)) << toUtf8(w);
}

TEST_F(TinyModel, CountsWordsWithTheirCasesAcrossSources) {
    const auto the = model_->count(U"the"), cat = model_->count(U"cat"), nasa = model_->count(U"nasa");
    ASSERT_TRUE(the && cat && nasa);
    ASSERT_TRUE(the->logFrequency && cat->logFrequency);
    EXPECT_GT(*the->logFrequency, *cat->logFrequency);
    EXPECT_LT(*the->logFrequency, 0.0);
    EXPECT_TRUE(nasa->seenAllCapitals);
    EXPECT_FALSE(the->seenAllCapitals);
    EXPECT_TRUE(cat->inDictionary);
    EXPECT_FALSE(nasa->inDictionary);
    const auto zorro = model_->count(U"zorro");
    ASSERT_TRUE(zorro);
    EXPECT_TRUE(zorro->seenCapitalized);
    // A dictionary form that no text uses has no frequency.
    const auto flies = model_->count(U"flies");
    EXPECT_TRUE(!flies || !flies->logFrequency);
}

TEST_F(TinyModel, SpellsWhatItLearntLikelierThanWhatItNeverSaw) {
    EXPECT_GT(model_->spelling(U"cats"), model_->spelling(U"stac"));
    EXPECT_GT(model_->spelling(U"unkind"), model_->spelling(U"qxzjw"));
    EXPECT_LT(model_->spelling(U"cat"), 0.0);
    // A character outside the alphabet costs what a letter never seen costs.
    EXPECT_LT(model_->spelling(U"c\u0436t"), model_->spelling(U"cat"));
}

TEST(ModelTest, BytesThatAreNotAModelAreRefused) {
    EXPECT_THROW(Model::fromBytes({}), ModelError);
    std::vector<std::byte> junk(64, std::byte{'x'});
    EXPECT_THROW(Model::fromBytes(junk), ModelError);
    EXPECT_THROW(Model::fromFile("/nonexistent/en.model"), ModelError);
}

TEST_F(TinyModel, AModelCutShortIsRefused) {
    std::ifstream in(folder_ / "en.model", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t cut : {std::size_t{10}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
        std::vector<std::byte> part(cut);
        std::memcpy(part.data(), bytes.data(), cut);
        EXPECT_THROW(Model::fromBytes(part), ModelError) << cut;
    }
}

TEST_F(TinyModel, ASetReadsEachModelWhenFirstAskedAndTellsOnceOfOneItCannotRead) {
    { std::ofstream(folder_ / "ru.model") << "not a model"; }
    ModelSet set(folder_);
    std::vector<std::string> errors;
    set.onError = [&](const std::string& e) { errors.push_back(e); };
    EXPECT_EQ(set.loadedSize(), 0u);
    ASSERT_NE(set.model(Language::english), nullptr);
    EXPECT_GT(set.loadedSize(), 0u);
    EXPECT_EQ(set.model(Language::english)->language(), Language::english);
    EXPECT_EQ(set.model(Language::russian), nullptr);
    EXPECT_EQ(set.model(Language::russian), nullptr);
    EXPECT_EQ(set.model(Language::ukrainian), nullptr);
    EXPECT_EQ(errors.size(), 2u);
    fs::remove(folder_ / "ru.model");
}

}  // namespace
}  // namespace parlivox::language
