// SPDX-License-Identifier: GPL-3.0-or-later
// parlivox-langeval: runs the automatic mode's judgement over sentences and writes what the field
// holds afterwards, in the scorer's format (one JSON line per sentence and condition).
//   parlivox-langeval SENTENCES.jsonl MODELS_DIR [--layouts us,ru] [--tune NAME=VALUE]... [--why]
//                     [--engine]
// Conditions: right (each word typed in its own layout), wrong (the whole sentence typed in the
// other layout, each word decided where it stands), seq (typed from a wrong start, the user
// toggling the layout where the intended one changes; a conversion switches the layout).
// --engine types right and seq through the whole engine on the simulated desktop, as the scenario
// runner's scripts type them, instead of asking the judgement word by word.
#include "backends/sim/SimDesktop.h"
#include "language/Judge.h"
#include "language/Letters.h"
#include "layout/LayoutMapping.h"
#include "runtime/VirtualRuntime.h"
#include "tools/langeval/EngineRun.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace parlivox;
using language::Language;
using nlohmann::json;

struct Keys {
    ConversionMaps maps;
    Language cyrillic = Language::russian;

    /// What the keys that type `text` in the layout `intended` type in the layout `current`.
    std::string typed(const std::string& text, bool intendedLatin, bool currentLatin) const {
        if (intendedLatin == currentLatin) return text;
        const auto& map = intendedLatin ? maps.toRussian : maps.toEnglish;
        std::string out;
        for (const auto& c : text::characters(text)) {
            const auto it = map.find(c);
            out += it == map.end() ? c.utf8() : it->second.utf8();
        }
        return out;
    }
    Language language(bool latin) const { return latin ? Language::english : cyrillic; }
};

bool isCyrillic(char32_t c) { return c >= 0x400 && c < 0x530; }
bool isLatinLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

struct Token {
    std::string intended;
    std::string layout;  // us, ru or mixed
};

struct Field {
    std::vector<language::TypedWord> words;  // as they stand, with the other reading
    std::vector<std::string> typed;
};

class Evaluation {
public:
    Evaluation(const Keys& keys, language::Judge& judge, bool why) : keys_(keys), judge_(judge), why_(why) {}

    /// The word typed with `latin` current; decides it and returns whether the layout is Latin after.
    /// `switched`: the user switched the layout just before it, which the mode respects.
    bool type(Field& field, const std::string& typed, bool latin, bool switched, const std::string& label) {
        language::TypedWord word;
        word.shown = {typed, keys_.language(latin)};
        word.other = {keys_.typed(typed, latin, !latin), keys_.language(!latin)};
        word.layoutChosen = switched;
        const auto verdict = judge_.judge(word, field.words);
        field.typed.push_back(typed);
        if (verdict.convert) {
            for (std::size_t k = 0; k < verdict.previousWords; ++k) {
                auto& p = field.words[field.words.size() - 1 - k];
                std::swap(p.shown, p.other);
                p.converted = true;
            }
            std::swap(word.shown, word.other);
            word.converted = true;
            latin = !latin;
        }
        if (why_) {
            std::cerr << label << " " << typed << " -> " << word.shown.text << "  margin " << verdict.margin << " "
                      << verdict.reason << (verdict.previousWords ? " +previous" : "") << "\n";
        }
        field.words.push_back(std::move(word));
        return latin;
    }

    json line(const std::string& sid, const char* condition, const Field& field) const {
        json out = json::array();
        for (const auto& w : field.words) out.push_back(w.shown.text);
        return {{"sid", sid}, {"cond", condition}, {"out", out}, {"typed", field.typed}};
    }

private:
    const Keys& keys_;
    language::Judge& judge_;
    bool why_;
};

/// The runs of one script in a token typed with layouts mixed: each with its layout.
std::vector<std::pair<std::string, bool>> runs(const std::string& text, bool startLatin) {
    std::vector<std::pair<std::string, bool>> out;
    bool latin = startLatin;
    for (const auto& c : text::characters(text)) {
        const auto s = c.firstScalar();
        if (isCyrillic(s)) latin = false;
        if (isLatinLetter(s)) latin = true;
        if (out.empty() || out.back().second != latin) out.emplace_back("", latin);
        out.back().first += c.utf8();
    }
    return out;
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: parlivox-langeval SENTENCES.jsonl MODELS_DIR [--layouts us,ru] [--tune NAME=VALUE]... "
                     "[--why] [--only SID] [--engine]\n";
        return 2;
    }
    std::vector<std::string> layouts{"us", "ru"};
    language::Tuning tuning;
    bool why = false, engine = false;
    std::string only;
    const std::map<std::string, double*> knobs{{"threshold", &tuning.threshold},
                                               {"shortThreshold", &tuning.shortThreshold},
                                               {"contextBonus", &tuning.contextBonus},
                                               {"knownFloor", &tuning.knownFloor},
                                               {"unknownPrior", &tuning.unknownPrior},
                                               {"frequentLevel", &tuning.frequentLevel},
                                               {"previousThreshold", &tuning.previousThreshold},
                                               {"codeThreshold", &tuning.codeThreshold},
                                               {"unknownOtherCost", &tuning.unknownOtherCost},
                                               {"chosenThreshold", &tuning.chosenThreshold}};
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--why") {
            why = true;
        } else if (a == "--engine") {
            engine = true;
        } else if (a == "--layouts" && i + 1 < argc) {
            std::string list = argv[++i];
            layouts.clear();
            std::stringstream s(list);
            for (std::string l; std::getline(s, l, ',');) layouts.push_back(l);
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--tune" && i + 1 < argc) {
            const std::string t = argv[++i];
            const auto eq = t.find('=');
            const auto knob = knobs.find(t.substr(0, eq));
            if (eq == std::string::npos || knob == knobs.end()) throw std::runtime_error("unknown knob " + t);
            *knob->second = std::stod(t.substr(eq + 1));
        } else {
            throw std::runtime_error("unknown argument " + a);
        }
    }

    runtime::VirtualRuntime scratch;
    sim::SimDesktop::Options options;
    options.layouts = layouts;
    options.runtime = &scratch;
    sim::SimDesktop desktop(options);
    Keys keys;
    auto maps = LayoutMapping::makeConversionMaps(desktop.inputSources().find(layouts[0]),
                                                  desktop.inputSources().find(layouts[1]), options.keyboardType);
    if (!maps) throw std::runtime_error("the layouts give no conversion maps");
    keys.maps = std::move(*maps);
    keys.cyrillic = language::cyrillicLanguageOfLayout(layouts[1]).value_or(Language::russian);

    language::ModelSet models(argv[2]);
    models.onError = [](const std::string& e) { std::cerr << "model: " << e << "\n"; };
    language::Judge judge(models, tuning);
    Evaluation evaluation(keys, judge, why);
    std::unique_ptr<langeval::EngineRun> engineRun;
    if (engine) engineRun = std::make_unique<langeval::EngineRun>(layouts, argv[2], keys.maps);

    std::ifstream in(argv[1]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const auto s = json::parse(line);
        const std::string sid = s["sid"];
        if (!only.empty() && sid != only) continue;
        std::vector<Token> tokens;
        for (const auto& t : s["tokens"]) tokens.push_back({t["t"], t["lay"]});
        const bool latinSentence = s["lang"] == "en";

        Field right, wrong, seq;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const auto latinOf = [&](const Token& t) { return t.layout == "mixed" ? latinSentence : t.layout == "us"; };
            const bool latin = latinOf(tokens[i]);
            evaluation.type(right, tokens[i].intended, latin, i > 0 && latin != latinOf(tokens[i - 1]), "R");
        }
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // The whole sentence with the other layout on: each key gives its other character.
            const auto& t = tokens[i];
            std::string typed;
            for (const auto& [part, latin] : runs(t.intended, latinSentence))
                typed += keys.typed(part, latin, !latinSentence);
            evaluation.type(wrong, typed, !latinSentence, false, "W");
        }
        {
            const auto intendedLatin = [&](const Token& t) {
                return t.layout == "mixed" ? runs(t.intended, latinSentence).front().second : t.layout == "us";
            };
            bool current = !intendedLatin(tokens.front());
            bool meant = intendedLatin(tokens.front());
            for (const auto& t : tokens) {
                std::string typed;
                bool switched = false;
                for (const auto& [part, latin] : runs(t.intended, intendedLatin(t))) {
                    if (latin != meant) {  // the user's own toggle where the language changes
                        current = !current;
                        meant = latin;
                        switched = true;
                    }
                    typed += keys.typed(part, latin, current);
                }
                const bool after = evaluation.type(seq, typed, current, switched, "S");
                current = after;
            }
        }
        if (engineRun) {
            std::vector<std::vector<langeval::Run>> meant;
            for (const auto& t : tokens) {
                const bool latin = t.layout == "mixed" ? latinSentence : t.layout == "us";
                meant.push_back(engineRun->runs(t.intended, latin));
            }
            for (const auto* condition : {"right", "seq"}) {
                const auto typed = engineRun->type(meant, std::string_view(condition) == "seq");
                json line{{"sid", sid}, {"cond", condition}, {"out", typed.shown}, {"typed", typed.typed}};
                std::cout << line.dump() << "\n";
            }
            std::cout << evaluation.line(sid, "wrong", wrong).dump() << "\n";
            continue;
        }
        std::cout << evaluation.line(sid, "right", right).dump() << "\n";
        std::cout << evaluation.line(sid, "wrong", wrong).dump() << "\n";
        std::cout << evaluation.line(sid, "seq", seq).dump() << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "parlivox-langeval: " << error.what() << "\n";
        return 1;
    }
}
