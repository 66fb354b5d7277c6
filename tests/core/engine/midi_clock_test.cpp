#include "core/engine/MidiClock.h"

#include "SessionFakes.h"
#include "core/audio/AudioBuffer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace yoreva::core {
namespace {

using testing::FakeLayers;
using testing::FakeMidiStream;
using testing::Journal;
using testing::PlainSession;
using testing::only;
using Bytes = std::vector<unsigned char>;
using Entries = std::vector<std::string>;

TEST(MidiClockSenderTest, SendsEachMessageToItsOutput) {
  Journal journal;
  FakeMidiStream out{journal, false, false};
  MidiClockSender sender;
  sender.start();  // no output yet: nothing, silently
  sender.set_output(&out);
  sender.start();
  sender.resume();
  sender.stop();
  sender.clock();
  sender.song_position(96);
  sender.song_position(6 * 200 + 5);  // 200 sixteenths: lsb 72, msb 1
  sender.set_output(nullptr);
  sender.clock();
  EXPECT_EQ(journal.take(),
            (Entries{"midi FA", "midi FB", "midi FC", "midi F8", "midi F2 10 00", "midi F2 48 01"}));
}

constexpr std::int64_t kMs = 1000000;

std::int64_t steady_now() { return MidiTracker::steady_now(); }

// Buffers of 480 frames at 48 kHz, 10 ms each: where the frame at an offset into the last buffer
// plays, one buffer after the buffer's time, the time taken from the frames counted.
TEST(AudioTimelineTest, FramesPlayWhereTheCountedAudioStandsNotWhereTheCallbacksRan) {
  struct Step {
    const char* what;
    std::int64_t now_ms;  // -1: the buffer before asked again
    std::uint32_t rate;
    std::int32_t offset;
    std::int64_t play_ms;  // -1: no time
  };
  const std::vector<Step> steps = {
      {"the first buffer", 1000, 48000, 0, 1010},
      {"its middle frame", -1, 48000, 240, 1015},
      {"on time", 1010, 48000, 0, 1020},
      {"3 ms late: the grid stays", 1023, 48000, 0, 1030},
      {"2 ms early: the grid moves", 1028, 48000, 480, 1048},
      {"on the moved grid", 1038, 48000, 0, 1048},
      {"negative offsets count as 0", 1048, 48000, -5, 1058},
      {"more than 50 ms late: a break, counted anew", 1200, 48000, 0, 1210},
      {"on the new count", 1210, 48000, 0, 1220},
      {"another rate: counted anew", 1213, 44100, 441, 1233},
      {"no rate: no time", 1223, 0, 0, -1},
      {"a rate again", 1300, 48000, 0, 1310},
  };
  AudioTimeline timeline;
  std::int64_t at = 0;
  EXPECT_FALSE(timeline.play_time(0, at)) << "before the first buffer";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.now_ms >= 0) timeline.begin_buffer(s.now_ms * kMs, s.rate / 100, s.rate);
    if (s.play_ms < 0) {
      EXPECT_FALSE(timeline.play_time(s.offset, at));
    } else {
      ASSERT_TRUE(timeline.play_time(s.offset, at));
      EXPECT_EQ(at, s.play_ms * kMs);
    }
  }
}

// Buffers that come 4 ms late from some point on (frames lost to an overrun, say) move the grid
// once the earlier buffers are out of the last half second; until then it stays.
TEST(AudioTimelineTest, ALastingDelayIsTakenWithinHalfASecond) {
  AudioTimeline timeline;
  std::int64_t now = 0;
  for (int b = 0; b < 100; ++b, now += 10 * kMs) timeline.begin_buffer(now, 480, 48000);
  std::int64_t at = 0;
  const auto play_after_on_time = [&](std::int64_t delay) {
    timeline.begin_buffer(now + delay, 480, 48000);
    now += 10 * kMs;
    EXPECT_TRUE(timeline.play_time(0, at));
    return at - now;  // 0 on the old grid, the delay once it is taken
  };
  EXPECT_EQ(play_after_on_time(4 * kMs), 0);
  for (int b = 0; b < 20; ++b) play_after_on_time(4 * kMs);
  EXPECT_EQ(play_after_on_time(4 * kMs), 0) << "a fifth of a second on";
  for (int b = 0; b < 30; ++b) play_after_on_time(4 * kMs);
  EXPECT_EQ(play_after_on_time(4 * kMs), 4 * kMs) << "half a second on";
}

// A sender whose buffers lie a minute ahead, so that its queued clocks wait for the test.
class MidiClockQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sender.set_output(&out);
    sender.begin_audio_buffer(steady_now() + 60000 * kMs, 480, 48000);
  }
  // What reached the output once the sender's thread took everything queued.
  Entries sent() {
    sender.flush();
    return journal.take();
  }
  Journal journal;
  FakeMidiStream out{journal, false, true};
  MidiClockSender sender;
};

TEST_F(MidiClockQueueTest, ClocksOfABufferWaitForTheirFramesAndEveryOtherMessageSendsThemFirst) {
  using Send = void (MidiClockSender::*)();
  const std::vector<std::pair<Send, std::string>> cases = {
      {&MidiClockSender::stop, "midi FC"},
      {&MidiClockSender::start, "midi FA"},
      {&MidiClockSender::resume, "midi FB"},
      {&MidiClockSender::clock, "midi F8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    sender.clock_in_buffer(0);
    sender.clock_in_buffer(100);
    EXPECT_EQ(sender.queued(), 2u);
    EXPECT_TRUE(sent().empty());
    (sender.*c.first)();
    EXPECT_EQ(sent(), (Entries{"midi F8", "midi F8", c.second}));
    EXPECT_EQ(sender.queued(), 0u);
  }
  sender.clock_in_buffer(0);
  sender.song_position(96);
  EXPECT_EQ(sent(), (Entries{"midi F8", "midi F2 10 00"}));
}

// A clock that finds the queue full goes at once, after the queued ones.
TEST_F(MidiClockQueueTest, AFullQueueSendsEverythingAtOnceAndQueuedClocksGoToTheOutputOfTheirTime) {
  for (int i = 0; i < 256; ++i) sender.clock_in_buffer(i);
  EXPECT_TRUE(sent().empty());
  sender.clock_in_buffer(300);
  EXPECT_EQ(sent(), Entries(257, "midi F8"));
  EXPECT_EQ(sender.queued(), 0u);
  sender.clock_in_buffer(0);
  sender.set_output(nullptr);
  sender.stop();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(sender.queued(), 0u);
}

TEST(MidiClockSenderTest, AQueuedClockGoesOutOnItsOwnWhenItsFramePlays) {
  Journal journal;
  FakeMidiStream out{journal, false, true};
  MidiClockSender sender;
  sender.set_output(&out);
  sender.begin_audio_buffer(steady_now(), 48, 48000);  // plays a millisecond from now
  sender.clock_in_buffer(0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Entries got;
  while (got.empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got = journal.take();
  }
  EXPECT_EQ(got, Entries{"midi F8"});
  EXPECT_EQ(sender.queued(), 0u);
}

TEST(MidiClockSenderTest, BeforeAnyBufferAClockGoesAtOnceAndWithoutAnOutputNowhere) {
  Journal journal;
  FakeMidiStream out{journal, false, true};
  MidiClockSender sender;
  sender.begin_audio_buffer(steady_now(), 480, 48000);
  sender.clock_in_buffer(0);  // no output ever set: nothing is queued
  EXPECT_EQ(sender.queued(), 0u);
  MidiClockSender fresh;
  fresh.set_output(&out);
  fresh.clock_in_buffer(0);
  fresh.flush();
  EXPECT_EQ(journal.take(), Entries{"midi F8"});
}

// The engine's audio callback gives the session each buffer's time: the ticks of a 2-second
// buffer of a playing scene are queued for their frames, none sent while it is computed; Stop
// sends them all first. A tick of received clock is passed on at once.
TEST(MidiClockEngineTest, TicksOfTheAudioOutputAreQueuedForTheirFramesAndReceivedOnesPassOnAtOnce) {
  testing::RealAudioLayers makers;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  testing::FakeAudioStream audio(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&audio);
  Journal journal;
  FakeMidiStream out{journal, false, true};
  core->setMidiStream(&out);
  const auto model = Model::create(core);
  const auto scene = testing::make_scene(model, "scene", {4, 2, 120.0f});
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  int ticks = 0;
  realtime::ScopedConnection counted = session->connect_tick([&](const TickData&) { ++ticks; });
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  MidiClockSender& sender = *session->clock_sender();
  sender.flush();
  EXPECT_EQ(only(journal.take(), "midi"), Entries{"midi FA"});
  AudioBuffer buffer;
  buffer.Resize(2, 96000);
  buffer.clear();
  audio.callback->audioOutputCallback(audio.GetInfo(), buffer);
  ASSERT_GE(ticks, 90);  // 2 s at 120 bpm: 96 ticks, a few of them kept back by the stretcher
  EXPECT_EQ(sender.queued(), static_cast<std::size_t>(ticks));
  sender.flush();
  EXPECT_TRUE(only(journal.take(), "midi").empty());
  {
    Session::Lock lock(*session);
    session->command_stop();
  }
  sender.flush();
  Entries expected(static_cast<std::size_t>(ticks), "midi F8");
  expected.push_back("midi FC");
  EXPECT_EQ(only(journal.take(), "midi"), expected);

  // The same session following received clock and passing it on.
  FakeMidiStream both{journal, true, true};
  core->setMidiStream(&both);
  {
    Session::Lock lock(*session);
    session->command(lock, 7);
  }
  sender.flush();
  journal.take();
  audio.callback->audioOutputCallback(audio.GetInfo(), buffer);
  {
    Session::Lock lock(*session);
    session->clock_receiver()->midi_in_callback({0xF8});
  }
  sender.flush();
  EXPECT_EQ(only(journal.take(), "midi"), Entries{"midi F8"});
  EXPECT_EQ(sender.queued(), 0u);
  core->setSession(ui_thread_tag{}, nullptr);
  core->setMidiStream(nullptr);
  core->setAudioStream(nullptr);
}

// A session that follows received clock, fed messages as the engine hands them on.
class MidiClockReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session->set_midi_output(&clock_in);
    layers.watch(*session);
    journal.take();
  }
  void receive(const Bytes& message) {
    Session::Lock lock(*session);
    session->clock_receiver()->midi_in_callback(message);
  }
  void command(int c) {
    Session::Lock lock(*session);
    session->command(lock, c);
  }

  Journal journal;
  FakeLayers layers{journal};
  FakeMidiStream clock_in{journal, true, false};
  FakeMidiStream clock_both{journal, true, true};
  std::shared_ptr<PlainSession> session = PlainSession::create(journal);
};

TEST_F(MidiClockReceiverTest, SongPositionInSyncReadySeeksAndIsLogged) {
  command(5);
  journal.take();
  {
    yoreva::testing::LogCapture log;
    receive({0xF2, 16, 0});
    EXPECT_NE(log.text().find("SSP 96(tick)"), std::string::npos) << log.text();
  }
  EXPECT_EQ(only(journal.take(), "seek"), Entries{"seek 96"});
  Session::Lock lock(*session);
  EXPECT_EQ(session->clock_receiver()->tick_data(), (TickData{96, 96, 0}));
}

TEST_F(MidiClockReceiverTest, StartOrContinueInSyncReadyPlays) {
  for (unsigned char message : {0xFA, 0xFB}) {
    command(5);
    receive({message});
    EXPECT_EQ(session->GetStatus(), Status::SyncPlay);
    command(4);
  }
}

TEST_F(MidiClockReceiverTest, StopInSyncPlayGoesBackToSyncReadyAndIsPassedOn) {
  session->set_midi_output(&clock_both);
  command(7);
  session->clock_sender()->flush();
  journal.take();
  receive({0xFC});
  session->clock_sender()->flush();
  const Entries done = journal.take();
  EXPECT_EQ(only(done, "midi"), Entries{"midi FC"});
  EXPECT_EQ(testing::except(done, "midi"), (Entries{"audio status 5", "image ready", "status 5"}));
  EXPECT_EQ(session->GetStatus(), Status::SyncReady);
}

TEST_F(MidiClockReceiverTest, MessagesThatDoNotFitTheStatusAreIgnored) {
  struct Case {
    int command;
    Bytes message;
  };
  const std::vector<Case> cases = {
      {4, {0xFA}},       {4, {0xF2, 1, 0}}, {4, {0xF8}},       {5, {0xF8}},       {5, {0xFC}},
      {5, {0xF2, 1}},    {5, {0xFA, 0}},    {7, {0xFA}},       {7, {0xFB}},       {7, {0xF2, 16, 0}},
      {7, {0xF8, 0xF8}}, {7, {}},           {7, {0x90, 60, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::hex_bytes(c.message) + " after command " + std::to_string(c.command));
    command(4);
    command(c.command);
    const Status before = session->GetStatus();
    journal.take();
    receive(c.message);
    EXPECT_EQ(session->GetStatus(), before);
    // A scene without a loop (here: no scene) ignores Timing Clock as well.
    EXPECT_TRUE(journal.take().empty());
  }
}

TEST_F(MidiClockReceiverTest, NothingHappensOnceTheSessionIsGone) {
  MidiClockReceiver receiver{std::weak_ptr<Session>()};
  receiver.midi_in_callback({0xFA});
  EXPECT_EQ(receiver.tick_data(), TickData{});
}

// A scene session with a loop of 4 bars of 4 beats (384 ticks) in sync play.
class MidiClockLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session->set_midi_output(&clock_in);
    Session::Lock lock(*session);
    session->command(lock, 7);
    ASSERT_EQ(session->GetStatus(), Status::SyncPlay);
    journal.take();
  }
  void clocks(int n) {
    for (int i = 0; i < n; ++i) {
      Session::Lock lock(*session);
      session->clock_receiver()->midi_in_callback({0xF8});
    }
  }
  // What the audio layer heard: ticks and restarts.
  Entries audio() {
    Entries out;
    for (const auto& e : journal.take()) {
      if (e.compare(0, 10, "audio tick") == 0 || e.compare(0, 14, "audio position") == 0) out.push_back(e);
    }
    return out;
  }
  void set_bars(int bars) {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, {4, bars, 120.0f});
  }

  Journal journal;
  FakeLayers layers{journal};
  FakeMidiStream clock_in{journal, true, false};
  std::shared_ptr<Model> model = Model::create(nullptr);
  std::shared_ptr<Scene> scene = testing::make_scene(model, "scene", {4, 4, 120.0f});
  std::shared_ptr<SceneSession> session = SceneSession::create(nullptr, scene);
};

TEST_F(MidiClockLoopTest, TheClockAtTheLoopsLengthEndsTheLoopAndThenCountsTickZero) {
  clocks(384);
  const Entries first = audio();
  ASSERT_EQ(first.size(), 384u);
  EXPECT_EQ(first.front(), "audio tick 0/0/0");
  EXPECT_EQ(first.back(), "audio tick 383/383/0");
  clocks(1);
  EXPECT_EQ(audio(), (Entries{"audio position 0/0/0 start 0", "audio tick 0/0/0"}));
  clocks(1);
  EXPECT_EQ(audio(), Entries{"audio tick 1/1/0"});
}

TEST_F(MidiClockLoopTest, ALoopShortenedWhilePlayingStillEnds) {
  clocks(200);
  journal.take();
  set_bars(1);  // 96 ticks, already passed
  clocks(1);
  EXPECT_EQ(audio(), (Entries{"audio position 0/0/0 start 0", "audio tick 0/0/0"}));
}

TEST_F(MidiClockLoopTest, ALoopOfNoLengthCountsOnWithoutEnding) {
  set_bars(0);
  clocks(3);
  EXPECT_EQ(audio(), (Entries{"audio tick 0/0/0", "audio tick 1/1/0", "audio tick 2/2/0"}));
}

}  // namespace
}  // namespace yoreva::core
