#include "backends/xkb/VirtualKeyCodes.h"

#include <algorithm>
#include <array>

namespace parlivox::xkb {

namespace {

// Ordered by key code so that lookups and every walk over the keys agree on one order.
constexpr std::array<VirtualKey, 67> allKeys{{
    {0, "AC01"},    // A
    {1, "AC02"},    // S
    {2, "AC03"},    // D
    {3, "AC04"},    // F
    {4, "AC06"},    // H
    {5, "AC05"},    // G
    {6, "AB01"},    // Z
    {7, "AB02"},    // X
    {8, "AB03"},    // C
    {9, "AB04"},    // V
    {10, "LSGT"},   // the extra key of ISO keyboards
    {11, "AB05"},   // B
    {12, "AD01"},   // Q
    {13, "AD02"},   // W
    {14, "AD03"},   // E
    {15, "AD04"},   // R
    {16, "AD06"},   // Y
    {17, "AD05"},   // T
    {18, "AE01"},   // 1
    {19, "AE02"},   // 2
    {20, "AE03"},   // 3
    {21, "AE04"},   // 4
    {22, "AE06"},   // 6
    {23, "AE05"},   // 5
    {24, "AE12"},   // =
    {25, "AE09"},   // 9
    {26, "AE07"},   // 7
    {27, "AE11"},   // -
    {28, "AE08"},   // 8
    {29, "AE10"},   // 0
    {30, "AD12"},   // ]
    {31, "AD09"},   // O
    {32, "AD07"},   // U
    {33, "AD11"},   // [
    {34, "AD08"},   // I
    {35, "AD10"},   // P
    {36, "RTRN"},   // Return
    {37, "AC09"},   // L
    {38, "AC07"},   // J
    {39, "AC11"},   // '
    {40, "AC08"},   // K
    {41, "AC10"},   // ;
    {42, "BKSL"},   // backslash
    {43, "AB08"},   // ,
    {44, "AB10"},   // /
    {45, "AB06"},   // N
    {46, "AB07"},   // M
    {47, "AB09"},   // .
    {48, "TAB"},    // Tab
    {49, "SPCE"},   // Space
    {50, "TLDE"},   // `
    {51, "BKSP"},   // Delete (backspace)
    {53, "ESC"},    // Escape
    {54, "RWIN"},   // right Command
    {55, "LWIN"},   // Command
    {56, "LFSH"},   // Shift
    {57, "CAPS"},   // Caps Lock
    {58, "LALT"},   // Option
    {59, "LCTL"},   // Control
    {60, "RTSH"},   // right Shift
    {61, "RALT"},   // right Option
    {62, "RCTL"},   // right Control
    {76, "KPEN"},   // keypad Enter
    {123, "LEFT"},  // Left
    {124, "RGHT"},  // Right
    {125, "DOWN"},  // Down
    {126, "UP"},    // Up
}};

static_assert(std::is_sorted(allKeys.begin(), allKeys.end(),
                             [](const VirtualKey& a, const VirtualKey& b) { return a.keyCode < b.keyCode; }));
static_assert(allKeys.back().keyCode < virtualKeyCodeLimit);

}  // namespace

std::span<const VirtualKey> virtualKeys() { return allKeys; }

std::optional<std::string_view> xkbKeyName(std::uint16_t keyCode) {
    const auto* found = std::lower_bound(allKeys.begin(), allKeys.end(), keyCode,
                                         [](const VirtualKey& key, std::uint16_t code) { return key.keyCode < code; });
    if (found == allKeys.end() || found->keyCode != keyCode) return std::nullopt;
    return found->xkbName;
}

std::optional<std::uint16_t> virtualKeyCode(std::string_view xkbName) {
    for (const auto& key : allKeys)
        if (key.xkbName == xkbName) return key.keyCode;
    return std::nullopt;
}

}  // namespace parlivox::xkb
