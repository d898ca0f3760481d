// SPDX-License-Identifier: GPL-3.0-or-later
// parlivox-soak: random sessions on the simulated desktop, checked after every step against a
// model of what the user means; a failure prints its seed and the shortest script that repeats it.
#include "runtime/VirtualRuntime.h"
#include "tools/soak/Soak.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

constexpr const char* usage =
    "usage: parlivox-soak [--seed N] [--events N] [--seconds S | --total N] [--out DIR]\n"
    "  --seed N     the (first) session's seed; random when not given\n"
    "  --events N   input events per session (20000)\n"
    "  --seconds S  more sessions, with random seeds, until S seconds have passed\n"
    "  --total N    more sessions, with random seeds, until N events in all\n"
    "  --out DIR    where a failing script is written (.)\n";

struct Arguments {
    std::optional<std::uint64_t> seed;
    std::size_t events = 20000;
    double seconds = 0;
    std::size_t total = 0;
    std::string out = ".";
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        try {
            std::size_t end = 0;
            if (option == "--seed") {
                a.seed = std::stoull(value, &end);
            } else if (option == "--events") {
                a.events = std::stoull(value, &end);
            } else if (option == "--seconds") {
                a.seconds = std::stod(value, &end);
            } else if (option == "--total") {
                a.total = std::stoull(value, &end);
            } else if (option == "--out") {
                a.out = value;
                end = value.size();
            } else {
                return std::nullopt;
            }
            if (end != value.size() || value.empty() || value[0] == '-') return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return a;
}

/// Prints the failure and writes its script; returns where.
void reportFailure(const parlivox::soak::SoakReport& report, const std::string& directory) {
    const auto& f = *report.failure;
    std::cout << "seed " << report.seed << ": FAILED (" << f.kind << ") after step " << f.step + 1 << " of "
              << report.steps << ": " << f.message << "\n";
    if (report.minimal.empty()) return;
    const auto path =
        (std::filesystem::path(directory) / ("soak-seed-" + std::to_string(report.seed) + ".sim")).string();
    std::ofstream(path) << report.minimalScript();
    std::cout << "shortest script found (" << report.minimal.size() << " steps, " << report.minimiseRuns
              << " runs to find it), written to " << path << ":\n"
              << report.minimalScript() << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace parlivox;
    const auto arguments = parse(argc, argv);
    if (!arguments) {
        std::cerr << usage;
        return 2;
    }
    runtime::Runtime::installShared(std::make_shared<runtime::VirtualRuntime>());
    std::random_device entropy;
    auto randomSeed = [&entropy] { return (std::uint64_t{entropy()} << 32) | entropy(); };

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    const bool more = arguments->seconds > 0 || arguments->total > 0;
    std::size_t events = 0;
    std::map<std::string, std::size_t> outcomes;
    std::uint64_t seed = arguments->seed.value_or(randomSeed());
    for (;; seed = randomSeed()) {
        std::cout << "seed " << seed << ": " << std::flush;
        const auto began = elapsed();
        soak::SoakOptions options;
        options.events = arguments->events;
        const auto report = soak::soak(seed, options);
        if (report.failure) {
            std::cout << "\n";
            reportFailure(report, arguments->out);
            return 1;
        }
        events += report.events;
        for (const auto& [outcome, n] : report.outcomes) outcomes[outcome] += n;
        std::cout << report.steps << " steps, " << report.events << " events, ok (" << elapsed() - began << " s)\n";
        if (!more) break;
        if (arguments->seconds > 0 && elapsed() >= arguments->seconds) break;
        if (arguments->total > 0 && events >= arguments->total) break;
    }
    std::cout << "parlivox-soak: " << events << " events, no failure; double Shifts:";
    const char* separator = " ";
    for (const auto& [outcome, n] : outcomes) {
        std::cout << separator << outcome << " " << n;
        separator = ", ";
    }
    std::cout << "\n";
    return 0;
}
