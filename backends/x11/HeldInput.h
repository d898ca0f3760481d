// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace parlivox::x11 {

/// What the user typed while the keyboards were held, recorded by the reader from the raw events
/// of the held devices, for the typer to type again; and whether input that no hold stops
/// (another program's synthetic keys, the mouse) reached the applications meanwhile.
///
/// Every key of a keyboard comes to the reader twice: the device's own copy, and the master's
/// copy, which only comes while the device is not grabbed and means the key reached the
/// applications. A key whose master copy came was not held, so it is not recorded.
class HeldInput {
public:
    struct Key {
        std::uint8_t keycode;
        bool pressed;
        std::uint32_t time = 0;  // the server's, in milliseconds
    };

    /// Typer thread, before the grabs: the keys of these devices are recorded from now on, and
    /// foreign input counted.
    void startRecording(const std::vector<std::uint16_t>& devices);
    /// Typer thread, once the reader has seen every key of the hold.
    void stopRecording();
    bool isRecording(std::uint16_t device) const;

    /// Reader thread: a device's own copy of a key event, held or not.
    void deviceKey(std::uint16_t device, std::uint8_t keycode, bool pressed, std::uint32_t time = 0);
    /// Reader thread: the master's copy of a key of `device`, which reached the applications.
    void masterKey(std::uint16_t device, std::uint8_t keycode, bool pressed);
    /// Reader thread: input that no hold stops reached the applications while recording; amid the
    /// program's keys when some it sent before had not reached them yet (or it moved the caret
    /// or the focus, which spoils any output).
    void foreignInput(bool amidProgramKeys);

    /// The keys recorded and not taken yet, oldest first.
    std::vector<Key> take();
    /// How often foreign input came since recording started.
    std::size_t foreignInputCount() const;
    std::size_t foreignInputAmidProgramKeys() const;

    /// Typer thread: waits until no key is down on the devices recorded, or `deadline`; whether
    /// they are all up.
    bool waitUntilKeysUp(std::chrono::steady_clock::time_point deadline);

private:
    struct Entry {
        std::uint16_t device;
        Key key;
    };
    static bool same(const Entry& a, const Entry& b) {
        return a.device == b.device && a.key.keycode == b.key.keycode && a.key.pressed == b.key.pressed;
    }

    /// Under the lock.
    void record(const Entry& entry);
    bool anyKeyDown() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint16_t, std::bitset<256>> down_;  // by device, as its own copies say
    bool active_ = false;
    std::set<std::uint16_t> devices_;
    std::vector<Entry> recorded_;
    std::vector<Entry> masterFirst_;  // master copies that came before the device's own
    std::size_t foreign_ = 0;
    std::size_t spoiling_ = 0;
};

}  // namespace parlivox::x11
