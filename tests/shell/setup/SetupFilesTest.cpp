// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/SetupFiles.h"

#include "support/SetupSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace parlivox::shell {
namespace {

namespace fs = std::filesystem;
using test::SetupSandbox;
using Kind = SetupFiles::Kept::Kind;

class SetupFilesTest : public ::testing::Test {
protected:
    SetupFiles files() { return SetupFiles(sandbox.backupFolder(), {sandbox.config, sandbox.home}); }
    fs::path at(const std::string& relative) { return sandbox.config / relative; }
    static mode_t modeOf(const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    SetupSandbox sandbox;
};

TEST_F(SetupFilesTest, TheFirstChangeKeepsACopyAndLaterOnesKeepNoSecond) {
    SetupSandbox::write(at("kwinrc"), "[A]\nx=1\n");
    auto kept = files();

    kept.write(at("kwinrc"), "[A]\nx=2\n");
    kept.write(at("kwinrc"), "[A]\nx=3\n");
    kept.write(at("fcitx5/profile"), "new\n");

    EXPECT_EQ(SetupSandbox::read(at("kwinrc")), "[A]\nx=3\n");
    EXPECT_EQ(SetupSandbox::read(kept.copyOf(at("kwinrc"))), "[A]\nx=1\n");
    ASSERT_EQ(kept.kept().size(), 2u);
    EXPECT_EQ(kept.kept()[0].kind, Kind::changed);
    EXPECT_EQ(kept.kept()[0].path, at("kwinrc"));
    EXPECT_EQ(kept.kept()[1].kind, Kind::created);
    EXPECT_FALSE(fs::exists(kept.copyOf(at("fcitx5/profile"))));
    // Nothing but the files themselves beside them: the temporary ones were renamed.
    EXPECT_EQ(SetupSandbox::files(sandbox.config, sandbox.backupFolder()),
              (std::map<std::string, std::string>{{"kwinrc", "[A]\nx=3\n"}, {"fcitx5/profile", "new\n"}}));
}

TEST_F(SetupFilesTest, AChangedFileKeepsItsPermissions) {
    SetupSandbox::write(at("private"), "secret\n");
    fs::permissions(at("private"), fs::perms::owner_read | fs::perms::owner_write);

    files().write(at("private"), "still secret\n");

    EXPECT_EQ(modeOf(at("private")), 0600u);
}

TEST_F(SetupFilesTest, ALinkIsFollowedAndStaysALink) {
    SetupSandbox::write(sandbox.home / "dotfiles" / "kwinrc", "[A]\nx=1\n");
    fs::create_symlink(sandbox.home / "dotfiles" / "kwinrc", at("kwinrc"));
    auto kept = files();

    kept.write(at("kwinrc"), "[A]\nx=2\n");

    EXPECT_TRUE(fs::is_symlink(at("kwinrc")));
    EXPECT_EQ(SetupSandbox::read(sandbox.home / "dotfiles" / "kwinrc"), "[A]\nx=2\n");
    kept.undo();
    EXPECT_TRUE(fs::is_symlink(at("kwinrc")));
    EXPECT_EQ(SetupSandbox::read(sandbox.home / "dotfiles" / "kwinrc"), "[A]\nx=1\n");
}

TEST_F(SetupFilesTest, NothingOutsideTheAllowedFoldersIsTouched) {
    const auto outside = sandbox.root / "elsewhere" / "kwinrc";
    SetupSandbox::write(outside, "[A]\nx=1\n");
    fs::create_symlink(outside, at("kwinrc"));
    auto kept = files();

    EXPECT_THROW(kept.write(at("kwinrc"), "changed\n"), SetupError);
    EXPECT_THROW(kept.write(sandbox.root / "elsewhere" / "new", "changed\n"), SetupError);
    EXPECT_THROW(kept.write(sandbox.backupFolder() / "kept-files", "changed\n"), SetupError);

    EXPECT_EQ(SetupSandbox::read(outside), "[A]\nx=1\n");
    EXPECT_FALSE(fs::exists(sandbox.root / "elsewhere" / "new"));
    EXPECT_TRUE(kept.kept().empty());
}

TEST_F(SetupFilesTest, OnlyRegularFilesOfAtMostOneMebibyteAreRead) {
    fs::create_directories(sandbox.config);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    SetupSandbox::write(at("big"), std::string(SetupFiles::maxFileBytes + 1, 'x'));
    SetupSandbox::write(at("limit"), std::string(SetupFiles::maxFileBytes, 'x'));
    const auto kept = files();

    EXPECT_THROW(kept.read(at("fifo")), SetupError);
    EXPECT_THROW(kept.read(at("big")), SetupError);
    EXPECT_THROW(kept.read(sandbox.config), SetupError);
    EXPECT_EQ(kept.read(at("limit"))->size(), SetupFiles::maxFileBytes);
    EXPECT_EQ(kept.read(at("missing")), std::nullopt);
}

TEST_F(SetupFilesTest, AFailedWriteLeavesNothingListed) {
    SetupSandbox::write(at("blocker"), "a file where a folder should be\n");
    auto kept = files();

    EXPECT_THROW(kept.write(at("blocker/profile"), "text\n"), SetupError);

    EXPECT_TRUE(kept.kept().empty());
    EXPECT_EQ(SetupSandbox::read(at("blocker")), "a file where a folder should be\n");
}

TEST_F(SetupFilesTest, UndoPutsBackRemovesWhatItMadeAndKeepsLaterChangesAside) {
    SetupSandbox::write(at("kwinrc"), "original\n");
    SetupSandbox::write(at("fcitx5/config"), "original config\n");
    auto kept = files();
    kept.write(at("kwinrc"), "by the setup\n");
    kept.write(at("fcitx5/config"), "by the setup\n");
    kept.write(at("environment.d/fcitx5.conf"), "by the setup\n");
    // fcitx5 rewrote its file meanwhile.
    SetupSandbox::write(at("fcitx5/config"), "by fcitx5\n");

    const auto undone = kept.undo();

    ASSERT_EQ(undone.size(), 3u);
    EXPECT_EQ(undone[0].path, at("environment.d/fcitx5.conf"));
    EXPECT_EQ(undone[0].kind, Kind::created);
    EXPECT_EQ(undone[1].path, at("fcitx5/config"));
    ASSERT_TRUE(undone[1].keptAside);
    EXPECT_EQ(SetupSandbox::read(*undone[1].keptAside), "by fcitx5\n");
    EXPECT_FALSE(undone[2].keptAside);
    for (const auto& file : undone) EXPECT_FALSE(file.failure) << file.path;
    EXPECT_EQ(SetupSandbox::files(sandbox.config, sandbox.backupFolder()),
              (std::map<std::string, std::string>{{"kwinrc", "original\n"}, {"fcitx5/config", "original config\n"}}));
    EXPECT_TRUE(kept.kept().empty());
    EXPECT_TRUE(kept.undo().empty());
}

TEST_F(SetupFilesTest, AFileThatCannotBePutBackStaysListedForTheNextUndo) {
    SetupSandbox::write(at("kwinrc"), "original\n");
    auto kept = files();
    kept.write(at("kwinrc"), "by the setup\n");
    fs::remove(at("kwinrc"));
    fs::create_directories(at("kwinrc"));

    const auto undone = kept.undo();

    ASSERT_EQ(undone.size(), 1u);
    EXPECT_TRUE(undone[0].failure);
    ASSERT_EQ(kept.kept().size(), 1u);
    fs::remove(at("kwinrc"));
    EXPECT_FALSE(kept.undo().at(0).failure);
    EXPECT_EQ(SetupSandbox::read(at("kwinrc")), "original\n");
}

}  // namespace
}  // namespace parlivox::shell
