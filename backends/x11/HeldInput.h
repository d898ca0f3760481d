#pragma once

#include <cstddef>
#include <cstdint>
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
    };

    /// Typer thread, before the grabs: the keys of these devices are recorded from now on, and
    /// foreign input counted.
    void startRecording(const std::vector<std::uint16_t>& devices);
    /// Typer thread, once the reader has seen every key of the hold.
    void stopRecording();
    bool isRecording(std::uint16_t device) const;

    /// Reader thread: a held device's own copy of a key event.
    void deviceKey(std::uint16_t device, std::uint8_t keycode, bool pressed);
    /// Reader thread: the master's copy of a key of `device`, which reached the applications.
    void masterKey(std::uint16_t device, std::uint8_t keycode, bool pressed);
    /// Reader thread: input that no hold stops reached the applications while recording.
    void foreignInput();

    /// The keys recorded and not taken yet, oldest first.
    std::vector<Key> take();
    /// How often foreign input came since recording started.
    std::size_t foreignInputCount() const;

private:
    struct Entry {
        std::uint16_t device;
        Key key;
    };
    static bool same(const Entry& a, const Entry& b) {
        return a.device == b.device && a.key.keycode == b.key.keycode && a.key.pressed == b.key.pressed;
    }

    mutable std::mutex mutex_;
    bool active_ = false;
    std::set<std::uint16_t> devices_;
    std::vector<Entry> recorded_;
    std::vector<Entry> masterFirst_;  // master copies that came before the device's own
    std::size_t foreign_ = 0;
};

}  // namespace parlivox::x11
