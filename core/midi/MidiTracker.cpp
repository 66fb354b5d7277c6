/*
 * Passes MIDI messages from senders through a queue to one output and ends timed notes when they
 * fall due. Senders count a note for its item and push it without taking the mutex; a pass under
 * the mutex then drains the queue, writes the bytes, keeps timed notes in a list sorted by due
 * time and ends those that are due. The tracker's own thread repeats that pass and sleeps until
 * the next due time; without the thread, send_due makes it. The item counts let an isolated note
 * be refused while its item still sounds.
 */
#include "core/midi/MidiTracker.h"

#include <algorithm>
#include <chrono>

namespace yoreva::core {
namespace {

// The word of a slot of the item counts: taken (the key is the item's), being taken (the key is
// being written), the generation, and the count.
constexpr std::uint64_t kTaken = std::uint64_t{1} << 63;
constexpr std::uint64_t kTaking = std::uint64_t{1} << 62;
constexpr std::uint64_t kGenerationOne = std::uint64_t{1} << 32;
// Bits 32 to 61: a generation that overflows wraps to 0 without reaching the two flags, and the
// count keeps the low 32 bits.
constexpr std::uint64_t kGenerations = (kTaking - 1) & ~(kGenerationOne - 1);
constexpr std::uint64_t kCount = kGenerationOne - 1;
// An item's slot lies this many slots at most from the slot its key hashes to.
constexpr std::uint32_t kProbes = 32;

std::uint32_t home_slot(const void* item) {
  // Fibonacci hashing of the address without its alignment bits.
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 4);
  // The top 12 bits of the product, a slot from 0 to 4095.
  return static_cast<std::uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 52);
}
static_assert(MidiTracker::kItemSlots == std::size_t{1} << 12, "home_slot gives 12 bits");

// Wraps at the table's end: home 4090 with i = 10 gives 4100 & 4095 = 4.
std::uint32_t probe(std::uint32_t home, std::uint32_t i) {
  return (home + i) & static_cast<std::uint32_t>(MidiTracker::kItemSlots - 1);
}

}  // namespace

// --- item counts --------------------------------------------------------------------------------

bool MidiTracker::ItemCounts::find(const void* item, std::uint32_t& slot, std::uint64_t& word) const {
  const std::uint32_t home = home_slot(item);
  for (std::uint32_t i = 0; i < kProbes; ++i) {
    const std::uint32_t s = probe(home, i);
    // Acquire pairs with the release store in take: a word seen as taken means its key is already
    // written.
    std::uint64_t w = words_[s].load(std::memory_order_acquire);
    for (;;) {
      if (!(w & kTaken) || keys_[s].load(std::memory_order_relaxed) != item) break;
      // The key belongs to the word read only while the word stays: taking the slot anew
      // changes its generation.
      const std::uint64_t again = words_[s].load(std::memory_order_acquire);
      if (again == w) {
        slot = s;
        word = w;
        return true;
      }
      w = again;
    }
  }
  return false;
}

bool MidiTracker::ItemCounts::take(const void* item, std::uint32_t& slot) {
  const std::uint32_t home = home_slot(item);
  for (std::uint32_t i = 0; i < kProbes; ++i) {
    const std::uint32_t s = probe(home, i);
    std::uint64_t w = words_[s].load(std::memory_order_relaxed);
    if (w & (kTaken | kTaking)) continue;
    const std::uint64_t generation = (w + kGenerationOne) & kGenerations;
    // Winning this exchange reserves the slot, so one thread alone writes the key; a loser moves
    // on to the next slot.
    if (!words_[s].compare_exchange_strong(w, kTaking | generation, std::memory_order_acquire)) continue;
    keys_[s].store(item, std::memory_order_relaxed);
    // The count starts at 1 for the note that took the slot. Release publishes the key together
    // with the taken flag.
    words_[s].store(kTaken | generation | 1, std::memory_order_release);
    slot = s;
    return true;
  }
  return false;
}

bool MidiTracker::ItemCounts::add(const void* item, bool alone, std::uint32_t& slot) {
  for (;;) {
    std::uint64_t word = 0;
    if (find(item, slot, word)) {
      // A count of 0 can be met between the two steps of remove; it does not refuse the note, and
      // raising it keeps the slot.
      if (alone && (word & kCount) != 0) return false;
      if (words_[slot].compare_exchange_strong(word, word + 1, std::memory_order_acq_rel)) return true;
      continue;  // changed meanwhile: ask again
    }
    if (take(item, slot)) return true;
    // Nothing was found and no slot was free: it may have been taken for the item meanwhile.
    if (find(item, slot, word)) continue;
    // All slots within reach are in use: the note is accepted uncounted, and kNoSlot makes the
    // later remove do nothing.
    slot = kNoSlot;
    return true;
  }
}

void MidiTracker::ItemCounts::remove(std::uint32_t slot) {
  if (slot == kNoSlot) return;
  std::atomic<std::uint64_t>& word = words_[slot];
  // fetch_sub returns the old word, so 1 is taken off again to get the stored one. From count 1
  // this gives 0, and the exchange below clears the taken flag but keeps the generation for the
  // next take to advance.
  std::uint64_t w = word.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The last one frees the slot, unless a sender counted another note meanwhile.
  if ((w & kCount) == 0) word.compare_exchange_strong(w, w & kGenerations, std::memory_order_acq_rel);
}

// --- tracker ------------------------------------------------------------------------------------

MidiTracker::MidiTracker(bool start) : message_(3) {
  if (!start) return;
  threaded_ = true;
  thread_ = std::thread([this] { run(); });
}

MidiTracker::~MidiTracker() {
  if (!threaded_) return;
  // Set before the post, so that the woken thread finds it and leaves its loop.
  stopping_.store(true);
  wakeup_.post();
  thread_.join();
}

void MidiTracker::set_output(device::midi::MidiStream* output) {
  // Must come before the lock: flush, or the thread it waits for, needs the mutex itself. What was
  // queued earlier goes to the old output.
  flush();
  std::lock_guard<std::mutex> lock(mutex_);
  output_.store(output);
}

void MidiTracker::set_tempo(float tempo) { tempo_.store(tempo); }

std::int64_t MidiTracker::steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Gives nanoseconds: 24 ticks at tempo 120 are about 500 million, half a second.
std::int64_t MidiTracker::note_off_delay(float tempo, std::int32_t ticks) {
  // Before a tempo is known there is no tick length to scale; the note-off then goes at once.
  if (!(tempo > 0.0f)) return 0;
  // 41666668 is one second / 24 in single precision: the length of a tick at 60 beats per minute.
  const float delay = 41666668.0f / tempo * static_cast<float>(static_cast<std::int64_t>(ticks) * 60);
  return static_cast<std::int64_t>(delay);
}

bool MidiTracker::send(const void* item, const MidiMessage& message, std::uint32_t mode, std::int64_t now) {
  if (!output_.load()) return false;
  Queued queued;
  queued.channel = static_cast<std::uint8_t>(message.channel & 0x0F);
  queued.number = message.number;
  queued.value = message.value;
  queued.item = item;
  queued.begun = now;
  switch (message.kind) {
    case MidiMessage::NoteOn:
      queued.kind = Kind::Note;
      if (message.duration >= 0) {
        // Counted before the push, because once queued the note may be written and ended by the
        // other thread at once, and both counts must already include it.
        if (!counts_.add(item, mode == PhonicMode::Isolated, queued.slot)) return false;
        queued.note_off = true;
        queued.mono = mode == PhonicMode::Mono;
        // The due time is fixed with the tempo of this moment; a later set_tempo does not move it.
        queued.due = now + note_off_delay(tempo_.load(), message.duration);
        pending_count_.fetch_add(1);
      }
      break;
    case MidiMessage::ControlChange:
      queued.kind = Kind::Control;
      break;
    default:
      return false;
  }
  if (!queue_.push(queued)) {
    // Takes back both counts, or the item would seem to sound for good and block isolated notes.
    if (queued.note_off) {
      counts_.remove(queued.slot);
      pending_count_.fetch_sub(1);
    }
    dropped_.fetch_add(1);
    return false;
  }
  if (threaded_) wakeup_.post();
  return true;
}

void MidiTracker::send_bytes(std::uint8_t status, std::uint8_t first, std::uint8_t second) {
  device::midi::MidiStream* output = output_.load();
  if (!output) return;
  // One three-byte buffer serves every message, so callers must hold the mutex.
  message_[0] = status;
  message_[1] = first;
  message_[2] = second;
  output->SendMidiMessage(&message_);
}

void MidiTracker::end_pending(std::size_t index) {
  // A copy, since the shift below overwrites this entry before its slot is released.
  const Pending p = pending_[index];
  // A note-on with velocity 0 acts as a note-off in MIDI; channel 2 gives status 0x92.
  send_bytes(static_cast<std::uint8_t>(0x90 + p.channel), p.note, 0);
  std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
            pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_),
            pending_.begin() + static_cast<std::ptrdiff_t>(index));
  --pending_size_;
  counts_.remove(p.slot);
  pending_count_.fetch_sub(1);
}

void MidiTracker::add_pending(const Pending& entry) {
  if (pending_size_ == kPendingNotes) {
    // Full: the note begun longest ago ends now, so that none is left without its note-off.
    const auto begin = pending_.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(pending_size_);
    // Searched by start time, as the list is ordered by due time and its first entry need not be
    // the oldest.
    const auto oldest = std::min_element(begin, end, [](const Pending& a, const Pending& b) { return a.begun < b.begun; });
    end_pending(static_cast<std::size_t>(oldest - begin));
    ended_early_.fetch_add(1);
  }
  const auto begin = pending_.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(pending_size_);
  // Equal due times keep their order of arrival: adding 20 to 10, 20, 30 puts it at index 2.
  const auto at = std::upper_bound(begin, end, entry.due, [](std::int64_t due, const Pending& p) { return due < p.due; });
  std::copy_backward(at, end, end + 1);
  *at = entry;
  ++pending_size_;
}

void MidiTracker::write(const Queued& message) {
  switch (message.kind) {
    case Kind::Note:
      if (message.note_off) {
        if (message.mono) {
          const auto begin = pending_.begin();
          const auto end = begin + static_cast<std::ptrdiff_t>(pending_size_);
          const auto same = std::find_if(begin, end, [&](const Pending& p) { return p.item == message.item; });
          if (same != end) end_pending(static_cast<std::size_t>(same - begin));
        }
        add_pending(Pending{message.item, message.begun, message.due, message.slot, message.channel, message.number});
      }
      // Sent after any earlier note was ended above; in the other order, ending the same channel
      // and number would silence the new note.
      send_bytes(static_cast<std::uint8_t>(0x90 + message.channel), message.number, message.value);
      break;
    case Kind::Control:
      send_bytes(static_cast<std::uint8_t>(0xB0 + message.channel), message.number, message.value);
      break;
    case Kind::Mark:
      // For a mark, `begun` carries its number instead of a time.
      marks_.reached(static_cast<std::uint64_t>(message.begun));
      break;
  }
}

void MidiTracker::write_queued() {
  Queued message;
  while (queue_.pop(message)) write(message);
}

void MidiTracker::send_due(std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_due(now);
}

std::int64_t MidiTracker::write_due(std::int64_t now) {
  // Draining first lets a note with no delay be started and ended within the same pass.
  write_queued();
  std::size_t due = 0;
  while (due < pending_size_ && pending_[due].due <= now) ++due;
  for (std::size_t i = 0; i < due; ++i) {
    const Pending& p = pending_[i];
    send_bytes(static_cast<std::uint8_t>(0x90 + p.channel), p.note, 0);
    counts_.remove(p.slot);
  }
  // Closes the gap in one move after all due notes were sent, which keeps the rest sorted, so the
  // first entry gives the next due time.
  std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(due),
            pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.begin());
  pending_size_ -= due;
  pending_count_.fetch_sub(due);
  return pending_size_ > 0 ? pending_[0].due : midi_send::kNever;
}

void MidiTracker::flush() {
  if (!threaded_) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_queued();
    return;
  }
  // The mark is queued behind the messages sent before it, so reaching it means they were written.
  // False reports that the queue had no room for it.
  marks_.flush([this](std::uint64_t mark) {
    Queued queued;
    queued.kind = Kind::Mark;
    queued.begun = static_cast<std::int64_t>(mark);
    if (!queue_.push(queued)) return false;
    wakeup_.post();
    return true;
  });
}

// Includes notes still in the queue, since send counts them before pushing.
std::size_t MidiTracker::pending() const { return pending_count_.load(); }

std::int64_t MidiTracker::ended_early() const { return ended_early_.load(); }

std::int64_t MidiTracker::dropped() const { return dropped_.load(); }

void MidiTracker::run() {
  midi_send::become_sending_thread();
  while (!stopping_.load()) {
    std::int64_t next = midi_send::kNever;
    {
      // Held for one pass and released before the wait, so that set_output and send_due are not
      // blocked while the thread sleeps.
      std::lock_guard<std::mutex> lock(mutex_);
      next = write_due(steady_now());
    }
    wakeup_.wait_until(next);
  }
}

}  // namespace yoreva::core
