// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/langeval/EngineRun.h"

#include "runtime/VirtualRuntime.h"
#include "tools/sim/Script.h"

namespace parlivox::langeval {

namespace {

// Types whole sentences through a scenario runner by writing them as script text, then reads back
// what the front field shows and which characters the log says were appended. `runs` cuts a text
// into stretches by layout, and `type` takes such stretches for each token and turns them into key
// and toggle commands. One runner and one log serve every call, so `type` names a new app and
// empties the log before its script runs.
bool isCyrillic(char32_t c) { return c >= 0x400 && c < 0x530; }
bool isLatinLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

/// The characters the engine appended to its buffer, in the order typed: "Buffer: append 'g' [English]".
std::string appended(const std::string& log) {
    constexpr std::string_view marker = "Buffer: append '";
    std::string out;
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        const auto start = at + marker.size();
        // Searching for the quote together with " [" keeps a typed apostrophe: in "append ''' ["
        // the first match is the third quote, so one apostrophe is taken.
        const auto end = log.find("' [", start);
        if (end == std::string::npos) break;
        out += log.substr(start, end - start);
    }
    return out;
}

}  // namespace

EngineRun::EngineRun(const std::vector<std::string>& layouts, const std::filesystem::path& models, ConversionMaps maps)
    : layouts_(layouts), maps_(std::move(maps)) {
    runtime::Runtime::installShared(std::make_shared<runtime::VirtualRuntime>());
    step("layouts " + layouts_[0] + " " + layouts_[1] + "\nauto on\nsound off\n");
    runner_.monitor()->setAutomaticModeFiles({.models = models, .neverConvert = {}});
}

void EngineRun::step(const std::string& script) {
    for (const auto& command : simtool::parseScript(script)) runner_.step(command);
}

std::vector<Run> EngineRun::runs(const std::string& text, bool startLatin) const {
    std::vector<Run> out;
    bool latin = startLatin;
    for (const auto& c : text::characters(text)) {
        const auto s = c.firstScalar();
        if (isCyrillic(s)) latin = false;
        if (isLatinLetter(s)) latin = true;
        // Only this character changes side; `latin` stays for what follows. If "<" is a key of the
        // Latin layout alone, "а<б" gives three runs: Cyrillic, Latin, Cyrillic.
        bool typedLatin = latin;
        // toRussian: what the Latin layout's keys give in the Cyrillic one, toEnglish the reverse.
        if (!latin && !maps_.toEnglish.count(c) && maps_.toRussian.count(c)) typedLatin = true;
        if (latin && !maps_.toRussian.count(c) && maps_.toEnglish.count(c)) typedLatin = false;
        if (out.empty() || out.back().latin != typedLatin) out.push_back({"", typedLatin});
        out.back().text += c.utf8();
    }
    return out;
}

EngineRun::Result EngineRun::type(const std::vector<std::vector<Run>>& tokens, bool wrongStart) {
    const auto layoutOf = [&](bool latin) { return latin ? layouts_[0] : layouts_[1]; };
    // Reads the first run of the first token, so neither may be empty.
    bool meant = tokens.front().front().latin;
    std::string script =
        "app Sentence" + std::to_string(++fields_) + "\nswitch-layout " + layoutOf(wrongStart ? !meant : meant) + "\n";
    for (const auto& token : tokens) {
        for (const auto& run : token) {
            // `meant` follows the intended layout even after a wrong start, so the toggles fall in
            // the same places either way.
            if (run.latin != meant) {
                script += "switch-layout next\n";
                meant = run.latin;
            }
            script += "keys " + layoutOf(run.latin) + " " + simtool::quote(run.text) + "\n";
        }
        script += "keys " + layoutOf(meant) + " \" \"\n";
    }
    script += "idle\n";
    log_.str("");
    step(script);
    Result result;
    std::istringstream shown(runner_.desktop()->workspace().frontmost()->text());
    for (std::string chunk; shown >> chunk;) result.shown.push_back(chunk);
    // The keys gave one chunk a token, each followed by a space.
    const auto typed = appended(log_.str());
    std::size_t start = 0;
    // When the log holds fewer pieces than there are tokens, `start` passes the end and the loop
    // stops: "ab" for two tokens gives one piece.
    for (std::size_t i = 0; i < tokens.size() && start <= typed.size(); ++i) {
        const auto end = std::min(typed.find(' ', start), typed.size());
        result.typed.push_back(typed.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace parlivox::langeval
