// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/Minimiser.h"

#include "text/Character.h"

namespace parlivox::soak {

namespace {

/// The text of a step that has one worth shortening.
std::string* textOf(Step& step) {
    if (auto* s = std::get_if<steps::Type>(&step)) return &s->text;
    if (auto* s = std::get_if<steps::Text>(&step)) return &s->text;
    if (auto* s = std::get_if<steps::DoubleShiftTypingOn>(&step)) return &s->text;
    if (auto* s = std::get_if<steps::Pasteboard>(&step); s && s->kind == steps::Pasteboard::Kind::text) return &s->text;
    return nullptr;
}

/// The step with smaller numbers, most simplifying first.
std::vector<Step> smaller(const Step& step) {
    std::vector<Step> variants;
    if (const auto* s = std::get_if<steps::Select>(&step)) {
        if (s->location > 0) variants.push_back(steps::Select{0, s->length});
        if (s->location > 1) variants.push_back(steps::Select{s->location / 2, s->length});
        if (s->length > 1) variants.push_back(steps::Select{s->location, 1});
        if (s->length > 2) variants.push_back(steps::Select{s->location, s->length / 2});
    } else if (const auto* c = std::get_if<steps::Caret>(&step)) {
        if (c->position > 0) variants.push_back(steps::Caret{0});
        if (c->position > 1) variants.push_back(steps::Caret{c->position / 2});
    } else if (const auto* d = std::get_if<steps::DoubleShiftTypingOn>(&step); d && d->deletes > 0) {
        variants.push_back(steps::DoubleShiftTypingOn{d->text, d->deletes - 1});
    }
    return variants;
}

}  // namespace

Minimiser::Minimiser(Run run, std::string kind, std::size_t maxRuns, double maxSeconds)
    : run_(std::move(run)),
      kind_(std::move(kind)),
      maxRuns_(maxRuns),
      deadline_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(maxSeconds))) {}

bool Minimiser::spent() const { return runs_ >= maxRuns_ || std::chrono::steady_clock::now() >= deadline_; }

bool Minimiser::fails(const std::vector<Step>& candidate) {
    ++runs_;
    const auto outcome = run_(candidate);
    if (outcome.result != Outcome::Result::failed || outcome.failure.kind != kind_) return false;
    failure_ = outcome.failure;
    return true;
}

template <typename T>
std::vector<T> Minimiser::reduce(std::vector<T> items, const std::function<bool(const std::vector<T>&)>& stillFails) {
    std::size_t chunks = 2;
    while (items.size() >= 2 && !spent()) {
        const std::size_t size = items.size();
        chunks = std::min(chunks, size);
        bool removed = false;
        for (std::size_t i = 0; i < chunks && !spent(); ++i) {
            const auto from = static_cast<std::ptrdiff_t>(i * size / chunks);
            const auto to = static_cast<std::ptrdiff_t>((i + 1) * size / chunks);
            std::vector<T> candidate(items.begin(), items.begin() + from);
            candidate.insert(candidate.end(), items.begin() + to, items.end());
            if (stillFails(candidate)) {
                items = std::move(candidate);
                chunks = std::max<std::size_t>(chunks - 1, 2);
                removed = true;
                break;
            }
        }
        if (!removed) {
            if (chunks >= size) break;
            chunks = std::min(size, chunks * 2);
        }
    }
    return items;
}

std::vector<Step> Minimiser::minimise(std::vector<Step> failing, const Failure& failure) {
    failure_ = failure;
    // Whatever comes after the failure cannot matter to it.
    failing.resize(std::min(failing.size(), failure.step + 1));
    // Simpler steps may need fewer others before them: again until nothing changes.
    for (bool simpler = true; simpler && !spent();) {
        failing = reduce<Step>(std::move(failing), [this](const std::vector<Step>& c) { return fails(c); });
        simpler = shrinkNumbers(failing);
        simpler = shrinkTexts(failing) || simpler;
    }
    return failing;
}

bool Minimiser::shrinkNumbers(std::vector<Step>& steps) {
    bool changed = false;
    for (std::size_t i = 0; i < steps.size() && !spent(); ++i) {
        for (bool again = true; again && !spent();) {
            again = false;
            for (auto& variant : smaller(steps[i])) {
                std::vector<Step> candidate = steps;
                candidate[i] = std::move(variant);
                if (fails(candidate)) {
                    steps = std::move(candidate);
                    changed = again = true;
                    break;
                }
            }
        }
    }
    return changed;
}

bool Minimiser::shrinkTexts(std::vector<Step>& steps) {
    bool changed = false;
    for (std::size_t i = 0; i < steps.size() && !spent(); ++i) {
        std::string* text = textOf(steps[i]);
        if (!text || text->empty()) continue;
        std::vector<std::string> characters;
        for (const auto& c : text::characters(*text)) characters.push_back(c.utf8());
        auto withText = [&steps, i](const std::vector<std::string>& kept) {
            std::vector<Step> candidate = steps;
            std::string joined;
            for (const auto& c : kept) joined += c;
            *textOf(candidate[i]) = joined;
            return candidate;
        };
        const std::size_t before = characters.size();
        // Nothing at all may do as well.
        if (fails(withText({}))) {
            characters.clear();
        } else {
            characters = reduce<std::string>(
                std::move(characters), [&](const std::vector<std::string>& kept) { return fails(withText(kept)); });
        }
        changed = changed || characters.size() != before;
        steps = withText(characters);
    }
    return changed;
}

}  // namespace parlivox::soak
