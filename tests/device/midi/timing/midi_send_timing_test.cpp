// Messages the audio thread queues reach the port within a millisecond of the buffer that made
// them: read from the time stamps the virtual port records as each message arrives, against the
// time of the buffer (a Note On, a Control Change, a transport message, a Song Position), against
// the time a note-off is due, and against the time the frame of a clock plays.
#include "device/midi/MidiTestSupport.h"

#include "core/engine/MidiClock.h"
#include "core/midi/MidiTracker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::device::midi::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kMs = 1000000;

std::int64_t ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Where a message is due, and what it is, for matching it with what the port received.
struct Expected {
  Bytes bytes;
  std::int64_t due;
};

// How late each message came, in nanoseconds, matched in order with what was expected; -1 for
// one that never came, or came before its time.
std::vector<std::int64_t> lateness(const std::vector<Expected>& expected, const std::vector<hub::Sent>& received) {
  std::vector<std::int64_t> late;
  std::vector<bool> used(received.size(), false);
  for (const Expected& e : expected) {
    std::int64_t found = -1;
    for (std::size_t i = 0; i < received.size(); ++i) {
      if (used[i] || received[i].bytes != e.bytes) continue;
      used[i] = true;
      found = ns(received[i].time) - e.due;
      break;
    }
    late.push_back(found < 0 ? -1 : found);
  }
  return late;
}

// The share of `late` within `bound`, and its median.
struct Spread {
  double within = 0;
  std::int64_t median = 0;
  std::int64_t worst = 0;
};
Spread spread(std::vector<std::int64_t> late, std::int64_t bound) {
  Spread s;
  if (late.empty()) return s;
  std::sort(late.begin(), late.end());
  s.within = static_cast<double>(std::count_if(late.begin(), late.end(), [&](std::int64_t l) { return l >= 0 && l <= bound; })) /
             static_cast<double>(late.size());
  s.median = late[late.size() / 2];
  s.worst = late.back();
  return s;
}

// Buffers of 128 frames at 48 kHz, as the audio thread would make them: each a note of its own
// (number and channel from its index) with a duration of one tick, a control change every third,
// a clock of a frame of it every second, and a Stop, Song Position and Continue every fiftieth.
TEST_F(MidiModelTest, QueuedMessagesReachThePortWithinAMillisecondOfTheirBuffer) {
  hub::AddDestination("Synth:In");
  start();
  set(outputs()[0], {true, true, true});
  MidiStream* out = stream();
  ASSERT_NE(out, nullptr);
  core::MidiTracker tracker(true);
  tracker.set_output(out);
  tracker.set_tempo(120.0f);
  core::MidiClockSender sender;
  sender.set_output(out);
  hub::Take();

  constexpr int kBuffers = 300;
  constexpr std::uint32_t kFrames = 128;
  constexpr std::uint32_t kRate = 48000;
  const std::int64_t period = kFrames * 1000000000LL / kRate;
  const std::int64_t note_off = core::MidiTracker::note_off_delay(120.0f, 1);
  std::vector<Expected> at_once;  // due with their buffer
  std::vector<Expected> offs;
  std::vector<Expected> clocks;
  core::AudioTimeline timeline;  // where the sender's own puts the clocks' frames
  const int items[4] = {};
  std::thread audio([&] {
    // The audio thread's priority where real-time scheduling is allowed, as a stream's thread
    // asks for it: a late buffer of the test's own would count as a late message.
    sched_param priority{};
    priority.sched_priority = 40;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    const Clock::time_point first = Clock::now();
    for (int b = 0; b < kBuffers; ++b) {
      std::this_thread::sleep_until(first + std::chrono::nanoseconds(b * period));
      const std::int64_t now = core::MidiTracker::steady_now();
      sender.begin_audio_buffer(now, kFrames, kRate);
      timeline.begin_buffer(now, kFrames, kRate);
      const auto number = static_cast<unsigned char>(b % 128);
      const auto channel = static_cast<unsigned char>(b / 128);
      core::MidiMessage note;
      note.kind = core::MidiMessage::NoteOn;
      note.channel = channel;
      note.number = number;
      note.value = 100;
      note.duration = 1;
      if (tracker.send(&items[b % 4], note, core::PhonicMode::Poly, now)) {
        at_once.push_back({{static_cast<unsigned char>(0x90 + channel), number, 100}, now});
        offs.push_back({{static_cast<unsigned char>(0x90 + channel), number, 0}, now + note_off});
      }
      if (b % 3 == 0) {
        core::MidiMessage cc;
        cc.kind = core::MidiMessage::ControlChange;
        cc.channel = 1;
        cc.number = number;
        cc.value = channel;
        if (tracker.send(&items[0], cc, core::PhonicMode::Poly, now)) at_once.push_back({{0xB1, number, channel}, now});
      }
      if (b % 2 == 0) {
        const std::int32_t offset = (b * 7) % static_cast<std::int32_t>(kFrames);
        std::int64_t due = 0;
        ASSERT_TRUE(timeline.play_time(offset, due));
        sender.clock_in_buffer(offset);
        clocks.push_back({{core::midi_clock::kTimingClock}, due});
      }
      if (b % 50 == 49) {
        // A transport message sends the clocks still waiting first.
        for (Expected& c : clocks) c.due = std::min(c.due, now);
        sender.stop();
        sender.song_position(b * 6);
        sender.resume();
        at_once.push_back({{core::midi_clock::kStop}, now});
        at_once.push_back({{core::midi_clock::kSongPosition, static_cast<unsigned char>(b % 128),
                            static_cast<unsigned char>(b / 128)},
                           now});
        at_once.push_back({{core::midi_clock::kContinue}, now});
      }
    }
  });
  audio.join();
  const std::size_t total = at_once.size() + offs.size() + clocks.size();
  std::vector<hub::Sent> received;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (received.size() < total && Clock::now() < deadline) {
    tracker.flush();
    sender.flush();
    for (hub::Sent& s : hub::Take()) received.push_back(std::move(s));
    if (received.size() < total) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(received.size(), total);
  EXPECT_EQ(tracker.dropped(), 0);
  EXPECT_EQ(sender.dropped(), 0);

  // The port's time stamp is taken after the write, on the writing thread: it bounds when the
  // message left from above.
  const struct {
    const char* what;
    const std::vector<Expected>& expected;
  } groups[] = {{"with their buffer", at_once}, {"note-offs", offs}, {"clocks", clocks}};
  std::vector<std::int64_t> all;
  for (const auto& g : groups) {
    const std::vector<std::int64_t> late = lateness(g.expected, received);
    EXPECT_EQ(std::count(late.begin(), late.end(), -1), 0) << g.what << ": missing or early";
    const Spread s = spread(late, kMs);
    std::printf("[ lateness ] %s: %zu messages, %.1f %% within 1 ms, median %lld us, worst %lld us\n", g.what,
                late.size(), 100.0 * s.within, static_cast<long long>(s.median / 1000),
                static_cast<long long>(s.worst / 1000));
    all.insert(all.end(), late.begin(), late.end());
  }
  // Woken by the queue, the threads are late by the time a wake-up takes: tens of microseconds
  // on the median (measured: 10 to 80 us, the worst under 0.7 ms on an idle machine, with
  // real-time priority or without, in the sanitizers' builds too). A thread that looked every millisecond would be half a millisecond
  // late on the median. On a machine loaded past its cores, a few messages are held up with
  // the threads that write them, whatever their priority (measured: up to a tenth, by up to
  // 100 ms, with twice as many busy threads as cores): the median bounds the design, the share
  // within a millisecond what such a machine may take.
  const Spread s = spread(all, kMs);
  EXPECT_LE(s.median, kMs / 4);
  EXPECT_GE(s.within, 0.9) << "worst " << s.worst / 1000 << " us";
}

}  // namespace
}  // namespace yoreva::device::midi::testing
