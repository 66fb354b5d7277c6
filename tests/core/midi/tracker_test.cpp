/*
 * Drives MidiTracker with hand-fed clock values and compares the raw MIDI bytes that reach a
 * recording stream. The first tests pin single rules: delay from tempo, phonic modes, due order, a
 * lost output. The queue tests describe a show as a list of steps and play it through a simple
 * reference that writes at once, then through the real tracker without and with its own thread;
 * bytes, answers and pending counts must agree. Because sends are only queued, a test calls flush
 * or send_due before it reads the stream. Items are told apart by address alone.
 */
#include "core/midi/MidiTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

namespace yoreva::core {
namespace {

using Bytes = std::vector<unsigned char>;

// Keeps every message it is asked to send.
class RecordingMidiStream : public device::midi::MidiStream {
 public:
  // Can run on the tracker's thread while a test reads, so the message is copied under the lock.
  // The lock is released before notifying, so a woken waiter can take it straight away.
  void SendMidiMessage(const std::vector<unsigned char>* message) override {
    if (!message) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(*message);
    }
    changed_.notify_all();
  }
  // Returns a copy made under the lock, so the caller can index and compare it while more messages
  // arrive.
  std::vector<Bytes> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // Returns true at once if n messages are already there, and false after ten seconds, so a
  // message that is not sent fails the test instead of hanging it.
  bool wait_for_count(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Bytes> sent_;
};

// Duration counts ticks, 24 to a beat. Zero asks for a note-off that is due at once, a negative
// value for none.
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
  // At 120 beats a minute a beat lasts half a second, so the 24-tick notes in these tests end
  // 500,000,000 ns after their send.
  void SetUp() override {
    tracker.set_output(&out);
    tracker.set_tempo(120.0f);
  }
  // Declared before the tracker, which is given its address: members are destroyed in reverse
  // order, so the stream outlives the tracker.
  RecordingMidiStream out;
  MidiTracker tracker{false};  // no thread: the tests hand it the clock
  // Only the addresses of these two matter, as keys for pending notes. Their equal values show
  // that the tracker doesn't compare contents.
  const int item = 0;
  const int other = 0;
};

TEST_F(MidiTrackerTest, NoteOffLeavesAfterTheDurationAsNoteOnVelocityZero) {
  EXPECT_EQ(MidiTracker::note_off_delay(120.0f, 24), 500000000);
  const std::int64_t t0 = 1000;
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, 24), PhonicMode::Poly, t0));
  tracker.flush();
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}}));

  // One nanosecond before the due time nothing may leave; at exactly the due time the note-off
  // must, so the comparison is inclusive.
  tracker.send_due(t0 + 500000000 - 1);
  EXPECT_EQ(out.sent().size(), 1u);
  tracker.send_due(t0 + 500000000);
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 60, 0}}));
  EXPECT_EQ(tracker.pending(), 0u);
}

TEST_F(MidiTrackerTest, TempoZeroOrBelowGivesNoDelay) {
  // With no delay the note-off is due at the send time itself, so a look at the same 5000 already
  // clears it.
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
  // Cuts note 60, whose note-off was pending for the same item, but leaves note 40 of the other
  // item. That makes two pending: 40 and 62.
  ASSERT_TRUE(tracker.send(&item, note(0, 62, 100, 24), PhonicMode::Mono, 10));
  tracker.flush();
  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 40, 90}, {0x90, 60, 0}, {0x90, 62, 100}}));
  EXPECT_EQ(tracker.pending(), 2u);

  // Isolated: a pending note-off refuses the new note and sends nothing.
  tracker.send_due(1000000000);
  // The look at one second has cleared both earlier note-offs, due by 500,000,010 ns, so this item
  // starts with nothing pending and the isolated note is taken.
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
  // Two notes in each of two modes, all with the same item and pitch: equal notes aren't merged,
  // so four note-offs wait.
  EXPECT_EQ(tracker.pending(), 4u);
}

TEST_F(MidiTrackerTest, DurationsChannelsAndKinds) {
  ASSERT_TRUE(tracker.send(&item, note(0, 60, 100, -1), PhonicMode::Mono, 0));  // no note-off
  EXPECT_EQ(tracker.pending(), 0u);

  // Channels count from zero and go into the low half of the status byte, so channel 9 gives 0x99
  // here and 0xB9 for the control change below.
  ASSERT_TRUE(tracker.send(&item, note(9, 36, 127, 0), PhonicMode::Poly, 0));  // due at once
  tracker.send_due(0);

  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  cc.channel = 9;
  cc.number = 7;
  cc.value = 64;
  ASSERT_TRUE(tracker.send(&item, cc, PhonicMode::Poly, 0));
  // A message left at its default kind is refused and must add no bytes to the list below.
  MidiMessage none;
  EXPECT_FALSE(tracker.send(&item, none, PhonicMode::Poly, 0));
  tracker.flush();

  EXPECT_EQ(out.sent(), (std::vector<Bytes>{{0x90, 60, 100}, {0x99, 36, 127}, {0x99, 36, 0}, {0xB9, 7, 64}}));
}

TEST_F(MidiTrackerTest, DueNoteOffsLeaveInDueOrderTiesInQueueOrder) {
  // Due at 1 s, after the two 24-tick notes at 0.5 s although it was sent first. No flush is
  // needed: the look also writes the three queued note-ons, so the note-offs start at index 3.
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
  // The note-on sent just before hasn't been flushed, yet it must still reach the old output: the
  // final count of one is that message.
  tracker.set_output(nullptr);
  EXPECT_FALSE(tracker.send(&item, note(0, 61, 100, 24), PhonicMode::Poly, 0));
  EXPECT_EQ(tracker.pending(), 1u);
  // The due note-off leaves the pending list without being written, so restoring the output later
  // doesn't bring it back.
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
  // One tick at 120 beats a minute is about 21 ms. Nobody calls send_due here, so the second
  // message can only come from the tracker's thread.
  ASSERT_TRUE(tracker.send(&out, note(2, 50, 80, 1), PhonicMode::Poly, MidiTracker::steady_now()));
  ASSERT_TRUE(out.wait_for_count(2));
  EXPECT_EQ(out.sent()[1], (Bytes{0x92, 50, 0}));
}

// --- the queued tracker against the tracker that wrote each message as it was sent ----------

// The tracker as it was before its queue, as a reference: every message written on the sending
// thread as it is sent, the pending note-offs in a list in due order.
class WrittenAtOnce {
 public:
  bool output = true;
  // Until a step sets a tempo, zero makes each note-off due at the time of its send.
  float tempo = 0.0f;
  std::vector<Bytes> sent;

  // Refusals return before anything is written or stored. A cut note-off is written first, then
  // the new note-off is stored, and the note-on goes out last, so a mono item ends its old note
  // before it starts the next.
  bool send(const void* item, const MidiMessage& message, std::uint32_t mode, std::int64_t now) {
    if (!output) return false;
    const auto channel = static_cast<std::uint8_t>(message.channel & 0x0F);
    if (message.kind == MidiMessage::ControlChange) {
      sent.push_back({static_cast<std::uint8_t>(0xB0 + channel), message.number, message.value});
      return true;
    }
    if (message.kind != MidiMessage::NoteOn) return false;
    // A note without a duration skips the mode rules altogether: it neither cuts a pending note
    // nor is refused because of one.
    if (message.duration >= 0) {
      if (mode == PhonicMode::Mono || mode == PhonicMode::Isolated) {
        // Takes the first match in due order, not the oldest note, and ends only that one. With
        // note 60 due at 1000 ms and note 61 at 500 ms on one item, a mono note cuts 61 and leaves
        // 60 pending.
        auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Off& p) { return p.item == item; });
        if (same != pending_.end()) {
          if (mode == PhonicMode::Isolated) return false;
          sent.push_back({static_cast<std::uint8_t>(0x90 + same->channel), same->note, 0});
          pending_.erase(same);
        }
      }
      // The due time is fixed with the tempo at the send; a later tempo change doesn't move it.
      const Off off{item, now + MidiTracker::note_off_delay(tempo, message.duration), channel, message.number};
      // upper_bound places the new entry after those with the same due time, so ties leave in send
      // order. It relies on the list being sorted already.
      auto at = std::upper_bound(pending_.begin(), pending_.end(), off.due,
                                 [](std::int64_t due, const Off& p) { return due < p.due; });
      pending_.insert(at, off);
    }
    sent.push_back({static_cast<std::uint8_t>(0x90 + channel), message.number, message.value});
    return true;
  }
  // Since the list is sorted, everything due forms a prefix. That prefix is erased even without an
  // output, when nothing is written for it.
  void send_due(std::int64_t now) {
    auto end = pending_.begin();
    while (end != pending_.end() && end->due <= now) ++end;
    for (auto p = pending_.begin(); output && p != end; ++p) {
      sent.push_back({static_cast<std::uint8_t>(0x90 + p->channel), p->note, 0});
    }
    pending_.erase(pending_.begin(), end);
  }
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Off {
    const void* item;
    std::int64_t due;
    std::uint8_t channel;
    std::uint8_t note;
  };
  // Kept sorted by due time, with ties in send order; both the search for a cut and the prefix
  // scan depend on it.
  std::vector<Off> pending_;
};

// One step of a show: an item sends, the tracker's thread looks for due note-offs, the tempo
// changes, the output goes or comes back. Times in milliseconds.
struct Step {
  enum What { Send, Due, Tempo, Output } what;
  int item = 0;
  MidiMessage message{};
  PhonicMode mode = PhonicMode::Poly;
  std::int64_t ms = 0;  // Send, Due; Tempo: beats per minute; Output: 1 on, 0 off
};

// Velocity is fixed at 100, so a zero velocity in the recorded bytes can only be a note-off.
Step hit(int item, PhonicMode mode, std::int64_t ms, int number, int duration, int channel = 0) {
  return {Step::Send, item, note(channel, number, 100, duration), mode, ms};
}
Step cc(int item, std::int64_t ms, int number, int value) {
  MidiMessage m;
  m.kind = MidiMessage::ControlChange;
  m.channel = 1;
  m.number = static_cast<std::uint8_t>(number);
  m.value = static_cast<std::uint8_t>(value);
  return {Step::Send, item, m, PhonicMode::Poly, ms};
}
Step due(std::int64_t ms) { return {Step::Due, 0, {}, PhonicMode::Poly, ms}; }
Step tempo(int bpm) { return {Step::Tempo, 0, {}, PhonicMode::Poly, bpm}; }
Step output(bool on) { return {Step::Output, 0, {}, PhonicMode::Poly, on ? 1 : 0}; }

// What a path did: the bytes written, each send's answer and the pending count at each look.
struct Played {
  std::vector<Bytes> sent;
  std::vector<bool> answers;
  std::vector<std::size_t> pending;
};

constexpr std::int64_t kMsNs = 1000000;

Played play_at_once(const std::vector<Step>& steps) {
  // Supplies eight distinct addresses to act as items, so a step's item index must lie between 0
  // and 7.
  static const int items[8] = {};
  WrittenAtOnce tracker;
  Played played;
  for (const Step& s : steps) {
    switch (s.what) {
      case Step::Send:
        played.answers.push_back(tracker.send(&items[s.item], s.message, s.mode, s.ms * kMsNs));
        break;
      case Step::Due:
        tracker.send_due(s.ms * kMsNs);
        played.pending.push_back(tracker.pending());
        break;
      case Step::Tempo:
        tracker.tempo = static_cast<float>(s.ms);
        break;
      case Step::Output:
        tracker.output = s.ms != 0;
        break;
    }
  }
  played.sent = tracker.sent;
  return played;
}

// The same steps through the queued tracker: without a thread of its own, the test writes what
// was queued when the thread would look; with one, the thread writes at once while the show's
// times lie an hour ahead, so that only the test's looks let note-offs come due.
Played play_queued(const std::vector<Step>& steps, bool threaded) {
  static const int items[8] = {};
  // Must be declared before the tracker so that it still exists while the tracker, possibly with a
  // running thread, is destroyed.
  RecordingMidiStream out;
  MidiTracker tracker(threaded);
  tracker.set_output(&out);
  // The hour keeps the real clock behind the show: the seeded show spans at most about two
  // minutes, plus one for its last look. Without a thread no clock interferes, so times start at
  // zero.
  const std::int64_t base = threaded ? MidiTracker::steady_now() + 3600 * 1000 * kMsNs : 0;
  Played played;
  for (const Step& s : steps) {
    switch (s.what) {
      case Step::Send:
        played.answers.push_back(tracker.send(&items[s.item], s.message, s.mode, base + s.ms * kMsNs));
        break;
      case Step::Due:
        tracker.send_due(base + s.ms * kMsNs);
        played.pending.push_back(tracker.pending());
        break;
      case Step::Tempo:
        tracker.set_tempo(static_cast<float>(s.ms));
        break;
      case Step::Output:
        tracker.set_output(s.ms != 0 ? &out : nullptr);
        break;
    }
  }
  // Messages sent after the last look may still be queued; without this the recording could be
  // read too early.
  tracker.flush();
  played.sent = out.sent();
  return played;
}

// The reference is played once and both variants are held against it. Comparing answers and
// pending counts as well as bytes shows a wrong refusal or a leftover note-off directly.
void expect_same(const std::vector<Step>& steps) {
  const Played reference = play_at_once(steps);
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "the tracker's own thread" : "written when the test looks");
    const Played queued = play_queued(steps, threaded);
    EXPECT_EQ(queued.sent, reference.sent);
    EXPECT_EQ(queued.answers, reference.answers);
    EXPECT_EQ(queued.pending, reference.pending);
  }
}

TEST(MidiTrackerQueue, WritesWhatTheTrackerWroteAtOnceInTheSameOrder) {
  using P = PhonicMode;
  // At tempo 120, 24 ticks last 500 ms and 48 last 1000 ms. In the first case two notes sent at 10
  // ms are due at 510, so the looks at 509 and 510 fall on either side. One tick is about 20.8 ms,
  // hence the looks at 20 and 21 in the durations case.
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"poly: overlapping notes of one item, note-offs in due order, ties in send order",
       {tempo(120), hit(0, P::Poly, 0, 60, 48), hit(0, P::Poly, 10, 62, 24), hit(1, P::Poly, 10, 64, 24), due(500),
        due(509), due(510), due(2000)}},
      {"mono: a pending note-off of the same item goes right before the new note, others stay",
       {tempo(120), hit(0, P::Mono, 0, 60, 24), hit(1, P::Mono, 0, 40, 24), hit(0, P::Mono, 100, 62, 24),
        hit(0, P::Mono, 200, 63, 24), due(1000)}},
      {"mono: a note-off due but not yet looked for is still cut",
       {tempo(120), hit(0, P::Mono, 0, 60, 24), hit(0, P::Mono, 700, 62, 24), due(700), due(1200)}},
      {"isolated: refused while its note-off is pending, taken once it has gone",
       {tempo(120), hit(0, P::Isolated, 0, 60, 24), hit(0, P::Isolated, 100, 61, 24), hit(1, P::Isolated, 100, 62, 24),
        due(499), hit(0, P::Isolated, 499, 63, 24), due(500), hit(0, P::Isolated, 501, 64, 24), due(1100)}},
      {"isolated: refused until the tracker has looked, even past the due time",
       {tempo(120), hit(0, P::Isolated, 0, 60, 24), hit(0, P::Isolated, 800, 61, 24), due(800),
        hit(0, P::Isolated, 801, 62, 24), due(2000)}},
      {"isolated: a note without a duration always goes",
       {tempo(120), hit(0, P::Isolated, 0, 60, 24), hit(0, P::Isolated, 10, 61, -1), due(1000)}},
      {"modes of one item change: poly notes refuse an isolated one, mono cuts the first due",
       {tempo(120), hit(0, P::Poly, 0, 60, 48), hit(0, P::OneShot, 0, 61, 24), hit(0, P::Isolated, 10, 62, 24),
        hit(0, P::Mono, 20, 63, 96), due(600), hit(0, P::Isolated, 600, 64, 24), due(5000),
        hit(0, P::Isolated, 5000, 65, 0), due(5000)}},
      {"control changes among notes, on their own channel, never pending",
       {tempo(120), cc(0, 0, 7, 64), hit(0, P::Mono, 0, 60, 24), cc(0, 5, 7, 65), cc(1, 5, 10, 0),
        hit(0, P::Mono, 10, 61, 24), due(2000)}},
      {"durations: none, zero (due at once), one tick, channels",
       {tempo(120), hit(0, P::Poly, 0, 60, -1), hit(0, P::Poly, 0, 61, 0, 9), hit(1, P::Mono, 0, 62, 1, 15), due(0),
        due(20), due(21)}},
      {"tempo 0: every note-off is due at once; the tempo of the send counts",
       {tempo(0), hit(0, P::Mono, 0, 60, 24), hit(0, P::Mono, 0, 61, 24), due(0), tempo(60), hit(0, P::Poly, 10, 62, 24),
        tempo(0), hit(1, P::Poly, 10, 63, 96), due(10), due(1010)}},
      {"without an output: refused, and due note-offs are dropped",
       {tempo(120), hit(0, P::Poly, 0, 60, 24), output(false), hit(0, P::Poly, 10, 61, 24), cc(0, 10, 1, 1), due(600),
        output(true), hit(0, P::Isolated, 700, 62, 24), due(1300)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same(c.steps);
  }
}

// A seeded show of many hits on a few items in every mode, with tempo changes and looks at
// random times, played both ways.
TEST(MidiTrackerQueue, ASeededShowWritesTheSameMessages) {
  // The fixed seed makes a failing show repeatable, and both trackers receive the same finished
  // list of steps.
  std::mt19937 random(72);
  const PhonicMode modes[] = {PhonicMode::Poly, PhonicMode::Mono, PhonicMode::Isolated, PhonicMode::OneShot};
  const int durations[] = {-1, 0, 1, 6, 24, 96};
  const int tempos[] = {0, 60, 120, 200};
  std::vector<Step> steps{tempo(120)};
  std::int64_t ms = 0;
  for (int i = 0; i < 3000; ++i) {
    // Time moves on by 0 to 39 ms and never backwards; a gap of zero lets several steps share one
    // moment.
    ms += static_cast<std::int64_t>(random() % 40);
    const int item = static_cast<int>(random() % 5);
    const int roll = static_cast<int>(random() % 100);
    // Out of 100 rolls, 60 give notes, 10 control changes, 27 looks, 2 tempo changes and 1 an
    // output switch.
    if (roll < 60) {
      steps.push_back(hit(item, modes[random() % 4], ms, static_cast<int>(random() % 128), durations[random() % 6],
                          static_cast<int>(random() % 16)));
    } else if (roll < 70) {
      steps.push_back(cc(item, ms, static_cast<int>(random() % 128), static_cast<int>(random() % 128)));
    } else if (roll < 97) {
      steps.push_back(due(ms));
    } else if (roll < 99) {
      steps.push_back(tempo(tempos[random() % 4]));
    } else {
      steps.push_back(output(random() % 3 != 0));
    }
  }
  // The output may have been left off; the final look would then drop the remaining note-offs
  // instead of writing them.
  steps.push_back(output(true));
  // The longest delay is 96 ticks at tempo 60, which is 4 s, so a look one minute later empties
  // the list.
  steps.push_back(due(ms + 60000));
  const Played reference = play_at_once(steps);
  // Guards against an empty comparison: the show must write plenty of messages and contain at
  // least one refused send.
  ASSERT_GT(reference.sent.size(), 1500u);
  ASSERT_NE(std::count(reference.answers.begin(), reference.answers.end(), false), 0);
  expect_same(steps);
}

// The pending note-offs fill their storage: the note begun longest ago (not the one due first)
// ends at once, right before the new note, and is counted; its item is free again.
TEST_F(MidiTrackerTest, AFullStoreEndsTheOldestNoteAtOnceAndCountsIt) {
  constexpr std::size_t n = MidiTracker::kPendingNotes;
  // One address per item, with one item more than the store can hold.
  std::vector<char> items(n + 1);
  const auto key = [&](std::size_t i) { return static_cast<const void*>(&items[i]); };
  // Spreads the index over channel and key so that notes stay distinguishable: index 130 becomes
  // channel 1, key 2.
  const auto nth = [](std::size_t i, int duration) {
    return note(static_cast<int>(i / 128), static_cast<int>(i % 128), 100, duration);
  };
  // 960 ticks are 40 beats, or 20 s. Begun first but due last, this note separates ending the
  // oldest from ending the one due next.
  ASSERT_TRUE(tracker.send(key(0), nth(0, 960), PhonicMode::Isolated, 0));  // due last
  // Sending note i at i nanoseconds gives the note-offs distinct due times in index order, which
  // the checks at the end rely on.
  for (std::size_t i = 1; i < n; ++i) ASSERT_TRUE(tracker.send(key(i), nth(i, 24), PhonicMode::Poly, static_cast<std::int64_t>(i)));
  tracker.flush();
  EXPECT_EQ(tracker.pending(), n);
  EXPECT_EQ(tracker.ended_early(), 0);
  // A refused note must not push anything out of the full store; the counts after the next send
  // confirm it.
  EXPECT_FALSE(tracker.send(key(0), nth(0, 24), PhonicMode::Isolated, 1000));

  ASSERT_TRUE(tracker.send(key(n), nth(n, 24), PhonicMode::Poly, 1000));
  tracker.flush();
  std::vector<Bytes> sent = out.sent();
  // The n note-ons, the early note-off and the new note-on.
  ASSERT_EQ(sent.size(), n + 2);
  EXPECT_EQ(sent[n], (Bytes{0x90, 0, 0})) << "the first note ends at once";
  EXPECT_EQ(sent[n + 1], (Bytes{0x92, 0, 100}));
  EXPECT_EQ(tracker.ended_early(), 1);
  EXPECT_EQ(tracker.pending(), n);
  EXPECT_TRUE(tracker.send(key(0), nth(0, -1), PhonicMode::Isolated, 1000)) << "its item has no note pending";

  // Every other note-off still leaves once, in due order.
  tracker.send_due(1000000000000);
  sent = out.sent();
  // To the n + 2 messages so far come one note-on without a note-off and the n pending note-offs,
  // which therefore start at index n + 3.
  ASSERT_EQ(sent.size(), 2 * n + 3);
  EXPECT_EQ(sent[n + 3], (Bytes{0x90, 1, 0}));
  EXPECT_EQ(sent.back(), (Bytes{0x92, 0, 0}));
  // The note ended early must have left the store too, or its note-off would be written a second
  // time here.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x90, 0, 0}), 1);
  EXPECT_EQ(tracker.pending(), 0u);
}

}  // namespace
}  // namespace yoreva::core
