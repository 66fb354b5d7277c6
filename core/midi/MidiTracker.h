#pragma once
// Sends the MIDI messages of items: a Note On or a Control Change and, for a note with a
// duration, its note-off later, at a time worked out from the duration in ticks and the tempo
// when the note was sent. Note-offs leave as Note On with velocity 0.
//
// Called from the audio thread (items firing on ticks, a new scene's tempo), the MIDI input
// thread (the same in sync play), the GUI thread (previews, tempo) and the device threads (the
// output). Only the tracker's own thread writes to the port:
//
// - `send` decides at once and queues: it puts the message, with the due time of its note-off,
//   into a fixed lock-free queue (common/util/BoundedQueue.h) and wakes the tracker's thread
//   (SendingThread.h). It takes no lock, allocates nothing and waits for nothing, so the audio
//   thread may call it. The thread writes what was queued in queue order, within a millisecond;
//   it is a real-time thread (SendingThread.h), and its own work allocates nothing either.
// - The pending note-offs live in fixed storage of the thread's, in due order. When it is full,
//   the note begun longest ago is ended at once (its note-off written before the new note) and
//   counted, so that no note hangs.
// - The answer `send` gives must be known at once, and it depends on the pending note-offs only
//   for an isolated item: a note of it is refused while a note-off of the same item is pending.
//   So the number of pending note-offs of each item is kept where every sender reads it without
//   a lock: a fixed table of atomic counts by item, which a sender raises when it queues a note
//   with a duration (an isolated note only from 0 to 1, in one compare-and-swap, or it is
//   refused) and the thread lowers when the note-off leaves. Everything else is decided by the
//   thread on its own storage, in queue order: in mono a note-off still pending for the item is
//   written right before the new note. The messages, their order and the refusals are those of
//   a tracker that wrote each message as it was sent and its due note-offs whenever the thread
//   looked (it looks when its earliest note-off comes due, and whenever something is queued).
// - A mutex, which neither `send` nor the audio thread ever takes, keeps the thread's storage
//   and the output: the thread holds it over its port writes, and set_output takes it, so that
//   no write to an output is in progress once it is replaced.
//
// Limits: a message that finds the queue full (a thousand messages queued before the thread
// took any) is refused and counted. An item whose count finds no room in the table (thousands of
// items with notes pending at once) still plays, but is not refused as isolated. Two threads that
// send a first note of one isolated item at the same instant may both be let through.
#include "common/util/BoundedQueue.h"
#include "core/function/ItemValues.h"
#include "core/midi/SendingThread.h"
#include "core/stream/Stream.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva::core {

class MidiTracker {
 public:
  // Room for a note-off of every key on two channels: more notes held at once than a show plays.
  static constexpr std::size_t kPendingNotes = 256;
  // Messages queued and not yet taken by the thread.
  static constexpr std::size_t kQueuedMessages = 1024;
  // Items whose pending note-offs are counted: at most kPendingNotes + kQueuedMessages have
  // some at once, so a quarter of the table is in use at the very most.
  static constexpr std::size_t kItemSlots = 4096;

  // An empty tracker; with `start` its thread runs until the tracker is destroyed. Without it,
  // the caller stands for the thread and writes with send_due (tests, tools).
  explicit MidiTracker(bool start);
  ~MidiTracker();
  MidiTracker(const MidiTracker&) = delete;
  MidiTracker& operator=(const MidiTracker&) = delete;

  // The stream messages go to (not owned); null for none. What was sent before goes to the
  // output it was sent for: the call waits for the thread to write it, and for a write in
  // progress. Pending note-offs stay and go to whatever output is set when they come due. Not on
  // the audio thread.
  void set_output(device::midi::MidiStream* output);
  // Beats per minute; 0 until set. Any thread; never waits.
  void set_tempo(float tempo);

  // Sends `message` for `item` (a key that is compared, never dereferenced). `mode` is the
  // item's phonic mode: in mono a note-off still pending for the item is written first, in
  // isolated a pending note-off refuses the new note. `now` is the steady clock in nanoseconds.
  // True when the message was taken, to be written by the thread; false without an output, for
  // a refused note, for other kinds and when the queue is full. Any thread, the audio thread
  // included: lock-free, allocates and frees nothing.
  bool send(const void* item, const MidiMessage& message, std::uint32_t mode, std::int64_t now);

  // Writes what was queued, in order, then every note-off due at `now` (steady clock,
  // nanoseconds), in due order; without an output they are dropped. The tracker's thread runs
  // it; without a thread, the caller does. Any other thread may call it too, to end notes before
  // they are due (it waits for a write in progress). Not on the audio thread.
  void send_due(std::int64_t now);

  // Returns once everything sent before the call has been written (or dropped without an
  // output). Not on the audio thread nor on the tracker's.
  void flush();

  // The note-offs still pending, queued ones included.
  std::size_t pending() const;
  // Notes ended at once because the pending note-offs filled their storage.
  std::int64_t ended_early() const;
  // Messages refused because the queue was full.
  std::int64_t dropped() const;

  // The delay of a note-off `ticks` after its note at `tempo` beats per minute, in nanoseconds;
  // 0 for a tempo of 0 or below.
  static std::int64_t note_off_delay(float tempo, std::int32_t ticks);

  static std::int64_t steady_now();

 private:
  // How many note-offs each item has pending, by item, for any sender to read and change without
  // a lock. A slot's word holds its state, a generation that changes whenever the slot is taken
  // anew (so that a sender that read the slot before cannot change the next item's count) and
  // the count; its key is written only while the slot is being taken.
  class ItemCounts {
   public:
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    // Counts one more pending note-off of `item`, in `slot` (kNoSlot when the table has no
    // room for the item). With `alone`, only while the item has none: false, counting nothing,
    // when it has.
    bool add(const void* item, bool alone, std::uint32_t& slot);
    // One pending note-off of the slot's item has gone.
    void remove(std::uint32_t slot);

   private:
    bool find(const void* item, std::uint32_t& slot, std::uint64_t& word) const;
    bool take(const void* item, std::uint32_t& slot);

    std::array<std::atomic<std::uint64_t>, kItemSlots> words_{};
    std::array<std::atomic<const void*>, kItemSlots> keys_{};
  };

  enum class Kind : std::uint8_t { Note, Control, Mark };
  // One message as `send` queued it.
  struct Queued {
    Kind kind = Kind::Note;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    std::uint8_t value = 0;
    bool note_off = false;  // a note with a duration
    bool mono = false;
    std::uint32_t slot = ItemCounts::kNoSlot;
    const void* item = nullptr;
    std::int64_t begun = 0;  // the note's time; a flush mark's number
    std::int64_t due = 0;    // its note-off's
  };
  // A pending note-off.
  struct Pending {
    const void* item;
    std::int64_t begun;
    std::int64_t due;
    std::uint32_t slot;
    std::uint8_t channel;
    std::uint8_t note;
  };

  void run();
  // With mutex_ held.
  void write_queued();
  // Writes what was queued and the note-offs due at `now`; the due time of the next one.
  std::int64_t write_due(std::int64_t now);
  void write(const Queued& message);
  void add_pending(const Pending& entry);
  void end_pending(std::size_t index);
  void send_bytes(std::uint8_t status, std::uint8_t first, std::uint8_t second);

  std::atomic<device::midi::MidiStream*> output_{nullptr};  // written under mutex_
  std::atomic<float> tempo_{0.0f};
  std::atomic<std::size_t> pending_count_{0};
  std::atomic<std::int64_t> ended_early_{0};
  std::atomic<std::int64_t> dropped_{0};
  ItemCounts counts_;
  BoundedQueue<Queued, kQueuedMessages> queue_;
  midi_send::Wakeup wakeup_;
  midi_send::FlushMarks marks_;

  mutable std::mutex mutex_;
  // Under mutex_: the pending note-offs in due order (ties in the order they were sent), and the
  // bytes of the message being written.
  std::array<Pending, kPendingNotes> pending_{};
  std::size_t pending_size_ = 0;
  std::vector<unsigned char> message_;

  std::atomic<bool> stopping_{false};
  bool threaded_ = false;
  std::thread thread_;
};

}  // namespace yoreva::core
