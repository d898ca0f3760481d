#include "app/QtDefaultsStore.h"

#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace parlivox::app {
namespace {

namespace fs = std::filesystem;
using platform::DefaultsValue;

class QtDefaultsStoreTest : public ::testing::Test {
protected:
    QtDefaultsStoreTest() {
        std::string pattern = ::testing::TempDir() + "settings-XXXXXX";
        directory = mkdtemp(pattern.data());
    }
    ~QtDefaultsStoreTest() override { fs::remove_all(directory); }

    fs::path file() const { return directory / "parlivox" / "parlivox.conf"; }
    void writeFile(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }
    std::string readFile() const {
        std::ifstream in(file());
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path directory;
};

TEST_F(QtDefaultsStoreTest, ReadingWritesNothing) {
    QtDefaultsStore store(file());
    AppSettings settings(store);

    EXPECT_TRUE(settings.showWelcomeOnLaunch());
    EXPECT_TRUE(settings.playSoundOnSwitch());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(QtDefaultsStoreTest, AChangedPreferenceIsWrittenAtOnceAndReadAfterARestart) {
    {
        QtDefaultsStore store(file());
        AppSettings settings(store);
        settings.setPlaySoundOnSwitch(false);
        EXPECT_EQ(readFile(), "[General]\nplaySoundOnSwitch=false\n");
    }
    QtDefaultsStore store(file());
    AppSettings restarted(store);

    EXPECT_FALSE(restarted.playSoundOnSwitch());
    EXPECT_TRUE(restarted.showWelcomeOnLaunch());
    EXPECT_EQ(store.object(AppSettings::playSoundKey), DefaultsValue(false));
}

TEST_F(QtDefaultsStoreTest, AnUnchangedValueIsWrittenToo) {
    QtDefaultsStore store(file());
    AppSettings settings(store);

    settings.setShowWelcomeOnLaunch(true);

    EXPECT_EQ(readFile(), "[General]\nshowWelcomeOnLaunch=true\n");
}

struct StoredText {
    const char* name;
    std::string line;  // as a person or another program left it in the file
    std::optional<DefaultsValue> value;
    bool preference;  // what playSoundOnSwitch then reads
};

void PrintTo(const StoredText& stored, std::ostream* out) { *out << stored.name; }

class QtDefaultsStoreTypeTest : public QtDefaultsStoreTest, public ::testing::WithParamInterface<StoredText> {};

TEST_P(QtDefaultsStoreTypeTest, AValueIsWhatItsTextIsAndOnlyABooleanCounts) {
    writeFile("[General]\n" + GetParam().line + "\n");
    QtDefaultsStore store(file());

    EXPECT_EQ(store.object(AppSettings::playSoundKey), GetParam().value);
    EXPECT_EQ(AppSettings(store).playSoundOnSwitch(), GetParam().preference);
}

INSTANTIATE_TEST_SUITE_P(
    QtDefaultsStore, QtDefaultsStoreTypeTest,
    ::testing::Values(
        StoredText{"False", "playSoundOnSwitch=false", DefaultsValue(false), false},
        StoredText{"True", "playSoundOnSwitch=true", DefaultsValue(true), true},
        StoredText{"Zero", "playSoundOnSwitch=0", DefaultsValue(0LL), true},
        StoredText{"Real", "playSoundOnSwitch=0.5", DefaultsValue(0.5), true},
        StoredText{"Word", "playSoundOnSwitch=no", DefaultsValue(std::string("no")), true},
        StoredText{"QuotedFalse", "playSoundOnSwitch=\"false \"", DefaultsValue(std::string("false ")), true},
        StoredText{"Empty", "playSoundOnSwitch=", DefaultsValue(std::string()), true},
        StoredText{"List", "playSoundOnSwitch=false, false", DefaultsValue(std::string("false, false")), true},
        StoredText{"Missing", "otherKey=false", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDefaultsStoreTest, TheUserFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";

    setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
    EXPECT_EQ(QtDefaultsStore::userFile(), file());
    // A relative value is not a place to look.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(QtDefaultsStore::userFile(), fs::path(home) / ".config" / "parlivox" / "parlivox.conf");

    if (previous) {
        setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace parlivox::app
