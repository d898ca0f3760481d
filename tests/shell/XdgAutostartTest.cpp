// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/XdgAutostart.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace parlivox::shell {
namespace {

namespace fs = std::filesystem;
using platform::LoginItemStatus;

/// A configuration directory and a program file of their own, removed afterwards.
class XdgAutostartTest : public ::testing::Test {
protected:
    XdgAutostartTest() {
        std::string pattern = ::testing::TempDir() + "autostart-XXXXXX";
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "bin");
        program = root / "bin" / "parlivox";
        std::ofstream(program) << "#!/bin/sh\n";
    }
    ~XdgAutostartTest() override { fs::remove_all(root); }

    fs::path entry() const { return root / "config" / "autostart" / "parlivox.desktop"; }
    /// "@" in `text` stands for the program's path.
    void writeEntry(std::string text) {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at))
            text.replace(at, 1, program.string());
        fs::create_directories(entry().parent_path());
        std::ofstream(entry()) << text;
    }
    std::string readEntry() const {
        std::ifstream file(entry());
        return {std::istreambuf_iterator<char>(file), {}};
    }
    XdgAutostart autostart() const { return XdgAutostart(root / "config", program); }

    fs::path root;
    fs::path program;
};

TEST_F(XdgAutostartTest, RegisteringWritesAnEntryThatStartsThisProgram) {
    auto items = autostart();
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    EXPECT_TRUE(items.registerItem());

    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_EQ(items.entryPath(), entry());
    EXPECT_EQ(readEntry(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Parlivox\n"
              "Name[ru]=Parlivox\n"
              "Comment=Fixes text typed in the wrong keyboard layout\n"
              "Comment[ru]=Исправляет текст, набранный не в той раскладке клавиатуры\n"
              "TryExec=" +
                  program.string() + "\nExec=" + program.string() +
                  "\n"
                  "Icon=io.github.parlivox.Parlivox\n"
                  "Terminal=false\n"
                  "X-GNOME-Autostart-enabled=true\n");
    EXPECT_FALSE(fs::exists(entry().string() + ".new"));
}

TEST_F(XdgAutostartTest, UnregisteringRemovesTheEntry) {
    auto items = autostart();
    ASSERT_TRUE(items.registerItem());

    EXPECT_TRUE(items.unregisterItem());

    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(items.unregisterItem());
}

struct EntryCase {
    const char* name;
    std::string text;  // as writeEntry takes it
    LoginItemStatus status;
};

void PrintTo(const EntryCase& entry, std::ostream* out) { *out << entry.name; }

class XdgAutostartEntryTest : public XdgAutostartTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(XdgAutostartEntryTest, StatusOfAnEntryFoundThere) {
    writeEntry(GetParam().text);

    EXPECT_EQ(autostart().status(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    XdgAutostart, XdgAutostartEntryTest,
    ::testing::Values(EntryCase{"Ours", "[Desktop Entry]\nType=Application\nExec=@\n", LoginItemStatus::enabled},
                      EntryCase{"OursWithAnArgument", "[Desktop Entry]\nExec=@ --log\n", LoginItemStatus::enabled},
                      EntryCase{"OursQuoted", "[Desktop Entry]\nExec=\"@\"\n", LoginItemStatus::enabled},
                      EntryCase{"Hidden", "[Desktop Entry]\nExec=@\nHidden=true\n", LoginItemStatus::disabled},
                      EntryCase{"SwitchedOffByGnome", "[Desktop Entry]\nExec=@\nX-GNOME-Autostart-enabled=false\n",
                                LoginItemStatus::disabled},
                      EntryCase{"AnotherProgram", "[Desktop Entry]\nExec=/usr/bin/true\n", LoginItemStatus::disabled},
                      EntryCase{"AnotherCopyOfParlivox", "[Desktop Entry]\nExec=/nonexistent/bin/parlivox\n",
                                LoginItemStatus::disabled},
                      EntryCase{"ExecOnlyInAnotherGroup",
                                "[Desktop Entry]\nName=Parlivox\n[Desktop Action Quit]\nExec=@\n",
                                LoginItemStatus::disabled},
                      EntryCase{"NoExec", "[Desktop Entry]\nName=Parlivox\n", LoginItemStatus::disabled},
                      EntryCase{"UnclosedQuote", "[Desktop Entry]\nExec=\"@\n", LoginItemStatus::disabled},
                      EntryCase{"Empty", "", LoginItemStatus::disabled}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdgAutostartTest, AnEntryNamingTheProgramThroughALinkOrThePathIsOurs) {
    fs::create_symlink(program, root / "bin" / "link");
    writeEntry("[Desktop Entry]\nExec=" + (root / "bin" / "link").string() + "\n");
    EXPECT_EQ(autostart().status(), LoginItemStatus::enabled);

    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ("/nonexistent:" + (root / "bin").string()).c_str(), 1);
    writeEntry("[Desktop Entry]\nExec=parlivox\n");
    const auto status = autostart().status();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(status, LoginItemStatus::enabled);
}

TEST_F(XdgAutostartTest, RegisteringReplacesAnEntrySwitchedOffByTheDesktop) {
    writeEntry("[Desktop Entry]\nExec=@\n");
    ASSERT_EQ(autostart().status(), LoginItemStatus::enabled);
    writeEntry("[Desktop Entry]\nExec=@\nHidden=true\n");
    auto items = autostart();
    ASSERT_EQ(items.status(), LoginItemStatus::disabled);

    EXPECT_TRUE(items.registerItem());

    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_EQ(readEntry().find("Hidden"), std::string::npos) << readEntry();
}

TEST_F(XdgAutostartTest, AProgramPathWithSpacesAndQuotesStartsThatProgram) {
    fs::create_directories(root / "my \"tools\" $HOME\\");
    program = root / "my \"tools\" $HOME\\" / "parlivox 100%";
    std::ofstream(program) << "#!/bin/sh\n";
    auto items = autostart();

    ASSERT_TRUE(items.registerItem());

    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    EXPECT_NE(
        readEntry().find("\nExec=\"" + root.string() + "/my \\\\\"tools\\\\\" \\\\$HOME\\\\\\\\/parlivox 100%%\"\n"),
        std::string::npos)
        << readEntry();
    // A string value: only the backslash is escaped.
    EXPECT_NE(readEntry().find("\nTryExec=" + root.string() + "/my \"tools\" $HOME\\\\/parlivox 100%\n"),
              std::string::npos)
        << readEntry();
}

struct ExecCase {
    const char* value;
    std::optional<std::string> program;
};

class XdgAutostartExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(XdgAutostartExecTest, TheProgramAnExecValueRuns) {
    EXPECT_EQ(XdgAutostart::execProgram(GetParam().value), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(XdgAutostart, XdgAutostartExecTest,
                         ::testing::Values(ExecCase{"/usr/bin/parlivox", "/usr/bin/parlivox"},
                                           ExecCase{"  /usr/bin/parlivox --log %U", "/usr/bin/parlivox"},
                                           ExecCase{"\"/opt/my apps/parlivox\" --log", "/opt/my apps/parlivox"},
                                           ExecCase{"\"/a\\\\\\\\b\\\\\"c\"", "/a\\b\"c"},
                                           ExecCase{"/opt/100%%/parlivox", "/opt/100%/parlivox"},
                                           ExecCase{"/opt/my\\sapps/parlivox", "/opt/my"}, ExecCase{"", std::nullopt},
                                           ExecCase{"\"/unclosed", std::nullopt}));

TEST_F(XdgAutostartTest, FailuresAreReportedAndLeaveTheStatusAsItWas) {
    // The autostart directory cannot be made: a file stands in its way.
    std::ofstream(root / "config") << "not a directory";
    auto blocked = autostart();
    EXPECT_FALSE(blocked.registerItem());
    EXPECT_EQ(blocked.status(), LoginItemStatus::notRegistered);
    fs::remove(root / "config");

    // The entry cannot be removed: a directory with something in it stands there.
    fs::create_directories(entry() / "inside");
    auto stuck = autostart();
    const auto before = stuck.status();
    EXPECT_FALSE(stuck.unregisterItem());
    EXPECT_EQ(stuck.status(), before);
    EXPECT_TRUE(fs::exists(entry() / "inside"));
}

}  // namespace
}  // namespace parlivox::shell
