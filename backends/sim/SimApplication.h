// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimPasteboard.h"
#include "backends/sim/SimTextField.h"
#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::sim {

/// A simulated application with one focused text field. Positions and lengths count
/// user-perceived characters.
class SimApplication {
public:
    /// What a plain key types in the current layout (key code, modifier-key state), if anything,
    /// composed with the dead key the state says is waiting; it leaves the state for the next key.
    using KeyTranslator = std::function<std::optional<std::string>(std::uint16_t keyCode, std::uint32_t modifiers,
                                                                   std::uint32_t& deadKeyState)>;

    SimApplication(std::string name, std::int32_t processIdentifier);

    const std::optional<std::string>& localizedName() const { return name_; }
    void setLocalizedName(std::optional<std::string> name) { name_ = std::move(name); }
    std::int32_t processIdentifier() const { return pid_; }

    /// When false, every accessibility request to this application fails.
    bool isAccessible() const { return accessible_; }
    void setAccessible(bool accessible) { accessible_ = accessible; }
    /// A terminal emulator: its field is a command line.
    bool isTerminal() const { return terminal_; }
    void setTerminal(bool terminal) { terminal_ = terminal; }

    /// A busy application (LibreOffice under load) loses a posted key that comes less than
    /// `seconds` after the one posted before; 0 (the default) loses none.
    void setLosesKeysCloserThan(double seconds) { losesKeysCloserThan_ = seconds; }
    /// Whether it takes a key that comes `seconds` after the one before it.
    bool takesKeyAfter(double seconds) const { return seconds >= losesKeysCloserThan_; }

    bool ignoresCopy() const { return ignoresCopy_; }
    bool ignoresPaste() const { return ignoresPaste_; }
    void setIgnoresCopy(bool ignores) { ignoresCopy_ = ignores; }
    void setIgnoresPaste(bool ignores) { ignoresPaste_ = ignores; }

    // The focused field.
    std::string text() const { return field_.text(); }
    void setText(std::string_view text) { field_.setText(text); }
    std::size_t caret() const { return field_.caret(); }
    void setCaret(std::size_t position) { field_.setCaret(position); }
    std::size_t selectionLocation() const { return field_.selectionLocation(); }
    std::size_t selectionLength() const { return field_.selectionLength(); }
    void select(std::size_t location, std::size_t length) { field_.select(location, length); }
    std::string selectedText() const { return field_.selectedText(); }
    void insert(std::string_view text) { field_.insert(text); }
    void deleteBackward() { field_.deleteBackward(); }

    /// Applies one key-down event the way a text field would: Delete erases, a Unicode string
    /// is inserted, Cmd+C / Cmd+V copy and paste, other Cmd or Ctrl combinations do nothing,
    /// a plain key types what `translate` gives for it. A dead key waits for the next key: Delete
    /// then takes back the accent alone, and anything else but a plain key drops it.
    void handleKeyDown(const platform::Event& event, const KeyTranslator& translate, SimPasteboard& pasteboard);

    /// Whether a dead key waits for the next key.
    bool isComposing() const { return deadKeyState_ != 0; }
    /// Drops a waiting dead key, as a field does on a click or when it loses the focus.
    void cancelComposing() { deadKeyState_ = 0; }

    /// Every key-down this application received, in order.
    const std::vector<platform::Event>& receivedKeyDowns() const { return received_; }

private:
    std::optional<std::string> name_;
    std::int32_t pid_;
    bool accessible_ = true;
    bool terminal_ = false;
    bool ignoresCopy_ = false;
    bool ignoresPaste_ = false;
    double losesKeysCloserThan_ = 0;
    SimTextField field_;
    std::uint32_t deadKeyState_ = 0;
    std::vector<platform::Event> received_;
};

}  // namespace parlivox::sim
