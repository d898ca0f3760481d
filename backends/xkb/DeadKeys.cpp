// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/DeadKeys.h"

#include <xkbcommon/xkbcommon.h>

namespace parlivox::xkb {

char32_t spacingCharacter(std::uint32_t keysym) {
    switch (keysym) {
        case XKB_KEY_dead_grave:
            return U'`';
        case XKB_KEY_dead_acute:
            return U'\u00B4';
        case XKB_KEY_dead_circumflex:
            return U'^';
        case XKB_KEY_dead_tilde:
            return U'~';
        case XKB_KEY_dead_macron:
            return U'\u00AF';
        case XKB_KEY_dead_breve:
            return U'\u02D8';
        case XKB_KEY_dead_abovedot:
            return U'\u02D9';
        case XKB_KEY_dead_diaeresis:
            return U'\u00A8';
        case XKB_KEY_dead_abovering:
            return U'\u02DA';
        case XKB_KEY_dead_doubleacute:
            return U'\u02DD';
        case XKB_KEY_dead_caron:
            return U'\u02C7';
        case XKB_KEY_dead_cedilla:
            return U'\u00B8';
        case XKB_KEY_dead_ogonek:
            return U'\u02DB';
        case XKB_KEY_dead_iota:
            return U'\u037A';
        case XKB_KEY_dead_voiced_sound:
            return U'\u309B';
        case XKB_KEY_dead_semivoiced_sound:
            return U'\u309C';
        case XKB_KEY_dead_belowmacron:
            return U'\u02CD';
        case XKB_KEY_dead_currency:
            return U'\u00A4';
        // Accents without a spacing form type their combining mark on its own.
        case XKB_KEY_dead_belowdot:
            return U'\u0323';
        case XKB_KEY_dead_hook:
            return U'\u0309';
        case XKB_KEY_dead_horn:
            return U'\u031B';
        case XKB_KEY_dead_abovecomma:
            return U'\u0313';
        case XKB_KEY_dead_abovereversedcomma:
            return U'\u0314';
        case XKB_KEY_dead_doublegrave:
            return U'\u030F';
        case XKB_KEY_dead_belowring:
            return U'\u0325';
        case XKB_KEY_dead_belowcircumflex:
            return U'\u032D';
        case XKB_KEY_dead_belowtilde:
            return U'\u0330';
        case XKB_KEY_dead_belowbreve:
            return U'\u032E';
        case XKB_KEY_dead_belowdiaeresis:
            return U'\u0324';
        case XKB_KEY_dead_invertedbreve:
            return U'\u0311';
        // Not "," or "/": those are other characters that only look alike.
        case XKB_KEY_dead_belowcomma:
            return U'\u0326';
        case XKB_KEY_dead_stroke:
            return U'\u0335';
        case XKB_KEY_dead_longsolidusoverlay:
            return U'\u0338';
        case XKB_KEY_dead_aboveverticalline:
            return U'\u030D';
        case XKB_KEY_dead_belowverticalline:
            return U'\u0329';
        case XKB_KEY_dead_lowline:
            return U'_';
        default:
            return 0;
    }
}

}  // namespace parlivox::xkb
