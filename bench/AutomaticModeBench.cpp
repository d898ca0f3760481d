// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "language/Judge.h"
#include "logging/Logger.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "settings/AppSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <span>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parlivox {
namespace {

using language::Language;
using language::TypedWord;

struct Sample {
    const char* shown;
    const char* other;
    bool latin;
};

/// Words as they come: typed right and wrong, in both languages, prose and code.
constexpr Sample russianWords[] = {
    {"ghbdtn", "привет", true},
    {"rfr", "как", true},
    {"ltkf", "дела", true},
    {"Yt", "Не", true},
    {"vjue", "могу", true},
    {"yfqnb", "найти", true},
    {"afqk", "файл", true},
    {"d", "в", true},
    {"ujhjlt", "городе", true},
    {"gjkmpjdfntkm", "пользователь", true},
    {"привет", "ghbdtn", false},
    {"как", "rfr", false},
    {"настройки", "yfcnhjqrb", false},
    {"и", "b", false},
    {"the", "еру", true},
    {"configuration", "сщташпгкфешщт", true},
    {"file", "ашду", true},
    {"is", "шы", true},
    {"a", "ф", true},
    {"ершы", "this", false},
    {"шы", "is", false},
    {"ьщтшещк", "monitor", false},
    {"--force", "--ащксу", true},
    {"/etc/fstab", ".уес.аыефи", true},
    {"snake_case", "ытфлу_сфыу", true},
    {"CSS", "ЫЫЫ", true},
    {"systemd", "ынеуьв", true},
    {"grep", "пкуз", true},
    {"x2", "ч2", true},
    {"user@example.com", "гыукэучфьздуюсщь", true},
    {"неудовлетворительный", "yteljdktndjhbntkmysq", false},
    {"yteljdktndjhbntkmysq", "неудовлетворительный", true},
};

/// The same with Ukrainian on the Cyrillic side.
constexpr Sample ukrainianWords[] = {
    {"ghbdsn", "привіт", true},
    {"lzre.", "дякую", true},
    {"<elm", "Будь", true},
    {"kfcrf", "ласка", true},
    {"dslrhbq", "відкрий", true},
    {"dsryj", "вікно", true},
    {"d", "в", true},
    {"rsvyfns", "кімнаті", true},
    {"Cmjujlys", "Сьогодні", true},
    {"gjujlf", "погода", true},
    {"Vb", "Ми", true},
    {"ntktajy", "телефон", true},
    {"привіт", "ghbdsn", false},
    {"школи", "irjkb", false},
    {"і", "s", false},
    {"the", "еру", true},
    {"configuration", "сщташпгкфешщт", true},
    {"file", "ашду", true},
    {"is", "ші", true},
    {"a", "ф", true},
    {"ерші", "this", false},
    {"ші", "is", false},
    {"ьщтшещк", "monitor", false},
    {"--force", "--ащксу", true},
    {"/etc/fstab", ".уес.аіефи", true},
    {"snake_case", "ітфлу_сфіу", true},
    {"CSS", "СІІ", true},
    {"systemd", "ініеуьв", true},
    {"grep", "пкуз", true},
    {"x2", "ч2", true},
    {"user@example.com", "гіук\"учфьздуюсщь", true},
    {"yfqrhfobvb", "найкращими", true},
};

std::vector<TypedWord> sampleWords(Language cyrillic) {
    const std::span<const Sample> words = cyrillic == Language::ukrainian ? std::span<const Sample>(ukrainianWords)
                                                                          : std::span<const Sample>(russianWords);
    std::vector<TypedWord> out;
    for (const auto& w : words) {
        TypedWord t;
        t.shown = {w.shown, w.latin ? Language::english : cyrillic};
        t.other = {w.other, w.latin ? cyrillic : Language::english};
        out.push_back(t);
    }
    return out;
}

/// Resident memory of this process, in bytes.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0;
}

// One decision: both readings looked up and scored, with the three words before it as context,
// with English and the Cyrillic language given. Counters: the mean and the 99th percentile of
// single decisions, in microseconds.
void BM_AutomaticModeJudgesAWord(benchmark::State& state, Language cyrillic) {
    language::ModelSet models(PARLIVOX_LANGUAGE_DIR);
    language::Judge judge(models);
    const auto words = sampleWords(cyrillic);
    if (!models.model(Language::english) || !models.model(cyrillic)) {
        state.SkipWithError("no models");
        return;
    }
    std::size_t i = 0;
    std::vector<double> single;
    single.reserve(1 << 16);
    for (auto _ : state) {
        const auto& word = words[i % words.size()];
        const std::span<const TypedWord> before(words.data() + (i % (words.size() - 3)), 3);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(judge.judge(word, before));
        if (single.size() < single.capacity()) {
            single.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        ++i;
    }
    std::sort(single.begin(), single.end());
    double sum = 0;
    for (double d : single) sum += d;
    state.counters["mean_us"] = single.empty() ? 0 : sum / static_cast<double>(single.size());
    state.counters["p99_us"] = single.empty() ? 0 : single[single.size() * 99 / 100];
}
BENCHMARK_CAPTURE(BM_AutomaticModeJudgesAWord, EnglishRussian, Language::russian);
BENCHMARK_CAPTURE(BM_AutomaticModeJudgesAWord, EnglishUkrainian, Language::ukrainian);

// The first decision reads the models of both languages. Each load runs in a fresh process, as in
// a program that has not used the mode before: its time, and the resident memory it adds.
// English with Ukrainian is the largest pair.
void BM_AutomaticModeLoadsItsModels(benchmark::State& state, Language cyrillic) {
    double added = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            // Memory the benchmarks before freed is given back first: the models' own pages count.
            malloc_trim(0);
            const double before = residentBytes();
            const auto start = std::chrono::steady_clock::now();
            language::ModelSet models(PARLIVOX_LANGUAGE_DIR);
            language::Judge judge(models);
            benchmark::DoNotOptimize(judge.judge(sampleWords(cyrillic).front(), {}));
            const double result[2] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                      models.model(cyrillic) ? residentBytes() - before : -1};
            [[maybe_unused]] const auto written = write(fds[1], result, sizeof result);
            _exit(0);
        }
        close(fds[1]);
        double result[2] = {0, -1};
        const bool read = ::read(fds[0], result, sizeof result) == sizeof result;
        close(fds[0]);
        waitpid(child, nullptr, 0);
        if (!read || result[1] < 0) {
            state.SkipWithError("no models");
            return;
        }
        state.SetIterationTime(result[0]);
        added = std::max(added, result[1]);
    }
    state.counters["resident_MB"] = added / 1e6;
}
BENCHMARK_CAPTURE(BM_AutomaticModeLoadsItsModels, EnglishRussian, Language::russian)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_AutomaticModeLoadsItsModels, EnglishUkrainian, Language::ukrainian)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

/// A started monitor on the simulated desktop with the automatic mode on or off.
struct AutomaticMonitor {
    explicit AutomaticMonitor(bool on) {
        Logger::shared().setEnabled(false);
        monitor->setAutomaticModeFiles({.models = PARLIVOX_LANGUAGE_DIR, .neverConvert = {}});
        monitor->start();
        AppSettings::shared().setAutoConvert(on);
        desktop.runtime().runUntilIdle();
        callback = desktop.events().callbackOf(monitor->eventTap());
    }
    ~AutomaticMonitor() { AppSettings::shared().setAutoConvert(false); }

    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
    const platform::TapCallback* callback = nullptr;
};

// The tap on the keys of a word typed right ("as "), a letter and a space a time: with the mode
// off it is the tap of the program without the mode; with it on, each space asks for a decision.
void typeWords(benchmark::State& state, bool on) {
    AutomaticMonitor running(on);
    if (!running.callback) {
        state.SkipWithError("no tap");
        return;
    }
    platform::Event letter(platform::keyDown, platform::KeyCodes::a);
    platform::Event s(platform::keyDown, platform::KeyCodes::s);
    platform::Event space(platform::keyDown, platform::KeyCodes::space);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&(*running.callback)(platform::keyDown, letter));
        benchmark::DoNotOptimize(&(*running.callback)(platform::keyDown, s));
        benchmark::DoNotOptimize(&(*running.callback)(platform::keyDown, space));
        if (running.monitor->isSimulating()) state.SkipWithError("\"as\" was converted");
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
void BM_TapTypingWordsWithTheAutomaticModeOff(benchmark::State& state) { typeWords(state, false); }
void BM_TapTypingWordsWithTheAutomaticModeOn(benchmark::State& state) { typeWords(state, true); }
BENCHMARK(BM_TapTypingWordsWithTheAutomaticModeOff);
BENCHMARK(BM_TapTypingWordsWithTheAutomaticModeOn);

}  // namespace
}  // namespace parlivox
