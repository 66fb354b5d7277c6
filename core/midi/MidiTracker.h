#pragma once
// Sends the MIDI messages of items: a Note On or a Control Change at once and, for a note with a
// duration, its note-off later, at a time worked out from the duration in ticks and the current
// tempo. A thread of the tracker's own checks every millisecond for note-offs that are due and
// sends them as Note On with velocity 0.
//
// Called from the audio thread (items firing on ticks, a new scene's tempo), the MIDI input thread
// (the same in sync play), the GUI thread (previews, tempo) and the device threads (the output).
// Everything but the tempo is guarded by one recursive mutex, held while messages are sent, so
// messages of one tracker never interleave; the tempo is an atomic, which a new tempo sets
// without waiting for a send.
#include "core/function/ItemValues.h"
#include "core/stream/Stream.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva::core {

class MidiTracker {
 public:
  // An empty tracker; with `start` its thread runs until the tracker is destroyed.
  explicit MidiTracker(bool start);
  ~MidiTracker();
  MidiTracker(const MidiTracker&) = delete;
  MidiTracker& operator=(const MidiTracker&) = delete;

  // The stream messages go to (not owned); null for none. Pending note-offs stay and go to
  // whatever output is set when they come due.
  void set_output(device::midi::MidiStream* output);
  // Beats per minute; 0 until set. Never waits.
  void set_tempo(float tempo);

  // Sends `message` for `item` (a key that is compared, never dereferenced). `mode` is the
  // item's phonic mode: in mono a note-off still pending for the item is sent first, in isolated
  // a pending note-off refuses the new note. `now` is the steady clock in nanoseconds. True when
  // a message was sent; false without an output, for a refused note and for other kinds.
  bool send(const void* item, const MidiMessage& message, std::uint32_t mode, std::int64_t now);

  // Sends every note-off due at `now` (steady clock, nanoseconds), in due order; without an
  // output they are dropped. The tracker's thread calls it every millisecond.
  void send_due(std::int64_t now);

  // The number of note-offs still pending.
  std::size_t pending() const;

  // The delay of a note-off `ticks` after its note at `tempo` beats per minute, in nanoseconds;
  // 0 for a tempo of 0 or below.
  static std::int64_t note_off_delay(float tempo, std::int32_t ticks);

  static std::int64_t steady_now();

 private:
  struct Pending {
    const void* item;
    std::int64_t due;
    std::uint8_t channel;
    std::uint8_t note;
  };

  void run();
  void send_bytes(std::uint8_t status, std::uint8_t first, std::uint8_t second);

  device::midi::MidiStream* output_ = nullptr;
  std::atomic<float> tempo_{0.0f};
  std::vector<unsigned char> message_;
  std::vector<Pending> pending_;
  std::thread thread_;
  mutable std::recursive_mutex mutex_;
  bool running_ = false;
};

}  // namespace yoreva::core
