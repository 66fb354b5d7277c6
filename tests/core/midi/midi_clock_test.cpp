/*
 * Checks MIDI clock in both directions against a journal in which the fakes record what reaches
 * them, in order. The sender's calls must come out as the exact bytes of the messages. The
 * receiver is fed raw bytes on behalf of a session, and is judged by the session's status, its
 * tick data and the journal entries. Entries left by setup are taken out before the step under
 * test, so that a comparison sees that step alone.
 */
#include "core/midi/MidiClock.h"

#include "../SessionFakes.h"
#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"

#include <gtest/gtest.h>

#include <sstream>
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

// Comparing the whole journal also proves that the calls made without an output, before the first
// and after the last `set_output`, wrote nothing.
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
  // Ticks become sixteenths by dividing by 6, low seven bits first: 96 / 6 = 16, sent as 10 00. In
  // the next call the 5 ticks left over are dropped.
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
  // The callback runs with the session's lock held, so callers must not hold it already.
  void receive(const Bytes& message) {
    Session::Lock lock(*session);
    session->clock_receiver()->midi_in_callback(message);
  }
  void command(int c) {
    Session::Lock lock(*session);
    session->command(lock, c);
  }

  // Declared first because the fakes and the session are built on it; members are destroyed in
  // reverse order, so it outlives them.
  Journal journal;
  FakeLayers layers{journal};
  FakeMidiStream clock_in{journal, true, false};
  FakeMidiStream clock_both{journal, true, true};
  std::shared_ptr<PlainSession> session = PlainSession::create(journal);
};

TEST_F(MidiClockReceiverTest, SongPositionInSyncReadySeeksAndIsLogged) {
  std::ostringstream log_text;
  auto sink = log::install_stdout_sink(log_text);
  command(5);
  journal.take();
  // 16 sixteenths of 6 ticks each make the 96 expected below.
  receive({0xF2, 16, 0});
  // The sink writes to a local stream, so it has to go before that stream does.
  log::remove_sink(sink);
  EXPECT_NE(log_text.str().find("SSP 96(tick)"), std::string::npos) << log_text.str();
  EXPECT_EQ(only(journal.take(), "seek"), Entries{"seek 96"});
  Session::Lock lock(*session);
  EXPECT_EQ(session->clock_receiver()->tick_data(), (TickData{96, 96, 0}));
}

TEST_F(MidiClockReceiverTest, StartOrContinueInSyncReadyPlays) {
  for (unsigned char message : {0xFA, 0xFB}) {
    command(5);
    receive({message});
    EXPECT_EQ(session->GetStatus(), Status::SyncPlay);
    // Leaves SyncPlay, so that the second message also starts from the same state.
    command(4);
  }
}

TEST_F(MidiClockReceiverTest, StopInSyncPlayGoesBackToSyncReadyAndIsPassedOn) {
  session->set_midi_output(&clock_both);
  command(7);
  journal.take();
  receive({0xFC});
  // The order counts: the Stop is passed on before the status changes.
  EXPECT_EQ(journal.take(), (Entries{"midi FC", "audio status 5", "image ready", "status 5"}));
  EXPECT_EQ(session->GetStatus(), Status::SyncReady);
}

TEST_F(MidiClockReceiverTest, MessagesThatDoNotFitTheStatusAreIgnored) {
  struct Case {
    int command;
    Bytes message;
  };
  // Covers messages that are well formed but come in the wrong status, and ones that are too
  // short, too long, empty or not clock at all.
  const std::vector<Case> cases = {
      {4, {0xFA}},       {4, {0xF2, 1, 0}}, {4, {0xF8}},       {5, {0xF8}},       {5, {0xFC}},
      {5, {0xF2, 1}},    {5, {0xFA, 0}},    {7, {0xFA}},       {7, {0xFB}},       {7, {0xF2, 16, 0}},
      {7, {0xF8, 0xF8}}, {7, {}},           {7, {0x90, 60, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::hex_bytes(c.message) + " after command " + std::to_string(c.command));
    // Goes through command 4 each time, so that no case inherits the status of the one before.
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
  // An empty weak pointer locks to null just as an expired one does.
  MidiClockReceiver receiver{std::weak_ptr<Session>()};
  receiver.midi_in_callback({0xFA});
  EXPECT_EQ(receiver.tick_data(), TickData{});
}

}  // namespace
}  // namespace yoreva::core
