#include "core/engine/MidiClock.h"

#include "common/logger/Logger.h"
#include "core/engine/Session.h"
#include "core/engine/SessionScene.h"

namespace yoreva::core {
namespace {

// Built once, so that sending a one-byte message allocates nothing.
const std::vector<unsigned char> kTimingClockMessage{midi_clock::kTimingClock};
const std::vector<unsigned char> kStartMessage{midi_clock::kStart};
const std::vector<unsigned char> kContinueMessage{midi_clock::kContinue};
const std::vector<unsigned char> kStopMessage{midi_clock::kStop};

bool is_single(const std::vector<unsigned char>& message, unsigned char byte) {
  return message.size() == 1 && message[0] == byte;
}

}  // namespace

// --- sender -------------------------------------------------------------------------------------

void MidiClockSender::set_output(device::midi::MidiStream* output) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = output;
}

void MidiClockSender::start() { send(kStartMessage); }

void MidiClockSender::resume() { send(kContinueMessage); }

void MidiClockSender::stop() { send(kStopMessage); }

void MidiClockSender::clock() { send(kTimingClockMessage); }

void MidiClockSender::song_position(std::int64_t global_tick) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!output_) return;
  const std::int64_t q = global_tick / midi_clock::kTicksPerSongPosition;
  song_position_[0] = midi_clock::kSongPosition;
  song_position_[1] = static_cast<unsigned char>(q % 128);
  song_position_[2] = static_cast<unsigned char>((q / 128) % 128);
  output_->SendMidiMessage(&song_position_);
}

void MidiClockSender::send(const std::vector<unsigned char>& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (output_) output_->SendMidiMessage(&message);
}

// --- receiver -----------------------------------------------------------------------------------

MidiClockReceiver::MidiClockReceiver(std::weak_ptr<Session> session) : session_(std::move(session)) {}

void MidiClockReceiver::midi_in_callback(const std::vector<unsigned char>& message) {
  const std::shared_ptr<Session> session = session_.lock();
  if (!session) return;
  Session::Lock lock(*session);
  switch (session->status_) {
    case Status::SyncReady:
      // Start and Continue alike: play from where the session stands.
      if (is_single(message, midi_clock::kStart) || is_single(message, midi_clock::kContinue)) {
        session->command_sync_play(lock);
      } else if (message.size() == 3 && message[0] == midi_clock::kSongPosition) {
        const std::int64_t tick =
            (static_cast<std::int64_t>(message[2]) * 128 + message[1]) * midi_clock::kTicksPerSongPosition;
        LOG(log::Debug, "SSP %d(tick)", tick);
        session->seek(lock, tick);
      }
      break;
    case Status::SyncPlay:
      if (is_single(message, midi_clock::kTimingClock)) {
        on_clock(*session);
      } else if (is_single(message, midi_clock::kStop)) {
        session->clock_stopped();
      }
      break;
    default:
      break;
  }
}

void MidiClockReceiver::on_clock(Session& session) {
  Session::Lock lock(session);
  const Session::Position p = session.position(lock);
  if (!p.scene) return;
  const auto loop = scene_loop(*p.scene);
  if (!loop) return;
  // At or past the end, so that a loop shortened while playing still ends. A loop of no length
  // never ends.
  if (loop->length_ticks > 0 && tick_data_.tick >= loop->length_ticks) {
    // The session copies its new position back into tick_data_.
    const TickData at_end = tick_data_;
    session.on_loop_end(0, at_end);
  }
  const TickData now = tick_data_;
  session.on_tick(now);
  ++tick_data_.tick;
  ++tick_data_.global_tick;
}

}  // namespace yoreva::core
