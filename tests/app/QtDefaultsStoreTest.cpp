// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtDefaultsStore.h"

#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <ostream>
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

TEST_F(QtDefaultsStoreTest, AChosenConversionKeyIsWrittenAsItsNameAndReadAfterARestart) {
    {
        QtDefaultsStore store(file());
        AppSettings(store).setConversionKey(ConversionKey::scrollLock);
        EXPECT_EQ(readFile(), "[General]\nconversionKey=scrollLock\n");
    }
    QtDefaultsStore store(file());
    EXPECT_EQ(store.object(AppSettings::conversionKeyKey), DefaultsValue(std::string("scrollLock")));
    EXPECT_EQ(AppSettings(store).conversionKey(), ConversionKey::scrollLock);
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

/// A file's kind and, for a regular file, its bytes; for a link, where it points.
std::string describe(const fs::path& path) {
    const auto status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    if (!fs::is_regular_file(status)) return "kind " + std::to_string(static_cast<int>(status.type()));
    std::ifstream in(path);
    return "file " + std::string(std::istreambuf_iterator<char>(in), {});
}

/// Runs `work` on a thread of its own; false when it is still busy after a few seconds. A reader
/// stuck opening a FIFO is then let go by a writer that comes and goes.
bool finishesInTime(const fs::path& fifo, const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    return false;
}

struct Occupant {
    const char* name;
    std::function<void(const fs::path&)> make;
};

void PrintTo(const Occupant& occupant, std::ostream* out) { *out << occupant.name; }

/// A Unix socket made at `path` and closed: the name stays, a file no program can open.
void bindSocket(const fs::path& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(listening);
}

std::string settingFalseSizedTo(std::uintmax_t bytes) {
    std::string text = "[General]\nplaySoundOnSwitch=false\n";
    while (text.size() + 2 <= bytes) text += ";\n";
    if (text.size() < bytes) text += "\n";
    return text;
}

class QtDefaultsStoreOccupiedTest : public QtDefaultsStoreTest, public ::testing::WithParamInterface<Occupant> {};

TEST_P(QtDefaultsStoreOccupiedTest, SomethingElseInTheFilesPlaceIsNeitherReadNorWrittenAndNothingWaits) {
    fs::create_directories(file().parent_path());
    GetParam().make(file());
    const std::string before = describe(file());

    EXPECT_TRUE(finishesInTime(file(), [&] {
        QtDefaultsStore store(file());
        EXPECT_FALSE(store.isPersistent());
        AppSettings settings(store);
        EXPECT_TRUE(settings.playSoundOnSwitch()) << "nothing read";
        settings.setPlaySoundOnSwitch(false);
        settings.setConversionKey(ConversionKey::pause);
        EXPECT_FALSE(settings.playSoundOnSwitch()) << "kept while the program runs";
        EXPECT_EQ(AppSettings(store).conversionKey(), ConversionKey::pause) << "kept while the program runs";
    }));
    EXPECT_EQ(describe(file()), before);
}

INSTANTIATE_TEST_SUITE_P(
    QtDefaultsStore, QtDefaultsStoreOccupiedTest,
    ::testing::Values(Occupant{"Fifo", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
                      // Not a device: whatever wrote over a link to one would replace it for the whole machine.
                      Occupant{"Socket", [](const fs::path& path) { bindSocket(path); }},
                      Occupant{"Directory", [](const fs::path& path) { fs::create_directory(path); }},
                      Occupant{"OverTheSizeLimit",
                               [](const fs::path& path) {
                                   std::ofstream(path) << settingFalseSizedTo(QtDefaultsStore::maxFileBytes + 1);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDefaultsStoreTest, AFileAtTheSizeLimitIsReadAndWritten) {
    writeFile(settingFalseSizedTo(QtDefaultsStore::maxFileBytes));
    ASSERT_EQ(fs::file_size(file()), QtDefaultsStore::maxFileBytes);
    QtDefaultsStore store(file());
    AppSettings settings(store);

    EXPECT_TRUE(store.isPersistent());
    EXPECT_FALSE(settings.playSoundOnSwitch());
    settings.setShowWelcomeOnLaunch(false);
    EXPECT_NE(readFile().find("showWelcomeOnLaunch=false"), std::string::npos);
}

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
