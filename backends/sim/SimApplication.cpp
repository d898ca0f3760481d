#include "backends/sim/SimApplication.h"

#include "platform/KeyTranslation.h"

#include <algorithm>

namespace parlivox::sim {

namespace {
constexpr std::int64_t deleteKeyCode = 51;
constexpr std::int64_t cKeyCode = 8;
constexpr std::int64_t vKeyCode = 9;
}  // namespace

SimApplication::SimApplication(std::string name, std::int32_t processIdentifier)
    : name_(std::move(name)), pid_(processIdentifier) {}

std::string SimApplication::text() const { return text::join(text_); }

void SimApplication::setText(std::string_view value) {
    text_ = text::characters(value);
    setCaret(text_.size());
}

void SimApplication::setCaret(std::size_t position) {
    caret_ = std::min(position, text_.size());
    selectionStart_ = caret_;
    selectionLength_ = 0;
}

void SimApplication::select(std::size_t location, std::size_t length) {
    selectionStart_ = std::min(location, text_.size());
    selectionLength_ = std::min(length, text_.size() - selectionStart_);
    caret_ = selectionStart_ + selectionLength_;
}

std::string SimApplication::selectedText() const {
    std::vector<text::Character> selected(
        text_.begin() + static_cast<std::ptrdiff_t>(selectionStart_),
        text_.begin() + static_cast<std::ptrdiff_t>(selectionStart_ + selectionLength_));
    return text::join(selected);
}

void SimApplication::insert(std::string_view value) {
    auto start = text_.begin() + static_cast<std::ptrdiff_t>(selectionStart_);
    text_.erase(start, start + static_cast<std::ptrdiff_t>(selectionLength_));
    auto inserted = text::characters(value);
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(selectionStart_), inserted.begin(), inserted.end());
    // Re-split around the insertion point: a combining mark joins the character before it.
    text_ = text::characters(text::join(text_));
    setCaret(std::min(selectionStart_ + inserted.size(), text_.size()));
}

void SimApplication::deleteBackward() {
    if (selectionLength_ > 0) {
        insert("");
        return;
    }
    if (caret_ == 0) return;
    text_.erase(text_.begin() + static_cast<std::ptrdiff_t>(caret_ - 1));
    setCaret(caret_ - 1);
}

void SimApplication::handleKeyDown(const platform::Event& event, const KeyTranslator& translate,
                                   platform::Pasteboard& pasteboard) {
    received_.push_back(event);
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    const auto flags = event.flags();
    if (flags & platform::EventFlags::command) {
        if (keyCode == cKeyCode && !ignoresCopy_ && selectionLength_ > 0) {
            pasteboard.clearContents();
            pasteboard.setString(selectedText());
        } else if (keyCode == vKeyCode && !ignoresPaste_) {
            if (auto pasted = pasteboard.string()) insert(*pasted);
        }
        return;
    }
    if (flags & platform::EventFlags::control) return;
    if (!event.unicodeString().empty()) {
        insert(text::fromUtf16(event.unicodeString()));
        return;
    }
    if (keyCode == deleteKeyCode) {
        deleteBackward();
        return;
    }
    if (auto typed = translate(static_cast<std::uint16_t>(keyCode), platform::modifierStateFromFlags(flags)))
        insert(*typed);
}

}  // namespace parlivox::sim
