#include "core/midi/MidiTracker.h"

#include <algorithm>
#include <chrono>

namespace yoreva::core {

MidiTracker::MidiTracker(bool start) : message_(3) {
  if (!start) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

MidiTracker::~MidiTracker() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  thread_.join();
}

void MidiTracker::set_output(device::midi::MidiStream* output) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  output_ = output;
}

void MidiTracker::set_tempo(float tempo) { tempo_.store(tempo); }

std::int64_t MidiTracker::steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t MidiTracker::note_off_delay(float tempo, std::int32_t ticks) {
  // Before a tempo is known there is no tick length to scale; the note-off then goes at once.
  if (!(tempo > 0.0f)) return 0;
  // 41666668 is one second / 24 in single precision: the length of a tick at 60 beats per minute.
  const float delay = 41666668.0f / tempo * static_cast<float>(static_cast<std::int64_t>(ticks) * 60);
  return static_cast<std::int64_t>(delay);
}

void MidiTracker::send_bytes(std::uint8_t status, std::uint8_t first, std::uint8_t second) {
  message_[0] = status;
  message_[1] = first;
  message_[2] = second;
  output_->SendMidiMessage(&message_);
}

bool MidiTracker::send(const void* item, const MidiMessage& message, std::uint32_t mode, std::int64_t now) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!output_) return false;
  const auto channel = static_cast<std::uint8_t>(message.channel & 0x0F);
  switch (message.kind) {
    case MidiMessage::NoteOn: {
      if (message.duration >= 0) {
        const std::int64_t delay = note_off_delay(tempo_.load(), message.duration);
        if (mode == PhonicMode::Mono || mode == PhonicMode::Isolated) {
          auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.item == item; });
          if (same != pending_.end()) {
            if (mode == PhonicMode::Isolated) return false;
            send_bytes(static_cast<std::uint8_t>(0x90 + same->channel), same->note, 0);
            pending_.erase(same);
          }
        }
        const Pending entry{item, now + delay, channel, message.number};
        auto at = std::upper_bound(pending_.begin(), pending_.end(), entry.due,
                                   [](std::int64_t due, const Pending& p) { return due < p.due; });
        pending_.insert(at, entry);
      }
      send_bytes(static_cast<std::uint8_t>(0x90 + channel), message.number, message.value);
      return true;
    }
    case MidiMessage::ControlChange:
      send_bytes(static_cast<std::uint8_t>(0xB0 + channel), message.number, message.value);
      return true;
    default:
      return false;
  }
}

void MidiTracker::send_due(std::int64_t now) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto end = pending_.begin();
  while (end != pending_.end() && end->due <= now) ++end;
  if (output_) {
    for (auto p = pending_.begin(); p != end; ++p) send_bytes(static_cast<std::uint8_t>(0x90 + p->channel), p->note, 0);
  }
  pending_.erase(pending_.begin(), end);
}

std::size_t MidiTracker::pending() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return pending_.size();
}

void MidiTracker::run() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (!running_) return;
      send_due(steady_now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace yoreva::core
