/*
 * Tests the base session's transport, tempo, MIDI clock and scene changes through a plain subclass
 * without a scene of its own. Fake layers, fake streams and the session's signals write into one
 * journal, and a test compares its lines with the status the session ends in. Most tests bring the
 * session to a starting point, empty the journal, perform one step and read what that step left.
 * MIDI messages wait in the clock sender, so they are flushed before every reading. A second
 * fixture adds two scenes with different tempos, and a separate test watches the engine exchange
 * one session for another.
 */
#include "core/engine/Session.h"

#include "SessionFakes.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/MidiClock.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "support/WorkUnderLocks.h"

#include <boost/thread/lock_types.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using testing::FakeLayers;
using testing::FakeMidiStream;
using testing::Journal;
using testing::PlainSession;
using testing::except;
using testing::only;
using Entries = std::vector<std::string>;

// Each test starts with a stopped session, no stream, and a journal emptied of what the creation
// wrote. The helpers take the session's lock for a single call and release it, so a test can mix
// them with calls that lock for themselves.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layers.watch(*session);
    take();
  }

  // What the session did, the MIDI messages its clock sender queued included.
  Entries take() {
    session->clock_sender()->flush();
    return journal.take();
  }

  void command(int c) {
    Session::Lock lock(*session);
    session->command(lock, c);
  }
  void seek(std::int64_t tick) {
    Session::Lock lock(*session);
    session->seek(lock, tick);
  }
  // Brings the session to `status` by the ordinary route and forgets what that took.
  void reach(Status status) {
    // Starts from a session in Stop. The sync statuses need a stream that brings a clock, so that
    // one is connected first and moves the session to SyncStop, from where commands 5 and 7 lead
    // on.
    switch (status) {
      case Status::Ready:
        command(1);
        break;
      case Status::Play:
        command(3);
        break;
      case Status::SyncStop:
        session->set_midi_output(&clock_in);
        break;
      case Status::SyncReady:
        session->set_midi_output(&clock_in);
        command(5);
        break;
      case Status::SyncPlay:
        session->set_midi_output(&clock_in);
        command(7);
        break;
      // Stop is where a new session already stands, so there is nothing to do.
      default:
        break;
    }
    ASSERT_EQ(session->GetStatus(), status);
    take();
  }

  Journal journal;
  FakeLayers layers{journal};
  // The two flags say whether a stream brings a clock in and whether it takes one out.
  FakeMidiStream plain{journal, false, false};
  FakeMidiStream clock_out{journal, false, true};
  FakeMidiStream clock_in{journal, true, false};
  // Declared last and so destroyed first, while the journal, layers and streams it may still use
  // are alive.
  std::shared_ptr<PlainSession> session = PlainSession::create(journal);
};

// One row of the table: the status to start in, the command, the status signals expected on the
// way and the status at the end.
struct CommandCase {
  Status from;
  int command;
  Entries emitted;
  Status to;
};

// A command's number is that of the status it leads to, and a command that does not fit the
// current status is ignored without a signal. With its own clock the session refuses 5 and 7;
// while following a received one it refuses 1 and 3. From SyncStop, 7 passes through ready and
// signals 5 before 7, while from Stop, 3 goes straight to 3.
TEST_F(SessionTest, CommandsActOnlyInTheStatusesTheyAccept) {
  const std::vector<CommandCase> cases = {
      {Status::Stop, 2, {}, Status::Stop},
      {Status::Stop, 6, {}, Status::Stop},
      {Status::Stop, 5, {}, Status::Stop},
      {Status::Stop, 7, {}, Status::Stop},
      {Status::Stop, 0, {}, Status::Stop},
      {Status::Stop, 1, {"status 1"}, Status::Ready},
      {Status::Stop, 3, {"status 3"}, Status::Play},
      {Status::Ready, 1, {}, Status::Ready},
      {Status::Ready, 3, {"status 3"}, Status::Play},
      {Status::Ready, 0, {"status 0"}, Status::Stop},
      {Status::Play, 3, {}, Status::Play},
      {Status::Play, 1, {"status 1"}, Status::Ready},
      {Status::Play, 0, {"status 0"}, Status::Stop},
      {Status::Play, 4, {}, Status::Play},
      {Status::SyncStop, 7, {"status 5", "status 7"}, Status::SyncPlay},
      {Status::SyncStop, 5, {"status 5"}, Status::SyncReady},
      {Status::SyncStop, 3, {}, Status::SyncStop},
      {Status::SyncStop, 1, {}, Status::SyncStop},
      {Status::SyncStop, 4, {}, Status::SyncStop},
      {Status::SyncReady, 7, {"status 7"}, Status::SyncPlay},
      {Status::SyncReady, 5, {}, Status::SyncReady},
      {Status::SyncReady, 4, {"status 4"}, Status::SyncStop},
      {Status::SyncPlay, 5, {}, Status::SyncPlay},
      {Status::SyncPlay, 0, {}, Status::SyncPlay},
      {Status::SyncPlay, 4, {"status 4"}, Status::SyncStop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from " + std::to_string(static_cast<int>(c.from)) + " command " + std::to_string(c.command));
    // Every row gets a new session, since reach counts on starting from Stop.
    session = PlainSession::create(journal);
    layers.watch(*session);
    reach(c.from);
    command(c.command);
    EXPECT_EQ(only(take(), "status"), c.emitted);
    EXPECT_EQ(session->GetStatus(), c.to);
  }
}

// MIDI lines are compared apart from the others, so their place among them is left open. For the
// rest the order counts: the layers are told first, and the status signal comes last, when they
// have already changed.
TEST_F(SessionTest, PlayAndStopDriveTheLayersAndTheClock) {
  session->set_midi_output(&clock_out);
  take();
  command(3);
  Entries done = take();
  EXPECT_EQ(only(done, "midi"), Entries{"midi FA"});
  EXPECT_EQ(except(done, "midi"),
            (Entries{"audio status 3", "audio position 0/0/0", "image no scene", "image play", "status 3"}));
  command(1);
  done = take();
  // FC is the MIDI stop message. It goes out on leaving Play, even when the session goes to ready
  // and not to a full stop.
  EXPECT_EQ(only(done, "midi"), Entries{"midi FC"});
  EXPECT_EQ(except(done, "midi"),
            (Entries{"audio stop loop", "audio status 0", "image ready", "recordings stop", "status 1"}));
  command(0);
  // From ready there is nothing playing to stop on the clock.
  EXPECT_EQ(take(), (Entries{"audio stop loop", "audio status 0", "image stop", "recordings stop", "status 0"}));
}

TEST_F(SessionTest, PlaySendsStartAtTheOriginAndContinueElsewhere) {
  session->set_midi_output(&clock_out);
  command(3);
  command(0);
  // The session is stopped and moved to tick 48, so the next play does not begin at the origin and
  // sends FB, continue, instead of FA, start.
  seek(48);
  take();
  command(3);
  EXPECT_EQ(only(take(), "midi"), Entries{"midi FB"});
}

// The position is sent in sixteenths of 6 ticks: 96 / 6 = 16, or hex 10, low seven bits first.
// While playing it stands between a stop and a continue; when stopped it goes out alone.
TEST_F(SessionTest, SeekSendsTheSongPositionWrappedInStopAndContinueWhilePlaying) {
  session->set_midi_output(&clock_out);
  command(3);
  take();
  seek(96);
  EXPECT_EQ(only(take(), "midi"), (Entries{"midi FC", "midi F2 10 00", "midi FB"}));

  command(0);
  take();
  seek(96);
  EXPECT_EQ(only(take(), "midi"), Entries{"midi F2 10 00"});

  // 16383 sixteenths is the largest position; beyond it the units wrap.
  seek(16383 * 6 + 5);
  // 16383 * 6 + 5 above still rounds down to 16383, the largest number in two groups of seven
  // bits. One sixteenth more needs a fifteenth bit, which is dropped, leaving 00 00.
  seek(16384 * 6);
  EXPECT_EQ(only(take(), "midi"), (Entries{"midi F2 7F 7F", "midi F2 00 00"}));
}

// Playing, seeking and ticking each send a message when the stream takes a clock; with a stream
// that takes none they have to stay silent.
TEST_F(SessionTest, NothingIsSentWithoutClockOrOutput) {
  session->set_midi_output(&plain);
  command(3);
  seek(96);
  session->on_tick(TickData{});
  EXPECT_TRUE(only(take(), "midi").empty());
}

struct TempoCase {
  float start;
  int direction;
  float expected;
};

// The step is taken from the tempo without its fraction and then held to the range: 120.6 goes up
// to 121 and down to 119, and 59.5 would go to 58 but stops at 60.
TEST_F(SessionTest, TempoStepsByOneWithinTheTrackerRangeAndIsCut) {
  // The fake tracker's range is 60 to 180, that of a loop of 120 beats per minute.
  const std::vector<TempoCase> cases = {
      {120.0f, 1, 121.0f}, {180.0f, 1, 180.0f},  {120.6f, 1, 121.0f}, {120.6f, -1, 119.0f},
      {60.0f, -1, 60.0f},  {59.5f, -1, 60.0f},   {200.0f, 1, 180.0f}, {179.9f, 1, 180.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + (c.direction > 0 ? " up" : " down"));
    Session::Lock lock(*session);
    // This sets the tempo without a limit, which is what allows starts outside the range, such as
    // 200 or 59.5.
    session->set_tempo(c.start);
    take();
    if (c.direction > 0) {
      session->tempo_up();
    } else {
      session->tempo_down();
    }
    EXPECT_FLOAT_EQ(session->tempo(), c.expected);
    const std::string shown = (boost::format("%g") % c.expected).str();
    // Both lines are expected even when the tempo stays the same, as with 180 going up. The %g
    // format leaves out trailing zeros, as the journal does.
    EXPECT_EQ(take(), (Entries{"audio tempo " + shown, "tempo " + shown}));
  }
}

// Range and cut belong to the steps up and down and not to this call, so 999.5 keeps both its size
// and its fraction.
TEST_F(SessionTest, SetTempoAppliesNoLimit) {
  Session::Lock lock(*session);
  session->set_tempo(999.5f);
  EXPECT_FLOAT_EQ(session->tempo(), 999.5f);
  EXPECT_EQ(take(), (Entries{"audio tempo 999.5", "tempo 999.5"}));
}

TEST_F(SessionTest, SwitchingToReceivedClockWhilePlayingEndsInSyncPlay) {
  reach(Status::Play);
  session->set_midi_output(&clock_in);
  // The switch does not jump from 3 to 7. It stops first, crosses from Stop to SyncStop, and
  // climbs again through ready to play, signalling each status.
  EXPECT_EQ(only(take(), "status"), (Entries{"status 0", "status 4", "status 5", "status 7"}));
  EXPECT_EQ(session->GetStatus(), Status::SyncPlay);
  Session::Lock lock(*session);
  EXPECT_TRUE(session->receive_clock());
}

TEST_F(SessionTest, SwitchingBackInSyncReadyEndsInReady) {
  reach(Status::SyncReady);
  session->set_midi_output(&plain);
  // The way back has the same shape: down to SyncStop, across to Stop, then up to the level held
  // before, which is ready.
  EXPECT_EQ(only(take(), "status"), (Entries{"status 4", "status 0", "status 1"}));
  EXPECT_EQ(session->GetStatus(), Status::Ready);
}

// Stopped, ready and playing each map to their counterpart in the other mode. A stream that does
// not change the mode leaves the status alone.
TEST_F(SessionTest, ModeSwitchKeepsTheTransportState) {
  struct Case {
    Status from;
    FakeMidiStream* stream;
    Status to;
  };
  const std::vector<Case> cases = {
      {Status::Stop, &clock_in, Status::SyncStop},   {Status::Ready, &clock_in, Status::SyncReady},
      {Status::SyncStop, &plain, Status::Stop},      {Status::SyncPlay, &plain, Status::Play},
      {Status::Play, &clock_out, Status::Play},  // same mode: nothing changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.from));
    session = PlainSession::create(journal);
    reach(c.from);
    session->set_midi_output(c.stream);
    EXPECT_EQ(session->GetStatus(), c.to);
  }
}

// Taking the stream away is not a switch of mode: the session goes on expecting a received clock
// and signals nothing.
TEST_F(SessionTest, NoStreamKeepsTheClockFlags) {
  reach(Status::SyncStop);
  session->set_midi_output(nullptr);
  EXPECT_EQ(session->GetStatus(), Status::SyncStop);
  Session::Lock lock(*session);
  EXPECT_TRUE(session->receive_clock());
  EXPECT_TRUE(take().empty());
}

// The session is stopped here, and F8, the MIDI clock message, goes out all the same. The tick
// reaches the session's own hook before the audio layer, with its three values unchanged.
TEST_F(SessionTest, ATickQueuesClockAndReachesTheSessionAndTheAudioLayer) {
  session->set_midi_output(&clock_out);
  take();
  session->on_tick(TickData{10, 4, 3});
  const Entries done = take();
  EXPECT_EQ(only(done, "midi"), Entries{"midi F8"});
  EXPECT_EQ(except(done, "midi"), (Entries{"tick 10/4/3", "audio tick 10/4/3"}));
}

// The subclass is asked for the next position first, then the layers are set to it. The third tick
// value, 17, survives into the new start, and 512 goes through to the audio layer. A change to no
// scene is signalled even though there was none before.
TEST_F(SessionTest, ALoopEndWithoutSceneRestartsTheAudioLayerWithTheInputStart) {
  session->on_loop_end(512, TickData{96, 96, 17});
  EXPECT_EQ(take(),
            (Entries{"loop end 96/96/17", "scene changed null", "audio position 0/0/17 start 512", "image no scene"}));
}

TEST_F(SessionTest, InitNeedsASharedPointer) {
  // The smallest session that can be built: the overrides do nothing, and start lets the test call
  // init from outside.
  struct Unshared : Session {
    Unshared() : Session({}, {}) {}
    void seek(Lock&, std::int64_t) override {}
    void next(Lock&) override {}
    Position position(Lock&) override { return {}; }
    Position tick_process(Lock&, const TickData&) override { return {}; }
    Position loop_end_process(Lock&, const TickData&) override { return {}; }
    void start() { init(); }
  };
  // Lives on the stack and not in a shared pointer, so init cannot obtain one to itself and
  // throws. The check after it shows that no UI layer was left behind.
  Unshared unshared;
  EXPECT_THROW(unshared.start(), std::bad_weak_ptr);
  EXPECT_EQ(unshared.ui_layer(), nullptr);
}

// The engine puts a session in and out under the exclusive hold of its session lock, which the
// audio thread waits for; a session that only the engine held is freed after that hold, on the
// thread that put it out.
TEST(EngineSessions, ASessionPutOutIsFreedOutsideTheEnginesSessionLock) {
  Journal journal;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  // A weak pointer watches the first session without keeping it. Once the block below ends, the
  // engine holds the last strong pointer, which the test depends on.
  std::weak_ptr<Session> first;
  {
    const auto session = PlainSession::create(journal, core);
    first = session;
    core->setSession(ui_thread_tag{}, session);
  }
  const auto second = PlainSession::create(journal, core);
  // Putting the second session in drops the last hold on the first, so the first is freed during
  // this very call. An empty text means that no work was found under a lock.
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { core->setSession(ui_thread_tag{}, second); }), "");
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(core->GetSession(), second);
}

// The same session moving between scenes.
class SessionSceneTest : public SessionTest {
 protected:
  // The base set-up goes first, as it connects the journal to the session. The move to scene a is
  // then made and forgotten, so tests start inside a scene with an empty journal.
  void SetUp() override {
    SessionTest::SetUp();
    session->here.scene = a;
    Session::Lock lock(*session);
    session->set_position(session->here);
    take();
  }
  // Only the scene is replaced; the tick values already in the position go along to the new scene.
  void move_to(const std::shared_ptr<Scene>& scene) {
    Session::Lock lock(*session);
    session->here.scene = scene;
    session->set_position(session->here);
  }

  std::shared_ptr<Model> model = Model::create(nullptr);
  std::shared_ptr<Scene> a = testing::make_scene(model, "scene-a", {4, 4, 120.0f});
  // The tempo has a fraction so that the cut to 99 shows, and it differs from the 120 of scene a.
  std::shared_ptr<Scene> b = testing::make_scene(model, "scene-b", {4, 2, 99.9f});
};

// The audio layer gets the final tick, 96/96/17, while the old scene is still current. Then come
// the change, the new loop's tempo cut from 99.9 to 99, and the restart at 0/0/17 with the input
// start of 7.
TEST_F(SessionSceneTest, ALoopEndIntoAnotherSceneLetsTheOldOneHearTheTickAndCutsTheNewTempo) {
  session->after_loop_end = b;
  session->on_loop_end(7, TickData{96, 96, 17});
  EXPECT_EQ(take(), (Entries{"loop end 96/96/17", "audio tick 96/96/17", "scene changed", "audio tempo 99",
                                     "tempo 99", "audio position 0/0/17 start 7", "image scene"}));
  EXPECT_EQ(session->GetScene(), b);
}

// Scenes are compared by id and not by address. The clone is another object with the id of scene
// a, and neither moving to it nor looping from it back to a counts as a change.
TEST_F(SessionSceneTest, ScenesWithTheSameIdAreTheSameScene) {
  // A playback copy keeps its source's id.
  move_to(a->clone(a->id()));
  EXPECT_TRUE(only(take(), "scene changed").empty());
  session->after_loop_end = a;
  session->on_loop_end(0, TickData{});
  EXPECT_TRUE(only(take(), "scene changed").empty());
}

// Recordings stop once the change has been signalled and before the layers move to the new
// position. There is no tempo line, as there is no loop to take one from.
TEST_F(SessionSceneTest, MovingToNoSceneStopsRecordings) {
  move_to(nullptr);
  EXPECT_EQ(take(), (Entries{"scene changed null", "recordings stop", "audio position 0/0/0", "image no scene"}));
  EXPECT_EQ(session->GetScene(), nullptr);
}

TEST_F(SessionSceneTest, ASceneWithoutLoopKeepsTheTempo) {
  {
    // Changing the loop needs the scene's exclusive lock. The block releases it before the session
    // is moved into this scene.
    boost::unique_lock<core::Scene::Mutex> lock(b->mutex);
    b->loop = nullptr;
  }
  {
    Session::Lock lock(*session);
    session->set_tempo(111.5f);
  }
  move_to(b);
  // Both places that read a loop's tempo are covered, the move into the scene and the start of
  // play; without a loop neither may touch the 111.5.
  command(3);
  Session::Lock lock(*session);
  EXPECT_FLOAT_EQ(session->tempo(), 111.5f);
}

// The clock receiver keeps a position of its own, so a move has to reach it too. All three tick
// values have to arrive there unchanged.
TEST_F(SessionSceneTest, AMoveWhileFollowingClockCarriesThePositionToTheReceiver) {
  session->set_midi_output(&clock_in);
  Session::Lock lock(*session);
  session->here.tick_data = TickData{200, 8, 3};
  session->set_position(session->here);
  EXPECT_EQ(session->clock_receiver()->tick_data(), (TickData{200, 8, 3}));
}

}  // namespace
}  // namespace yoreva::core
