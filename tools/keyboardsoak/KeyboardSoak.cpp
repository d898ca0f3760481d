// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/keyboardsoak/KeyboardSoak.h"

#include "text/Character.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace parlivox::keyboardsoak {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The letters of the keys a-z in the two layouts, as us and ru place them.
constexpr const char* latinKeys = "qwertyuiopasdfghjklzxcvbnm";
// Runs parallel to latinKeys: the same index is the same key, so the two lists must keep one order
// and one length of 26. The entries are strings because each of these letters takes two bytes in
// UTF-8.
const char* const cyrillicKeys[] = {"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "ф", "ы", "в",
                                    "а", "п", "р", "о", "л", "д", "я", "ч", "с", "м", "и", "т", "ь"};

/// What key `key` (a Latin letter, or a space) types in the group.
std::string typed(char key, unsigned group) {
    // Group 0 gives the Latin letter itself, and a space is the same in both groups. In group 1,
    // 'q' at index 0 gives "й".
    if (key == ' ' || group == 0) return std::string(1, key);
    for (int i = 0; latinKeys[i]; ++i)
        if (latinKeys[i] == key) return cyrillicKeys[i];
    throw std::logic_error("no such key");
}

/// The key that typed `character` in either group.
char keyOf(const std::string& character) {
    // One byte can only be a Latin letter or a space here, as the Cyrillic letters are longer. It
    // is returned without a look at the table.
    if (character.size() == 1) return character[0];
    for (int i = 0; latinKeys[i]; ++i)
        if (character == cyrillicKeys[i]) return latinKeys[i];
    // Nothing in run() catches this, so a character from outside the table ends the whole soak,
    // not just one conversion.
    throw std::runtime_error("the field holds \"" + character + "\", which no key of the soak types");
}

/// The server's repeats of a key held this long (the inner server's default repeat settings).
std::size_t repeatsOf(std::chrono::milliseconds held) {
    // The first repeat counts once the hold passes 660 ms, then one more for each further 40 ms
    // begun. 660 gives 0, 661 and 700 give 1, 701 gives 2, 1100 gives 11.
    constexpr long delay = 660, interval = 40;
    return held.count() > delay ? static_cast<std::size_t>((held.count() - delay - 1) / interval + 1) : 0;
}

/// A key pressed, held, let go, and the pause after it.
struct Stroke {
    char key;
    // Above 660 ms the key repeats, see repeatsOf().
    std::chrono::milliseconds hold;
    std::chrono::milliseconds gap;
};

// Joins the random choices to the keyboard that carries them out. It keeps references only, so the
// keyboard and the generator must outlive it. All draws share one generator: adding, dropping or
// moving a draw changes everything a given seed produces afterwards.
class Round {
public:
    Round(xsession::XUser& keyboard, std::mt19937_64& random) : keyboard_(keyboard), random_(random) {}

    // Both ends are included.
    int between(int least, int most) { return std::uniform_int_distribution<int>(least, most)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // Blocks until all strokes are done. Each key is let go before the next goes down, so strokes
    // never overlap and only the hold time decides about repeats.
    void type(const std::vector<Stroke>& strokes) {
        for (const auto& stroke : strokes) {
            const auto code = keyboard_.keyNamed(stroke.key == ' ' ? "SPCE" : keyName(stroke.key));
            keyboard_.press(code);
            std::this_thread::sleep_for(stroke.hold);
            keyboard_.release(code);
            std::this_thread::sleep_for(stroke.gap);
        }
    }

private:
    // Knows the letters only, and at() throws for anything else. That is why type() names the
    // space key itself.
    static std::string keyName(char key) {
        // XKB's names of the letter keys by their place on a US keyboard.
        static const std::map<char, std::string> names{
            {'q', "AD01"}, {'w', "AD02"}, {'e', "AD03"}, {'r', "AD04"}, {'t', "AD05"}, {'y', "AD06"}, {'u', "AD07"},
            {'i', "AD08"}, {'o', "AD09"}, {'p', "AD10"}, {'a', "AC01"}, {'s', "AC02"}, {'d', "AC03"}, {'f', "AC04"},
            {'g', "AC05"}, {'h', "AC06"}, {'j', "AC07"}, {'k', "AC08"}, {'l', "AC09"}, {'z', "AB01"}, {'x', "AB02"},
            {'c', "AB03"}, {'v', "AB04"}, {'b', "AB05"}, {'n', "AB06"}, {'m', "AB07"}};
        return names.at(key);
    }

    xsession::XUser& keyboard_;
    std::mt19937_64& random_;
};

char randomLetter(Round& round) { return latinKeys[round.between(0, 25)]; }

/// The field's text once it has not changed for a moment.
std::string settled(xsession::TestWindowDriver& window, std::chrono::milliseconds quiet) {
    // A text that cannot be had counts as empty, here and in the loop, so gaining or losing the
    // text is a change like any other.
    std::string last = window.text().value_or("");
    auto since = Clock::now();
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        const auto now = window.text().value_or("");
        if (now != last) {
            last = now;
            // Every change starts the quiet time again.
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            break;
        }
    }
    // Also reached after 20 s with the text still changing; the caller then gets the last reading
    // and no sign of it.
    return last;
}

// Takes in the endings where nothing was converted too, so that run() need not sit out its full
// wait when a conversion comes to nothing.
bool endsAConversion(const std::string& line) {
    for (const char* end : {"conversion complete", "nothing converted", "the conversion is not complete",
                            "no change after conversion", "nothing to convert"})
        if (line.find(end) != std::string::npos) return true;
    return false;
}

}  // namespace

Totals run(const Options& options) {
    // No draw depends on what the field shows, so one seed gives the same words and pauses again,
    // while the real timing still varies.
    std::mt19937_64 random(options.seed);
    xsession::ConfigHome config;
    xsession::PrivateDesktop desktop({.realKeyboard = true});
    xsession::XUser keyboard(desktop.keyboardDisplay());
    xsession::XUser inside(desktop.display());
    // Repeats from the inner server only, as from a keyboard of the computer's own.
    keyboard.setKeyRepeat(false);
    xsession::TestWindowDriver window(desktop, options.testWindow, {.title = "Parlivox keyboard soak"});
    auto& parlivox = desktop.spawn({options.program, "--log"}, config.withoutWelcomeWindow());
    if (!parlivox.waitForOutput("Layout: initial layout is", 30s)) throw std::runtime_error("parlivox did not start");

    // Returns early if the group is already locked, since no change would be logged to wait for.
    // The line count is taken before the lock, so a quick answer is not missed. The wait's result
    // is not looked at: after 5 s the round goes on regardless.
    const auto lockInside = [&](unsigned group) {
        if (inside.lockedGroup() == group) return;
        const auto from = parlivox.lineCount();
        inside.lockGroup(group);
        parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("Layout: changed from") != std::string::npos; }, 5s, from);
    };

    Totals totals;
    Round round(keyboard, random);
    for (std::size_t conversion = 0; conversion < options.conversions; ++conversion) {
        if (!parlivox.isRunning()) throw std::runtime_error("parlivox ended");
        const unsigned from = round.chance(0.5) ? 1 : 0;
        // Drawn apart from the layout, so the text before the word may be in the other alphabet.
        const std::string before = round.chance(0.5) ? "ok " : "да ";
        window.command("text " + before);
        keyboard.tapKeyNamed("RTRN");  // ends the word of the round before in the buffer
        lockInside(from);

        // The word, sometimes with a letter held inside it.
        std::vector<Stroke> word;
        const int length = round.between(2, 30);
        for (int i = 0; i < length; ++i) {
            char key = randomLetter(round);
            while (!word.empty() && word.back().key == key) key = randomLetter(round);
            word.push_back({key, std::chrono::milliseconds(round.between(20, 60)),
                            std::chrono::milliseconds(round.between(5, 40))});
        }
        if (round.chance(0.2))
            word[static_cast<std::size_t>(round.between(0, length - 1))].hold =
                std::chrono::milliseconds(round.between(700, 1100));
        round.type(word);
        // The word is taken as the field shows it, repeats included, so the repeats of a letter
        // held inside it need no prediction.
        const std::string field = settled(window, 150ms);
        if (!field.starts_with(before))
            throw std::runtime_error("the field lost its beginning before the conversion: " + field);
        const std::string shown = field.substr(before.size());

        // The busy window, the double Shift, and typing on.
        const bool busy = round.chance(0.15);
        if (busy) window.command("freeze " + std::to_string(round.between(100, 1500)));
        // Taken before the double Shift, so the wait below sees this conversion's lines and not
        // those of an earlier one.
        const auto mark = parlivox.lineCount();
        keyboard.doubleShift();
        std::this_thread::sleep_for(std::chrono::milliseconds(round.between(0, 300)));
        std::vector<Stroke> after;
        if (round.chance(0.7)) {
            const int keys = round.between(1, 8);
            for (int i = 0; i < keys; ++i) {
                // The first key is always a space, which keeps the converted word apart from what
                // follows. The loop below bars equal neighbours, so a run of one character in this
                // part comes from a single stroke and its repeats can be counted.
                char key = (i == 0 || round.chance(0.2)) ? ' ' : randomLetter(round);
                while (!after.empty() && after.back().key == key) key = randomLetter(round);
                after.push_back({key, std::chrono::milliseconds(round.between(40, 90)),
                                 std::chrono::milliseconds(round.between(10, 60))});
            }
            if (round.chance(0.15)) {
                auto& held = after[static_cast<std::size_t>(round.between(0, keys - 1))];
                // A space is never held: if the draw falls on one, nothing is held this time.
                if (held.key != ' ') held.hold = std::chrono::milliseconds(round.between(700, 1100));
            }
        }
        round.type(after);

        // What the person meant: the word as it showed, converted, then what came after it.
        const unsigned to = 1 - from;
        // The shown characters go back to their keys and then into the other group: "da" shown in
        // group 0 is expected as "вф". Each is a piece of count 1, as its repeats are already in
        // the text.
        Expected expected{before, {}};
        for (const auto& character : text::characters(shown))
            expected.rest.push_back({typed(keyOf(character.utf8()), to), 1, false});
        for (const auto& stroke : after) {
            // A hold of 700 ms gives one repeat, so a count of 2 that may be off by one. Short
            // strokes must match exactly.
            const auto repeats = repeatsOf(stroke.hold);
            expected.rest.push_back({typed(stroke.key, to), 1 + repeats, repeats > 0});
        }
        // A timeout is not an error here; the field is compared either way.
        parlivox.waitForLine(xsession::Process::Stream::output, endsAConversion, 20s, mark);
        // A busy window answers once it is awake again, and has taken everything sent before.
        if (busy) window.command("clipboard-text", 20s);
        const std::string result = settled(window, 400ms);
        const auto outcome = tally(expected, result);
        totals.add(outcome);
        if (options.report && !outcome.right) {
            *options.report << "conversion " << conversion + 1 << ": shown \"" << field << "\", expected \""
                            << expected.text() << "\", got \"" << result << "\" (erased wrongly "
                            << outcome.wronglyErased << ", lost " << outcome.lost << ", reordered " << outcome.reordered
                            << ", extra " << outcome.extra << ")\n";
            const auto lines = parlivox.stdoutLines();
            // Prints what the program logged since the double Shift, without the lines for each
            // appended key.
            for (std::size_t i = mark; i < lines.size(); ++i)
                if (lines[i].find("Buffer: append") == std::string::npos) *options.report << "    " << lines[i] << "\n";
        }
        if (options.report && (conversion + 1) % 100 == 0)
            *options.report << conversion + 1 << " conversions, " << totals.right << " right\n" << std::flush;
    }
    return totals;
}

}  // namespace parlivox::keyboardsoak
