// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using nlohmann::json;

/// The tool's lines for the fixture's sentences, by sentence and condition.
std::map<std::pair<std::string, std::string>, json> evaluate(const std::string& options = "") {
    const std::string command = std::string(PARLIVOX_LANGEVAL_PATH) + " " + PARLIVOX_SOURCE_DIR +
                                "/tests/fixtures/language/sentences.jsonl " + PARLIVOX_LANGUAGE_DIR + options;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        out.append(buffer.data(), n);
    std::map<std::pair<std::string, std::string>, json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = json::parse(out.substr(start, end - start));
        lines[{line["sid"], line["cond"]}] = line;
    }
    return lines;
}

TEST(LangevalTest, WritesEachSentenceInTheThreeConditionsAsTheScorerReadsThem) {
    const auto lines = evaluate();
    ASSERT_EQ(lines.size(), 6u);
    const auto& right = lines.at({"ru-1", "right"});
    EXPECT_EQ(right["out"], json({"Я", "живу", "в", "городе."}));
    EXPECT_EQ(right["typed"], json({"Я", "живу", "в", "городе."}));
    // The whole sentence with the other layout on, each word fixed where it stands.
    const auto& wrong = lines.at({"ru-1", "wrong"});
    EXPECT_EQ(wrong["typed"], json({"Z", ";bde", "d", "ujhjlt/"}));
    EXPECT_EQ(wrong["out"], json({"Я", "живу", "в", "городе."}));
    // From a wrong start: after the first word is fixed, the layout is right.
    const auto& seq = lines.at({"en-1", "seq"});
    EXPECT_EQ(seq["typed"], json({"Ерфе", "is", "a", "good", "idea."}));
    EXPECT_EQ(seq["out"], json({"That", "is", "a", "good", "idea."}));
}

TEST(LangevalTest, TypesTheSentencesThroughTheWholeEngineAsTheScenarioRunnerDoes) {
    const auto lines = evaluate(" --engine");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.at({"ru-1", "right"})["out"], json({"Я", "живу", "в", "городе."}));
    EXPECT_EQ(lines.at({"ru-1", "right"})["typed"], json({"Я", "живу", "в", "городе."}));
    // From a wrong start the user had just switched to: the short first word goes with the
    // second, after which the keys type Russian.
    const auto& seq = lines.at({"ru-1", "seq"});
    EXPECT_EQ(seq["typed"], json({"Z", ";bde", "в", "городе."}));
    EXPECT_EQ(seq["out"], json({"Я", "живу", "в", "городе."}));
    EXPECT_EQ(lines.at({"en-1", "seq"})["out"], json({"That", "is", "a", "good", "idea."}));
    // Each word alone in a sentence typed wrong is the judgement's, with or without the engine.
    EXPECT_EQ(lines.at({"ru-1", "wrong"}), evaluate().at({"ru-1", "wrong"}));
}

}  // namespace
