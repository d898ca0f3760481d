// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/ScenarioRunner.h"

#include "support/TestSupport.h"
#include "tools/sim/Script.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace parlivox::simtool {
namespace {

TEST(Script, SplitsLinesIntoCommandsWithQuotedStringsAndComments) {
    const auto commands = parseScript(
        "# a comment\n"
        "layouts us ru   # trailing comment\n"
        "\n"
        "type \"say \\\"hi\\\" \\\\ # not a comment\\n\"\n"
        "text \"\"\n");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].line, 2u);
    EXPECT_EQ(commands[0].name, "layouts");
    ASSERT_EQ(commands[0].arguments.size(), 2u);
    EXPECT_EQ(commands[0].arguments[1].text, "ru");
    EXPECT_FALSE(commands[0].arguments[1].quoted);
    EXPECT_EQ(commands[1].line, 4u);
    EXPECT_EQ(commands[1].arguments[0].text, "say \"hi\" \\ # not a comment\n");
    EXPECT_TRUE(commands[1].arguments[0].quoted);
    EXPECT_EQ(commands[2].arguments[0].text, "");
    EXPECT_TRUE(commands[2].arguments[0].quoted);
}

TEST(Script, QuotedIsTheInverseOfParsing) {
    const std::string text = "a \"b\" \\ c\nd";
    const auto commands = parseScript("text " + quote(text));
    EXPECT_EQ(commands.at(0).arguments.at(0).text, text);
}

TEST(Script, AByteOrderMarkBeforeTheFirstCommandIsSkipped) {
    const auto commands = parseScript("\xEF\xBB\xBFshow\n");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "show");
}

TEST(Script, QuotingEscapesWhatWouldBreakTheLineOrTheEncodingAndParsesBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\" \\", R"("say \"hi\" \\")"},
        {"two\nlines", R"("two\nlines")"},
        {"cr\r tab\t del\x7F", R"("cr\x0D tab\x09 del\x7F")"},
        {std::string("nul\0", 4), R"("nul\x00")"},
        {"half \xD1 of \xD1\x8F", R"("half \xD1 of я")"},
        {"next line \u0085, line separator \u2028", R"("next line \xC2\x85, line separator \xE2\x80\xA8")"},
        {"\u00E9\U0001F600", "\"\u00E9\U0001F600\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(quote(text), quoted);
        const auto commands = parseScript("text " + quote(text));
        ASSERT_EQ(commands.size(), 1u) << quoted;
        EXPECT_EQ(commands[0].arguments.at(0).text, text) << quoted;
    }
}

TEST(Script, ErrorsAreOneLineWithoutRawControlCharacters) {
    EXPECT_STREQ(ScriptError(3, "no key types \"\n\" or \"\r\" or \"\xD1\"").what(),
                 R"(line 3: no key types "\n" or "\x0D" or "\xD1")");
}

/// Runs a script in this process; returns the output or the error.
struct Outcome {
    std::string out;
    std::string error;
};

Outcome runScript(const std::string& script) {
    std::ostringstream out;
    Outcome outcome;
    try {
        ScenarioRunner runner(out);
        runner.run(parseScript(script));
    } catch (const ScriptError& e) {
        outcome.error = e.what();
    }
    outcome.out = out.str();
    return outcome;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ScenarioRunner, BadScriptsNameTheLineAndRunNothing) {
    struct Case {
        std::string script;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"show\nfly away\n", "line 2: unknown command \"fly\""},
        {"type ghbdtn", "line 1: type takes a quoted string"},
        {"wait soon", "line 1: seconds must be a number from 0 to 86400, not \"soon\""},
        {"wait -1", "line 1: seconds must be a number from 0 to 86400, not \"-1\""},
        {"select 1", "line 1: select takes 2 arguments, not 1"},
        {"key 12 hyper", "line 1: key: expected shift|option|caps|ctrl|cmd, not \"hyper\""},
        {"key right-ctrl cmd", "line 1: key: expected shift, not \"cmd\""},
        {"key break", "line 1: CODE must be a whole number, not \"break\""},
        {"conversion-key capsLock",
         "line 1: conversion-key: expected doubleShift|pause|scrollLock|rightControl|doubleRightControl, not \"capsLock\""},
        {"phrase-shift now", "line 1: phrase-shift takes 0 arguments, not 1"},
        {"key 300", "line 1: CODE must be a virtual key code from 0 to 127"},
        {"click middle", "line 1: click: expected left|right|other, not \"middle\""},
        {"\n\ntext \"open", "line 3: string is not closed"},
        {"text \"a\\tb\"", "line 1: unknown escape \\t in a string"},
        {"show\nlayouts us ru", "line 2: layouts must come before every other command"},
        {"keyboard jis", "line 1: keyboard: expected ansi|iso, not \"jis\""},
        {"select 99999999999999999999 1", "line 1: LOC is out of range: \"99999999999999999999\""},
        {"key -99999999999999999999", "line 1: CODE is out of range: \"-99999999999999999999\""},
        {"wait 1e999", "line 1: seconds must be a number from 0 to 86400, not \"1e999\""},
        {"fly\x01 \xD1", "line 1: unknown command \"fly\\x01\""},
        {"keyboard \xD1", "line 1: keyboard: expected ansi|iso, not \"\\xD1\""},
        {"text \"a\\x4\"", "line 1: \\x needs two hexadecimal digits"},
    };
    for (const auto& c : cases) {
        const auto outcome = runScript(c.script);
        EXPECT_EQ(outcome.error, c.error) << c.script;
        EXPECT_EQ(outcome.out, "") << "nothing runs before the whole script is checked: " << c.script;
    }
}

TEST(ScenarioRunner, StepRunsOneCommandAtATimeWithTheDesktopOpenBetween) {
    std::ostringstream out;
    ScenarioRunner runner(out);
    runner.step(parseScript("layouts us ru").at(0));
    EXPECT_EQ(runner.desktop(), nullptr) << "configuration starts nothing";
    runner.step(parseScript("type \"ghbdtn\"").at(0));
    ASSERT_NE(runner.desktop(), nullptr);
    EXPECT_EQ(runner.desktop()->editor().text(), "ghbdtn");
    runner.step(parseScript("double-shift").at(0));
    EXPECT_EQ(runner.desktop()->editor().text(), "привет");
    EXPECT_EQ(runner.monitor()->keyBuffer().currentWord(), "привет");
    EXPECT_THROW(runner.step(parseScript("keyboard iso").at(0)), ScriptError);
    EXPECT_THROW(runner.step(parseScript("fly").at(0)), ScriptError);
}

TEST(ScenarioRunner, ACharacterTheLayoutCannotTypeStopsAtItsLine) {
    const auto outcome = runScript("type \"ok\"\ntype \"\u4E2D\"\nshow\n");
    EXPECT_NE(outcome.error.find("line 2: "), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.out.find("text: "), std::string::npos) << "the show after it never ran";
}

TEST(ScenarioRunner, ErrorsAndTheStateNeverPrintRawControlCharactersOrHalfCharacters) {
    EXPECT_EQ(runScript("type \"a\\nb\"").error, R"(line 1: the layout "us" has no key that types "\n")");

    const auto outcome = runScript("text \"a\rb\x01\"\npasteboard \"\xD1\"\nshow\n");
    ASSERT_EQ(outcome.error, "");
    const auto lines = linesOf(outcome.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(text: "a\x0Db\x01")"), lines.end()) << outcome.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(pasteboard: "\xD1")"), lines.end()) << outcome.out;
}

TEST(ScenarioRunner, VariantsTheRegistryDoesNotListConvertLikeTheirLayouts) {
    // There and back: each conversion switches to the variant of the other language.
    for (const auto& [english, russian] : {std::pair{"us(basic)", "ru"}, std::pair{"us", "ru(winkeys)"}}) {
        const auto outcome = runScript(std::string("layouts ") + english + " " + russian +
                                       "\ntype \"ghbdtn\"\ndouble-shift\nshow\ndouble-shift\nshow\n");
        ASSERT_EQ(outcome.error, "") << english << " " << russian;
        std::vector<std::string> shown;
        for (const auto& line : linesOf(outcome.out))
            if (line.starts_with("text: ") || line.starts_with("layout: ")) shown.push_back(line);
        EXPECT_EQ(shown, (std::vector<std::string>{"text: \"\u043F\u0440\u0438\u0432\u0435\u0442\"",
                                                   std::string("layout: ") + russian + " (Russian)", "text: \"ghbdtn\"",
                                                   std::string("layout: ") + english + " (English)"}))
            << english << " " << russian;
    }
}

TEST(ScenarioRunner, EveryEastSlavicLayoutIsTheCyrillicSideAndTheOneUsedLastWins) {
    struct Case {
        std::string script;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"layouts us ua\ntype \"ghbdsn\"\ndouble-shift\nshow\ndouble-shift\nshow\n",
         {"Convert: built maps for us|ua|40", "Layout: switched to \"Ukrainian\"", "text: \"привіт\"",
          "layout: ua (Russian)", "Layout: switched to \"English (US)\"", "text: \"ghbdsn\"", "layout: us (English)"}},
        {"layouts us by\ntype \"ghsdbnfyyt\"\ndouble-shift\nshow\n",
         {"Convert: built maps for us|by|40", "Layout: switched to \"Belarusian\"", "text: \"прывітанне\"",
          "layout: by (Russian)"}},
        // Letters only Belarusian has convert back too.
        {"layouts us by\nswitch-layout by\ntype \"ўсё\"\ndouble-shift\nshow\n",
         {"Convert: built maps for us|by|40", "Layout: switched to \"English (US)\"", "text: \"oc`\"",
          "layout: us (English)"}},
        // Before any Cyrillic layout was used, the first one enabled.
        {"layouts us ua ru\ntype \"ghbdsn\"\ndouble-shift\nshow\n",
         {"Convert: built maps for us|ua|40", "Layout: switched to \"Ukrainian\"", "text: \"привіт\"",
          "layout: ua (Russian)"}},
        {"layouts us ru ua\nswitch-layout ua\nswitch-layout us\ntype \"ghbdsn\"\ndouble-shift\nshow\n",
         {"Convert: built maps for us|ua|40", "Layout: switched to \"Ukrainian\"", "text: \"привіт\"",
          "layout: ua (Russian)"}},
        {"layouts us ru ua\nswitch-layout ua\nswitch-layout ru\nswitch-layout us\ntype \"ghbdtn\"\ndouble-shift\n"
         "show\n",
         {"Convert: built maps for us|ru|40", "Layout: switched to \"Russian\"", "text: \"привет\"",
          "layout: ru (Russian)"}},
        // No Cyrillic layout at all: the maps of the installed "ru", and nothing to switch to.
        {"layouts us de\ntype \"ghbdtn\"\ndouble-shift\nshow\n",
         {"Convert: built maps for us|ru|40", "Layout: no enabled Russian input source to switch to",
          "text: \"привет\"", "layout: us (English)"}},
    };
    for (const auto& c : cases) {
        const auto outcome = runScript(c.script);
        ASSERT_EQ(outcome.error, "") << c.script;
        std::vector<std::string> shown;
        for (const auto& line : linesOf(outcome.out)) {
            const auto message = test::messageOf(line);
            if (message.starts_with("Convert: built maps") || message.starts_with("Layout: switched") ||
                message.starts_with("Layout: no enabled") || line.starts_with("text: ") || line.starts_with("layout: "))
                shown.push_back(message);
        }
        EXPECT_EQ(shown, c.shown) << c.script;
    }
}

TEST(ScenarioRunner, AnUnknownLayoutIsTheErrorOfTheLayoutsLine) {
    const auto outcome = runScript("# layouts\nlayouts us nosuchlayout\nshow\n");
    EXPECT_EQ(outcome.error.rfind("line 2: ", 0), 0u) << outcome.error;
}

TEST(ScenarioRunner, ShowPrintsTheDesktopState) {
    const auto outcome = runScript(
        "layouts us ru\n"
        "text \"one \\\"two\\\"\"\n"
        "select 0 3\n"
        "pasteboard image\n"
        "switch-layout ru\n"
        "type \"\u0434\u0430\"\n"
        "show\n");
    ASSERT_EQ(outcome.error, "");
    const auto lines = linesOf(outcome.out);
    const std::vector<std::string> state(lines.end() - 7, lines.end());
    EXPECT_EQ(state, (std::vector<std::string>{
                         "text: \"\u0434\u0430 \\\"two\\\"\"",
                         "selection: 2 0",
                         "pasteboard: image",
                         "layout: ru (Russian)",
                         "buffer: \"\u0434\u0430\"",
                         "phrase: \"\u0434\u0430\"",
                         "sounds: 0",
                     }));
}

TEST(ScenarioRunner, PrintsEveryLogEntryAsItIsPublished) {
    const auto outcome = runScript("type \"ghbdtn\"\ndouble-shift\nshow\n");
    ASSERT_EQ(outcome.error, "");
    const auto out = outcome.out;
    const auto converted = out.find("] DoubleShift: replacing with \"\u043F\u0440\u0438\u0432\u0435\u0442\"");
    const auto shown = out.find("text: \"\u043F\u0440\u0438\u0432\u0435\u0442\"");
    ASSERT_NE(converted, std::string::npos) << out;
    ASSERT_NE(shown, std::string::npos) << out;
    EXPECT_LT(converted, shown);
    EXPECT_NE(out.find("] Layout: initial layout is English\n"), std::string::npos);
}

TEST(ScenarioRunner, EveryLineLoggedBeforeAShowOrTheEndIsPrintedBeforeIt) {
    struct Case {
        std::string script;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"show\n",
         {"Layout: initial layout is English", "text: \"\"", "selection: 0 0", "pasteboard: none",
          "layout: us (English)", "buffer: \"\"", "phrase: \"\"", "sounds: 0"}},
        {"key 12\nkey 13\n",
         {"Layout: initial layout is English", "Buffer: append 'q' [English] -> \"q\"",
          "Buffer: append 'w' [English] -> \"qw\""}},
    };
    for (const auto& c : cases) {
        const auto outcome = runScript(c.script);
        EXPECT_EQ(outcome.error, "");
        auto lines = linesOf(outcome.out);
        for (auto& line : lines) line = test::messageOf(line);
        EXPECT_EQ(lines, c.expected) << c.script;
    }
}

/// The command itself: its exit status and its two streams.
struct Process {
    int status = -1;
    std::string out;
    std::string err;
};

/// A directory of the running test's own: ctest runs tests side by side, and other runs of the
/// suite on the machine run the same tests.
std::string testDirectory() {
    const std::string dir = ::testing::TempDir() + "/" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                            std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// The standard output of a shell command.
std::string shellOutput(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

/// Runs parlivox-sim through the shell with `arguments` (redirections included) and `environment`
/// (assignments) before it.
Process runSim(const std::string& arguments, const std::string& environment = "") {
    const std::string err = testDirectory() + "/stderr.txt";
    Process p;
    p.out = shellOutput(environment + " " + PARLIVOX_SIM_PATH + " " + arguments + " 2>" + err, &p.status);
    p.err = readFile(err);
    return p;
}

Process runCommand(const std::string& script) {
    const std::string in = testDirectory() + "/script.sim";
    std::ofstream(in, std::ios::binary) << script;
    return runSim(in);
}

/// What `diff -u` says between a file and a text.
std::string differences(const std::string& expectedFile, const std::string& actual) {
    const std::string actualFile = testDirectory() + "/actual.txt";
    std::ofstream(actualFile, std::ios::binary) << actual;
    return shellOutput("diff -u --label " + expectedFile + " --label actual " + expectedFile + " " + actualFile);
}

TEST(ParlivoxSim, ABadScriptExitsWithStatusTwoAndAnErrorLine) {
    const auto p = runCommand("show\nbogus 1 2\n");
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.err, "error: line 2: unknown command \"bogus\"\n");
    EXPECT_EQ(p.out, "");
}

TEST(ParlivoxSim, AScriptThatCannotBeReadOrOutputThatCannotBeWrittenIsAnError) {
    const std::string script = testDirectory() + "/show.sim";
    std::ofstream(script) << "show\n";
    struct Case {
        std::string arguments;
        int status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {testDirectory(), 2, "error: cannot read " + testDirectory() + ": Is a directory\n"},
        {"/nonexistent/script.sim", 2, "error: cannot read /nonexistent/script.sim: No such file or directory\n"},
        {script + " >/dev/full", 1, "error: cannot write the output\n"},
        {script + " >&-", 1, "error: cannot write the output\n"},
    };
    for (const auto& c : cases) {
        const auto p = runSim(c.arguments);
        EXPECT_EQ(p.status, c.status) << c.arguments;
        EXPECT_EQ(p.err, c.error) << c.arguments;
    }
}

TEST(ParlivoxSim, RunsTheShippedExamples) {
    // Each example prints exactly the file beside it, whatever the time zone.
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PARLIVOX_SOURCE_DIR) + "/examples"))
        if (entry.path().extension() == ".sim") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    ASSERT_GE(scripts.size(), 3u);
    for (const auto& script : scripts) {
        auto expected = script;
        expected.replace_extension(".expected");
        for (const char* zone : {"UTC0", "<-0330>3:30"}) {
            const auto p = runSim(script.string(), std::string("TZ='") + zone + "'");
            EXPECT_EQ(p.status, 0) << script << "\n" << p.err;
            EXPECT_EQ(p.err, "") << script;
            if (p.out != readFile(expected.string())) {
                ADD_FAILURE() << script.filename() << " in the time zone " << zone << " printed otherwise than "
                              << expected.filename() << ":\n"
                              << differences(expected.string(), p.out);
            }
        }
    }
}

}  // namespace
}  // namespace parlivox::simtool
