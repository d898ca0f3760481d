// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/Soak.h"

#include "platform/KeyCodes.h"
#include "text/Character.h"
#include "tools/sim/Script.h"
#include "tools/soak/IntentModel.h"
#include "tools/soak/IsolatedRun.h"
#include "tools/soak/SessionCheck.h"
#include "tools/soak/SessionGenerator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace parlivox::soak {
namespace {

using namespace steps;

platform::Pasteboard::Contents plainText(const std::string& text) {
    return {{platform::Pasteboard::plainTextType, text}};
}

/// The model's predictions, stated by hand, and the engine held to them on the same steps.
class IntentModelTest : public ::testing::Test {
protected:
    explicit IntentModelTest(SessionSetup setup = {}) : setup(std::move(setup)) {}
    void act(const Step& step) {
        session.push_back(step);
        model.apply(step);
    }
    const FieldModel& field() const { return model.frontmost().field; }
    void expectTheEngineAgrees() {
        const auto outcome = runChecked(setup, facts, session);
        EXPECT_EQ(outcome.result, Outcome::Result::passed)
            << outcome.failure.kind << " after step " << outcome.failure.step << ": " << outcome.failure.message
            << outcome.error << "\n"
            << script(setup, session);
    }

    SessionSetup setup;
    LayoutFacts facts{setup};
    IntentModel model{setup, facts};
    std::vector<Step> session;
};

TEST_F(IntentModelTest, AWordTypedInTheWrongLayoutTurnsIntoTheOtherAndBack) {
    act(Type{"ghbdtn"});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привет");
    EXPECT_EQ(model.word(), "привет");
    EXPECT_EQ(model.layout(), "ru");
    EXPECT_EQ(model.sounds(), 1u);
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "ghbdtn");
    EXPECT_EQ(model.layout(), "us");
    EXPECT_EQ(model.sounds(), 2u);
    EXPECT_TRUE(model.pasteboard().empty()) << "a word leaves the pasteboard alone";
    expectTheEngineAgrees();
}

class IntentModelOnUkrainianTest : public IntentModelTest {
protected:
    IntentModelOnUkrainianTest() : IntentModelTest({{"us", "ua"}, false}) {}
};

TEST_F(IntentModelOnUkrainianTest, UkrainianIsTheCyrillicSide) {
    act(Type{"ghbdsn"});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привіт");
    EXPECT_EQ(model.layout(), "ua");
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "ghbdsn");
    EXPECT_EQ(model.layout(), "us");
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, OnlyTheLastWordAndTheSpaceAfterItAreConverted) {
    act(Text{"keep "});
    act(Type{"ntrcn ghbdtn "});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "keep ntrcn привет ");
    EXPECT_EQ(field().caret(), 18u);
    act(Key{platform::KeyCodes::deleteKey});
    act(Key{platform::KeyCodes::deleteKey});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "keep ntrcn ghbdt") << "the word lost a space and a letter, and turned back";
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, KeysTypedDuringAConversionFollowItInTheLayoutItLeft) {
    act(Type{"ghbdtn"});
    act(DoubleShiftTypingOn{"zx", 1});
    EXPECT_EQ(field().text(), "приветя");
    EXPECT_EQ(model.word(), "приветя");
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "ghbdtnz");
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, ASelectionIsConvertedWhereItStandsAndThePasteboardComesBackWhole) {
    act(Text{"say ghbdtn now"});
    act(Select{4, 6});
    act(Pasteboard{Pasteboard::Kind::image, {}});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "say привет now");
    EXPECT_EQ(field().caret(), 10u);
    EXPECT_EQ(model.pasteboard(), IntentModel::image());
    act(Pasteboard{Pasteboard::Kind::none, {}});
    act(Select{0, 3});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "ыфн привет now");
    EXPECT_EQ(model.pasteboard(), plainText("ыфн")) << "an empty pasteboard keeps the converted text";
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, AnInaccessibleApplicationsSelectionIsCopiedAndPastedOver) {
    act(App{"Terminal", true});
    act(Text{"ghbdtn"});
    act(Select{0, 6});
    act(Pasteboard{Pasteboard::Kind::text, "saved"});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привет");
    EXPECT_EQ(model.pasteboard(), plainText("saved"));
    act(Ignore{"copy"});
    act(Select{0, 6});
    act(Pasteboard{Pasteboard::Kind::none, {}});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привет") << "an application that copies nothing gets nothing";
    EXPECT_TRUE(model.pasteboard().empty()) << "the pasteboard stays as it was";
    EXPECT_EQ(model.layout(), "ru");
    act(Ignore{"paste"});
    act(Select{0, 6});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привет") << "the paste is ignored";
    EXPECT_EQ(model.layout(), "ru") << "a paste never taken switches nothing";
    EXPECT_TRUE(model.pasteboard().empty()) << "nothing converted: the pasteboard is back as it was";
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, ASelectionsLayoutIsGuessedFromItsLetters) {
    act(Text{"ghbdtn привет"});
    act(Select{0, 13});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "привет ghbdtn") << "the space goes with the letters before it";
    EXPECT_EQ(model.layout(), "ru") << "seven characters to Russian, six to English";
    act(Text{"2024"});
    act(Select{0, 4});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "2024");
    EXPECT_EQ(model.layout(), "ru");
    EXPECT_EQ(model.sounds(), 1u) << "nothing changed, nothing happens";
    expectTheEngineAgrees();
}

TEST_F(IntentModelTest, BoundariesEndTheWordSoThatADoubleShiftCopiesInstead) {
    const std::vector<Step> boundaries = {
        Key{platform::KeyCodes::returnKey},
        Key{platform::KeyCodes::escape},
        Key{platform::KeyCodes::c, false, true},
        Click{"right"},
        SwitchLayout{"ru"},
        // One off the accessibility bus: one on it says nothing is selected, and gets no copy.
        App{"Notes", true},
    };
    for (const auto& boundary : boundaries) {
        act(Type{model.layout() == "ru" ? "фи" : "ab"});
        act(boundary);
        EXPECT_EQ(model.word(), "") << scriptLines(boundary).at(0);
    }
    act(SwitchLayout{"us"});
    act(Type{"ab"});
    act(SwitchLayout{"us"});
    EXPECT_EQ(model.word(), "ab") << "picking the layout in use changes nothing";
    act(Key{platform::KeyCodes::tab});
    act(DoubleShift{});
    EXPECT_EQ(field().text(), "ab");
    EXPECT_TRUE(model.pasteboard().empty());
    expectTheEngineAgrees();
}

TEST(SessionGenerator, TheSameSeedGivesTheSameSession) {
    auto session = [](std::uint64_t seed) {
        const auto setup = SessionGenerator::setupFor(seed);
        const LayoutFacts facts(setup);
        return script(setup, SessionGenerator(seed, setup, facts).generate(2000));
    };
    EXPECT_EQ(session(5), session(5));
    EXPECT_NE(session(5), session(6));
}

TEST(SessionGenerator, ASessionTakesEveryStepAndEndsDoubleShiftsEveryWay) {
    const SessionSetup setup = SessionGenerator::setupFor(1);
    const LayoutFacts facts(setup);
    SessionGenerator generator(1, setup, facts);
    const auto steps = generator.generate(20000);
    std::set<std::size_t> kinds;
    std::size_t events = 0;
    for (const auto& step : steps) {
        kinds.insert(step.index());
        events += inputEvents(step);
        for (const auto& line : scriptLines(step)) EXPECT_NO_THROW(simtool::parseScript(line)) << line;
    }
    EXPECT_EQ(kinds.size(), std::variant_size_v<Step>);
    EXPECT_GE(events, 20000u);
    for (const char* outcome :
         {"word converted", "selection converted", "selection converted, paste ignored", "copy converted",
          "copy converted, paste ignored", "nothing copied", "typed on during a conversion"})
        EXPECT_GE(generator.model().outcomes().count(outcome), 1u) << outcome;
}

/// The bounded run: whole sessions of a few seeds, a failure printed as its shortest script.
class BoundedSoak : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BoundedSoak, EveryStepLeavesTheDesktopAsTheUserMeantIt) {
    SoakOptions options;
    options.events = 7000;
    options.maxMinimiseSeconds = 120;
    const auto report = soak(GetParam(), options);
    EXPECT_GE(report.events, options.events);
    ASSERT_FALSE(report.failure) << "seed " << report.seed << ": " << report.failure->kind << " after step "
                                 << report.failure->step + 1 << ": " << report.failure->message
                                 << "\nshortest script found:\n"
                                 << report.minimalScript();
}

INSTANTIATE_TEST_SUITE_P(Seeds, BoundedSoak, ::testing::Values(1, 2, 3));

/// The soak sees a fault planted in the desktop, and shortens it to a script of its own.
class SoakSabotage : public ::testing::Test {
protected:
    /// The fault's trigger: the field ends with a Cyrillic letter.
    static bool endsInCyrillic(sim::SimDesktop& desktop) {
        auto* app = desktop.workspace().frontmost();
        const auto characters = text::characters(app ? app->text() : "");
        if (characters.empty()) return false;
        const char32_t last = characters.back().firstScalar();
        return last >= 0x0400 && last <= 0x04FF;
    }
    /// No step of the script can go and leave it failing alike; without the fault it passes.
    static void expectOneMinimal(const SoakReport& report, const Sabotage& sabotage) {
        const LayoutFacts facts(report.setup);
        for (std::size_t i = 0; i < report.minimal.size(); ++i) {
            auto shorter = report.minimal;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
            const auto outcome = runIsolated(report.setup, facts, shorter, sabotage);
            EXPECT_FALSE(outcome.result == Outcome::Result::failed && outcome.failure.kind == report.failure->kind)
                << "step " << i << " was not needed:\n"
                << report.minimalScript();
        }
        EXPECT_EQ(runIsolated(report.setup, facts, report.minimal).result, Outcome::Result::passed);
    }
};

TEST_F(SoakSabotage, AFieldThatLosesACharacterIsReportedWithItsShortestScript) {
    SoakOptions options;
    options.events = 1500;
    options.sabotage = [](sim::SimDesktop& desktop) {
        if (endsInCyrillic(desktop)) desktop.workspace().frontmost()->deleteBackward();
    };
    const auto report = soak(1, options);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->kind, "field");
    EXPECT_EQ(report.minimalFailure.kind, "field");
    EXPECT_LE(report.minimal.size(), 2u) << report.minimalScript();
    const std::string script = report.minimalScript();
    EXPECT_TRUE(script.starts_with("# parlivox-soak seed 1: field after step ")) << script;
    EXPECT_TRUE(script.ends_with("show\n")) << script;
    EXPECT_NO_THROW(simtool::parseScript(script));
    expectOneMinimal(report, options.sabotage);
}

TEST_F(SoakSabotage, ACrashIsAFailureOfTheStepItHappenedIn) {
    SoakOptions options;
    options.events = 1500;
    options.sabotage = [](sim::SimDesktop& desktop) {
        if (endsInCyrillic(desktop)) std::abort();
    };
    const auto report = soak(1, options);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->kind, "crash");
    EXPECT_NE(report.failure->message.find("signal 6"), std::string::npos) << report.failure->message;
    EXPECT_LE(report.minimal.size(), 2u) << report.minimalScript();
    expectOneMinimal(report, options.sabotage);
}

struct Process {
    int status = -1;
    std::string out;
};

Process runSoak(const std::string& arguments) {
    Process p;
    std::FILE* pipe = ::popen((std::string(PARLIVOX_SOAK_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return p;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) p.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

TEST(ParlivoxSoak, RunsASessionOfTheSeedGiven) {
    const auto p = runSoak("--seed 3 --events 300");
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_TRUE(p.out.starts_with("seed 3: ")) << p.out;
    EXPECT_NE(p.out.find("events, no failure; double Shifts: "), std::string::npos) << p.out;
}

TEST(ParlivoxSoak, ABadArgumentPrintsTheUsage) {
    for (const char* arguments : {"--seed", "--seed x", "--events -3", "--colour red"}) {
        const auto p = runSoak(arguments);
        EXPECT_EQ(p.status, 2) << arguments;
        EXPECT_TRUE(p.out.starts_with("usage: parlivox-soak")) << arguments << ": " << p.out;
    }
}

}  // namespace
}  // namespace parlivox::soak
