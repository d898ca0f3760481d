// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "layout/LayoutTypes.h"
#include "tools/sim/ScenarioRunner.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::langeval {

/// One chunk of a sentence as meant: its text and whether the Latin layout types it.
struct Run {
    std::string text;
    bool latin = false;
};

/// A sentence typed through the whole engine on the simulated desktop, as the scenario runner's
/// users type it: a fresh field, the layout set first, `keys` one every 0.08 s, the user's own
/// toggle (`switch-layout next`) where the layout meant changes.
class EngineRun {
public:
    /// `layouts`: the Latin and the Cyrillic one ("us", "ru").
    EngineRun(const std::vector<std::string>& layouts, const std::filesystem::path& models, ConversionMaps maps);

    struct Result {
        std::vector<std::string> shown;  // the field's chunks afterwards
        std::vector<std::string> typed;  // what the keys gave, before the mode acted
    };
    /// Each token's runs, in order; `wrongStart`: the field begins in the other layout.
    Result type(const std::vector<std::vector<Run>>& tokens, bool wrongStart);

    /// The runs of `text` meant in one layout or the other: a letter belongs to its script, a
    /// mark to the layout of the letters before it unless only the other layout has its key
    /// ("<" in Russian text).
    std::vector<Run> runs(const std::string& text, bool startLatin) const;

private:
    void step(const std::string& script);

    std::vector<std::string> layouts_;
    ConversionMaps maps_;
    std::ostringstream log_;
    simtool::ScenarioRunner runner_{log_};
    std::size_t fields_ = 0;
};

}  // namespace parlivox::langeval
