#include "core/engine/MidiClock.h"

#include "SessionFakes.h"
#include "core/engine/SceneSession.h"
#include "core/model/Model.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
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
  journal.take();
  receive({0xFC});
  EXPECT_EQ(journal.take(), (Entries{"midi FC", "audio status 5", "image ready", "status 5"}));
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
