#include "backends/fcitx5/Fcitx5FieldEditor.h"

#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "backends/fcitx5/FcitxLogStream.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>
#include <string_view>

namespace parlivox::fcitx5 {

namespace K = platform::KeyCodes;

namespace {

fcitx::Key backSpace() {
    return fcitx::Key(FcitxKey_BackSpace, fcitx::KeyStates(), Fcitx5KeyTranslator::physicalKeyCode(K::deleteKey));
}

/// What the field last reported before its cursor.
std::string reportedBeforeCursor(const fcitx::InputContext& ic) {
    const auto& surrounding = ic.surroundingText();
    const auto& text = surrounding.text();
    const auto cursor = std::min<std::size_t>(surrounding.cursor(), fcitx::utf8::length(text));
    return text.substr(0, fcitx::utf8::ncharByteLength(text.begin(), cursor));
}

}  // namespace

Fcitx5FieldEditor::~Fcitx5FieldEditor() {
    if (waitLimit_) waitLimit_->invalidate();
}

void Fcitx5FieldEditor::setTarget(fcitx::InputContext* ic) {
    if (ic == target_.get()) return;
    target_ = ic ? ic->watch() : fcitx::TrackableObjectReference<fcitx::InputContext>();
    before_.reset();
    // The field that was to show the erase is gone: nothing is left to wait for.
    if (erased_) goOn();
}

void Fcitx5FieldEditor::beginEdits() {
    editing_ = true;
    before_.reset();
}

void Fcitx5FieldEditor::endEdits() {
    editing_ = false;
    before_.reset();
}

void Fcitx5FieldEditor::sent() {
    if (sent_) sent_(before_);
}

bool Fcitx5FieldEditor::behindWaylandTextInput(const fcitx::InputContext& ic) {
    // fcitx5's frontends for input-method-v2 (wlroots) and input-method-v1 (KWin).
    const std::string_view frontend = ic.frontend();
    return frontend == "wayland_v2" || frontend == "wayland";
}

bool Fcitx5FieldEditor::hasSurroundingText(const fcitx::InputContext& ic) {
    return ic.capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText) && ic.surroundingText().isValid();
}

std::string* Fcitx5FieldEditor::textBeforeCursor(fcitx::InputContext& ic) {
    if (!hasSurroundingText(ic)) return nullptr;
    if (!editing_ || !before_) before_ = reportedBeforeCursor(ic);
    return &*before_;
}

void Fcitx5FieldEditor::afterEdits(std::function<void()> task) {
    if (erased_) {
        waiting_.push_back(std::move(task));
    } else {
        task();
    }
}

void Fcitx5FieldEditor::fieldReported(const fcitx::InputContext& ic) {
    if (!erased_ || &ic != target_.get() || !hasSurroundingText(ic)) return;
    if (reportedBeforeCursor(ic) == *erased_) goOn();
}

void Fcitx5FieldEditor::goOn() {
    erased_.reset();
    if (waitLimit_) waitLimit_->invalidate();
    waitLimit_.reset();
    while (!waiting_.empty() && !erased_) {
        auto task = std::move(waiting_.front());
        waiting_.pop_front();
        task();
    }
}

void Fcitx5FieldEditor::apply(const platform::Event& event) {
    auto* ic = target_.get();
    if (!ic || event.type() != platform::keyDown) return;
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    // Keys go out in order with the erase's keys; everything else waits until the field shows it.
    if (erased_ && (keyCode != K::deleteKey || !behindWaylandTextInput(*ic))) {
        waiting_.push_back([this, event] { apply(event); });
        return;
    }
    if (event.flags() & platform::EventFlags::command) {
        if (keyCode == K::v) paste(*ic);
        return;
    }
    if (keyCode == K::deleteKey) {
        erase(*ic);
    } else if (!event.unicodeString().empty()) {
        type(*ic, text::fromUtf16(event.unicodeString()));
    }
}

void Fcitx5FieldEditor::erase(fcitx::InputContext& ic) {
    auto* before = textBeforeCursor(ic);
    if (!before) {
        forward(ic, backSpace());
        return;
    }
    // One character is a whole grapheme, made of as many code points as it has.
    const auto lengths = text::characterLengths(*before);
    if (lengths.empty()) return;
    const std::size_t bytes = lengths.back();
    if (behindWaylandTextInput(ic)) {
        FCITX_LOGC(parlivoxLog, Debug) << "Edit: BackSpace";
        ic.forwardKey(backSpace(), false);
        ic.forwardKey(backSpace(), true);
        before->resize(before->size() - bytes);
        erased_ = *before;
        if (!waitLimit_) {
            waitLimit_ = runtime_.scheduleTimer(erasedWaitLimit, false, [this] {
                FCITX_LOGC(parlivoxLog, Debug) << "Edit: the field did not show its erase in time, going on";
                goOn();
            });
        }
        sent();
        return;
    }
    const auto codePoints = static_cast<unsigned int>(fcitx::utf8::length(before->substr(before->size() - bytes)));
    FCITX_LOGC(parlivoxLog, Debug) << "Edit: delete " << codePoints << " code point(s) before the cursor";
    ic.deleteSurroundingText(-static_cast<int>(codePoints), codePoints);
    before->resize(before->size() - bytes);
    sent();
}

void Fcitx5FieldEditor::type(fcitx::InputContext& ic, const std::string& text) {
    if (auto* before = textBeforeCursor(ic)) {
        FCITX_LOGC(parlivoxLog, Debug) << "Edit: commit " << text.size() << " byte(s)";
        ic.commitString(text);
        before->append(text);
        sent();
        return;
    }
    // A key names one code point; a character of several goes as a commit.
    const auto character = text::characters(text);
    if (character.size() == 1 && character.front().scalarCount() == 1) {
        const auto sym = fcitx::Key::keySymFromUnicode(character.front().firstScalar());
        if (sym != FcitxKey_None) {
            forward(ic, fcitx::Key(sym));
            return;
        }
    }
    ic.commitString(text);
    sent();
}

void Fcitx5FieldEditor::paste(fcitx::InputContext& ic) {
    const auto text = pasteboard_.string();
    if (!text) return;
    if (hasSurroundingText(ic) && !behindWaylandTextInput(ic)) {
        const auto& surrounding = ic.surroundingText();
        const auto cursor = surrounding.cursor();
        const auto anchor = surrounding.anchor();
        if (cursor != anchor) {
            const auto start = std::min(cursor, anchor);
            ic.deleteSurroundingText(static_cast<int>(start) - static_cast<int>(cursor),
                                     std::max(cursor, anchor) - start);
        }
    }
    // Otherwise the field replaces its own selection on commit.
    ic.commitString(*text);
    pasteboard_.pasted();
    before_.reset();
    if (sent_) sent_(std::nullopt);
}

void Fcitx5FieldEditor::forward(fcitx::InputContext& ic, const fcitx::Key& key) {
    FCITX_LOGC(parlivoxLog, Debug) << "Edit: forward a key, the field reports no surrounding text";
    ic.forwardKey(key, false);
    ic.forwardKey(key, true);
    if (sent_) sent_(std::nullopt);
}

}  // namespace parlivox::fcitx5
