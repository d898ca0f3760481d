// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/NeverConvertList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace parlivox {
namespace {

namespace fs = std::filesystem;

class NeverConvertListTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("parlivox-never-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        path_ = folder_ / "parlivox" / "exceptions.txt";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const std::string& content) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << content;
        // A later edit must look changed to the list, whatever the clock's resolution.
        fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(++edits_));
    }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder_, path_;
    int edits_ = 0;
};

TEST_F(NeverConvertListTest, AWordAddedIsKeptInTheFileOneALineAndFoundInAnyCase) {
    NeverConvertList list(path_);
    EXPECT_FALSE(list.contains("ghbdtn"));
    EXPECT_TRUE(list.add("ghbdtn"));
    EXPECT_TRUE(list.add("Руддщ"));
    EXPECT_EQ(content(), "ghbdtn\nРуддщ\n");
    EXPECT_TRUE(list.contains("GHBDTN"));
    EXPECT_TRUE(list.contains("руддщ"));
    EXPECT_TRUE(NeverConvertList(path_).contains("ghbdtn")) << "read again at the next start";
}

TEST_F(NeverConvertListTest, TheUsersEditsCountAtOnce) {
    NeverConvertList list(path_);
    write("  vfvf \n# a comment\n\nkbcn\r\n");
    EXPECT_TRUE(list.contains("vfvf"));
    EXPECT_TRUE(list.contains("kbcn"));
    EXPECT_FALSE(list.contains("# a comment"));
    write("kbcn\n");
    EXPECT_FALSE(list.contains("vfvf"));
    // A last line without its line break gets one before the next word.
    write("kbcn");
    EXPECT_TRUE(list.add("vfvf"));
    EXPECT_EQ(content(), "kbcn\nvfvf\n");
}

TEST_F(NeverConvertListTest, AFileThatIsNotTextOrTooBigIsReportedIgnoredAndNeverWrittenOver) {
    for (const std::string& bad : {std::string("vfvf\n\xFF\xFE\n"), std::string("vfvf\n\0\n", 7),
                                   std::string(NeverConvertList::maxFileBytes + 1, 'a')}) {
        test::LogCapture log;
        write(bad);
        NeverConvertList list(path_);
        EXPECT_FALSE(list.contains("vfvf"));
        EXPECT_FALSE(list.add("ghbdtn"));
        EXPECT_TRUE(list.contains("ghbdtn")) << "kept until the program quits";
        EXPECT_EQ(content(), bad);
        std::size_t reports = 0;
        for (const auto& line : log.take()) reports += line.find(path_.string()) != std::string::npos;
        EXPECT_EQ(reports, 1u);
    }
}

TEST_F(NeverConvertListTest, AFolderWhereTheFileShouldBeIsNotAList) {
    fs::create_directories(path_);
    NeverConvertList list(path_);
    EXPECT_FALSE(list.contains("x"));
    EXPECT_FALSE(list.add("x"));
    EXPECT_TRUE(fs::is_directory(path_));
}

}  // namespace
}  // namespace parlivox
