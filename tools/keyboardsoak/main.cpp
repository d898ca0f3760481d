// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions on a keyboard of the computer's own, counted: parlivox-keyboard-soak PARLIVOX
// TESTWINDOW [--conversions N] [--seed S]. Runs on a private nested X server; prints each
// conversion that came out wrong and the totals.
#include "tools/keyboardsoak/KeyboardSoak.h"

#include <iostream>
#include <random>
#include <string>

int main(int argc, char** argv) {
    using namespace parlivox::keyboardsoak;
    Options options;
    options.seed = std::random_device{}();
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--conversions" && i + 1 < argc) {
            options.conversions = std::stoul(argv[++i]);
        } else if (argument == "--seed" && i + 1 < argc) {
            options.seed = std::stoull(argv[++i]);
        } else {
            plain.push_back(argument);
        }
    }
    if (plain.size() != 2) {
        std::cerr << "usage: parlivox-keyboard-soak PARLIVOX TESTWINDOW [--conversions N] [--seed S]\n";
        return 2;
    }
    options.program = plain[0];
    options.testWindow = plain[1];
    options.report = &std::cout;
    std::cout << "seed " << options.seed << "\n";
    try {
        const auto totals = run(options);
        std::cout << "conversions " << totals.conversions << ", right " << totals.right
                  << ", characters erased wrongly " << totals.wronglyErased << ", keys lost " << totals.lost
                  << ", keys reordered " << totals.reordered << ", characters extra " << totals.extra << "\n";
        return totals.right == totals.conversions ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "parlivox-keyboard-soak: " << error.what() << "\n";
        return 1;
    }
}
