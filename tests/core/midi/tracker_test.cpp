#include "core/midi/MidiTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace yoreva::core {
namespace {

using Bytes = std::vector<unsigned char>;

// Keeps every message it is asked to send.
class RecordingMidiStream : public device::midi::MidiStream {
 public:
  void SendMidiMessage(const std::vector<unsigned char>* message) override {
    if (!message) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(*message);
    }
    changed_.notify_all();
  }
  std::vector<Bytes> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  bool wait_for_count(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Bytes> sent_;
};

MidiMessage note(int channel, int number, int velocity, int duration) {
  MidiMessage m;
  m.kind = MidiMessage::NoteOn;
  m.channel = channel;
  m.number = static_cast<std::uint8_t>(number);
  m.value = static_cast<std::uint8_t>(velocity);
  m.duration = duration;
  return m;
}

class MidiTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tracker.set_output(&out);
    tracker.set_tempo(120.0f);
  }
  RecordingMidiStream out;
  MidiTracker tracker{false};  // no thread: the tests hand it the clock
  const int item = 0;
  const int other = 0;
};

TEST_F(MidiTrackerTest, NoteOffLeavesAfterTheDurationAsNoteOnVelocityZero) {
  EXPECT_EQ(MidiTracker::note_off_delay(120.0f, 24), 500000000);
  const std::int64_t t0 = 1000;
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), PhonicMode::Poly, t0));
  tracker.flush();
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}}));

  tracker.send_due(t0 + 500000000 - 1);
  EXPECT_EQ(out.sent().size(), 1u);
  tracker.send_due(t0 + 500000000);
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 60, 0}}));
  EXPECT_EQ(tracker.pending(), 0u);
}

TEST_F(MidiTrackerTest, TempoZeroOrBelowGivesNoDelay) {
  for (float tempo : {0.0f, -30.0f}) {
    EXPECT_EQ(MidiTracker::note_off_delay(tempo, 24), 0) << tempo;
    tracker.set_tempo(tempo);
    ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), PhonicMode::Poly, 5000));
    tracker.send_due(5000);
    EXPECT_EQ(tracker.pending(), 0u) << tempo;
  }
}

TEST_F(MidiTrackerTest, PhonicModes) {
  // Mono: the pending note-off of the same item leaves right before the new note; one stays.
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), PhonicMode::Mono, 0));
  ASSERT_TRUE(tracker.send(&other, note(0, 40, 90, 24), PhonicMode::Mono, 0));
  ASSERT_TRUE(tracker.send(&item, note(0, 62, 100, 24), PhonicMode::Mono, 10));
  tracker.flush();
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 40, 90}, {0x90, 60, 0}, {0x90, 62, 100}}));
  EXPECT_EQ(tracker.pending(), 2u);

  // Isolated: a pending note-off refuses the new note and sends nothing.
  tracker.send_due(1000000000);
  ASSERT_TRUE(tracker.send(&item, note(0, 64, 100, 24), PhonicMode::Isolated, 0));
  tracker.flush();
  const auto before = out.sent().size();
  EXPECT_FALSE(tracker.send(&item, note(0, 65, 100, 24), PhonicMode::Isolated, 10));
  tracker.flush();
  EXPECT_EQ(out.sent().size(), before);
  EXPECT_EQ(tracker.pending(), 1u);

  // Poly and one-shot queue one note-off per note.
  tracker.send_due(2000000000);
  for (auto mode : {PhonicMode::Poly, PhonicMode::OneShot}) {
    ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), mode, 0));
    ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), mode, 0));
  }
  EXPECT_EQ(tracker.pending(), 4u);
}

TEST_F(MidiTrackerTest, DurationsChannelsAndKinds) {
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, -1), PhonicMode::Mono, 0));  // no note-off
  EXPECT_EQ(tracker.pending(), 0u);

  ASSERT_TRUE(tracker.send(&item, note(9, 36, 127, 0), PhonicMode::Poly, 0));  // due at once
  tracker.send_due(0);

  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  cc.channel = 9;
  cc.number = 7;
  cc.value = 64;
  ASSERT_TRUE(tracker.send(&item, cc, PhonicMode::Poly, 0));
  MidiMessage none;
  EXPECT_FALSE(tracker.send(&item, none, PhonicMode::Poly, 0));
  tracker.flush();

  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x99, 36, 127}, {0x99, 36, 0}, {0xB9, 7, 64}}));
}

TEST_F(MidiTrackerTest, DueNoteOffsLeaveInDueOrderTiesInQueueOrder) {
  ASSERT_TRUE(tracker.send(&item, note(0, 1, 1, 48), PhonicMode::Poly, 0));
  ASSERT_TRUE(tracker.send(&item, note(0, 2, 1, 24), PhonicMode::Poly, 0));
  ASSERT_TRUE(tracker.send(&other, note(0, 3, 1, 24), PhonicMode::Poly, 0));
  tracker.send_due(3000000000);
  const auto sent = out.sent();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[3], (Bytes{0x90, 2, 0}));
  EXPECT_EQ(sent[4], (Bytes{0x90, 3, 0}));
  EXPECT_EQ(sent[5], (Bytes{0x90, 1, 0}));
}

TEST_F(MidiTrackerTest, WithoutOutputNothingIsSentOrQueuedAndDueNoteOffsAreDropped) {
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), PhonicMode::Poly, 0));
  tracker.set_output(nullptr);
  EXPECT_FALSE(tracker.send(&item, note(0, 61, 100, 24), PhonicMode::Poly, 0));
  EXPECT_EQ(tracker.pending(), 1u);
  tracker.send_due(1000000000);
  EXPECT_EQ(tracker.pending(), 0u);
  tracker.set_output(&out);
  EXPECT_EQ(out.sent().size(), 1u);
}

TEST(MidiTrackerThread, SendsDueNoteOffsByItself) {
  RecordingMidiStream out;
  MidiTracker tracker(true);
  tracker.set_output(&out);
  tracker.set_tempo(120.0f);
  ASSERT_TRUE(tracker.send(&out, note(2, 50, 80, 1), PhonicMode::Poly, MidiTracker::steady_now()));
  ASSERT_TRUE(out.wait_for_count(2));
  EXPECT_EQ(out.sent()[1], (Bytes{0x92, 50, 0}));
}

}  // namespace
}  // namespace yoreva::core
