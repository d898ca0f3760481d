// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimLayoutServices.h"
#include "layout/LayoutMapping.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace parlivox {
namespace {

/// Real us and ru layouts installed as the engine's services.
struct LayoutBenchDesk : sim::SimLayoutServices {
    LayoutBenchDesk() { Logger::shared().setEnabled(false); }

    platform::InputSourceRef english = sources.addLayout("us");
    platform::InputSourceRef russian = sources.addLayout("ru");
};

namespace K = platform::KeyCodes;

// One key press in the Russian layout (Cyrillic output, the slower case), cycling through the keys,
// as the keyboard monitor translates each key it buffers.
void BM_CharactersFromKeyCode(benchmark::State& state) {
    LayoutBenchDesk desk;
    desk.sources.setCurrent(desk.russian);
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& characters =
            mapping.charactersFromKeyCode(K::characterKeys[i % K::characterKeys.size()], (i & 64) ? 2 : 0);
        benchmark::DoNotOptimize(characters.data());
        ++i;
    }
    mapping.stopLayoutChangeNotifications();
}
BENCHMARK(BM_CharactersFromKeyCode);

// Both maps from the key data of us and ru: 188 translations and the pairing.
void BM_MakeConversionMaps(benchmark::State& state) {
    LayoutBenchDesk desk;
    for (auto _ : state) {
        auto maps = LayoutMapping::makeConversionMaps(desk.english, desk.russian, platform::KeyboardTypes::ansi);
        benchmark::DoNotOptimize(maps);
    }
}
BENCHMARK(BM_MakeConversionMaps)->Unit(benchmark::kMicrosecond);

// English and Russian words mixed, so the text takes the full Unicode path, not the ASCII one.
std::string tenThousandCharacters() {
    const std::vector<std::string> words = {"ghbdtn", "руддщ", "rfr", "цщкдв", "nt[ybrf,", "z", "ьфсршту", "gbie!"};
    std::string text;
    std::size_t count = 0;
    for (std::size_t i = 0; count < 10'000; ++i) {
        for (const auto& c : text::characters(words[i % words.size()])) {
            if (count == 10'000) break;
            text += c.utf8();
            ++count;
        }
        if (count < 10'000) {
            text += ' ';
            ++count;
        }
    }
    return text;
}

// A pasted or selected text: segmentation, layout resolution and the lookups, maps already built.
void BM_ConvertTenThousandCharacterText(benchmark::State& state) {
    LayoutBenchDesk desk;
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    const std::string text = tenThousandCharacters();
    mapping.convert(std::string_view("warm"));  // builds and caches the maps
    for (auto _ : state) {
        auto result = mapping.convert(std::string_view(text));
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
    mapping.stopLayoutChangeNotifications();
}
BENCHMARK(BM_ConvertTenThousandCharacterText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
