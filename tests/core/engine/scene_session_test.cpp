/*
 * Checks how a session bound to one scene moves through it, using fake layers and a fake MIDI
 * stream that write the calls they get into a shared journal. The fixture supplies an engine, a
 * model and a scene whose loop has a tempo of 99.9, and the tests then seek, tick, end the loop or
 * play. Journal lines are compared in order, so the sequence of the session's calls is fixed along
 * with their values. Reading the journal empties it, which lets a test drop the lines of the
 * creation before the step it is about. The last test starts the engine for real and waits for
 * frames.
 */
#include "core/engine/SceneSession.h"

#include "SessionFakes.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/MidiClock.h"
#include "core/model/Model.h"
#include "core/model/ThreadTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using testing::FakeLayers;
using testing::FakeMidiStream;
using testing::Journal;
using testing::except;
using testing::only;
using testing::tick_text;
using Entries = std::vector<std::string>;

class SceneSessionTest : public ::testing::Test {
 protected:
  // The tick listener is connected after creation, so the session's first move to tick 0 leaves no
  // "tick changed" line. The listener writes into the fixture's journal, which outlives the
  // sessions the tests hold.
  std::shared_ptr<SceneSession> make() {
    auto made = SceneSession::create(core, scene);
    layers.watch(*made);
    made->connect_tick([this](const TickData& t) { journal.add("tick changed " + tick_text(t)); });
    return made;
  }

  Config config;
  // The renderer of the tests that start the engine: it outlives the engine, so that a test that
  // ends early leaves it drawing into nothing that has gone.
  testing::FrameCounter renderer;
  // The order of these members matters: the model is made from the engine and the scene from the
  // model, and destruction runs the other way round.
  std::shared_ptr<Core> core = Core::create(config);
  std::shared_ptr<Model> model = Model::create(core);
  std::shared_ptr<Scene> scene = testing::make_scene(model, "scene-a", {4, 4, 99.9f});
  Journal journal;
  FakeLayers layers{journal};
  FakeMidiStream clock_out{journal, false, true};
};

TEST_F(SceneSessionTest, CreatingWithoutASceneGivesNoSession) {
  EXPECT_EQ(SceneSession::create(core, nullptr), nullptr);
  EXPECT_TRUE(journal.take().empty());
}

TEST_F(SceneSessionTest, ANewSessionStandsStoppedAtTheOriginOfItsScene) {
  const auto session = make();
  // Made for a scene session, moved to tick 0, which enters the scene with its loop's tempo cut.
  EXPECT_EQ(journal.take(),
            (Entries{"image layer for a scene session", "audio tempo 99", "audio position 0/0/0", "image scene"}));
  EXPECT_EQ(session->GetStatus(), Status::Stop);
  EXPECT_EQ(session->GetScene(), scene);
  Session::Lock lock(*session);
  const Session::Position p = session->position(lock);
  EXPECT_EQ(p.scene, scene);
  EXPECT_EQ(p.next_scene, scene);
  EXPECT_EQ(p.tick_data, TickData{});
  EXPECT_FLOAT_EQ(session->tempo(), 99.0f);
  EXPECT_EQ(session->owner().lock(), model);
  EXPECT_EQ(session->engine().lock(), core);
}

// Creation cuts the loop's 99.9 to 99; playing sets the tempo again, this time with its fraction.
TEST_F(SceneSessionTest, PlayKeepsTheLoopTempoAsItStands) {
  const auto session = make();
  Session::Lock lock(*session);
  session->command_play(lock);
  EXPECT_FLOAT_EQ(session->tempo(), 99.9f);
}

// A song position counts sixteenths of 6 ticks, so tick 48 is 48 / 6 = 8, sent with the low seven
// bits first as 08 00.
TEST_F(SceneSessionTest, SeekEmitsTheNewTickAndSendsItsSongPosition) {
  const auto session = make();
  session->set_midi_output(&clock_out);
  journal.take();
  Session::Lock lock(*session);
  session->seek(lock, 48);
  // The clock sender queues its messages, so they are pushed out before the journal is read.
  session->clock_sender()->flush();
  const Entries done = journal.take();
  EXPECT_EQ(only(done, "midi"), Entries{"midi F2 08 00"});
  // Same scene: no scene change.
  EXPECT_EQ(except(done, "midi"), (Entries{"audio position 48/48/0", "image scene", "tick changed 48/48/0"}));
  EXPECT_EQ(session->position(lock).tick_data, (TickData{48, 48, 0}));
}

// Listeners hear the tick that ended the loop, 96/96/17, before the session goes back to the
// start. The third value, 17, is carried into the new position, and 1234 reaches the audio layer
// unchanged.
TEST_F(SceneSessionTest, ALoopEndEmitsTheTickAsGivenAndStartsTheSameSceneAgain) {
  const auto session = make();
  journal.take();
  session->on_loop_end(1234, TickData{96, 96, 17});
  EXPECT_EQ(journal.take(), (Entries{"tick changed 96/96/17", "audio position 0/0/17 start 1234", "image scene"}));
  Session::Lock lock(*session);
  EXPECT_EQ(session->position(lock).tick_data, (TickData{0, 0, 17}));
}

// The listeners come before the audio layer, and the tick is kept as the session's position.
TEST_F(SceneSessionTest, TicksAreStoredAndEmitted) {
  const auto session = make();
  journal.take();
  session->on_tick(TickData{5, 5, 2});
  EXPECT_EQ(journal.take(), (Entries{"tick changed 5/5/2", "audio tick 5/5/2"}));
  Session::Lock lock(*session);
  EXPECT_EQ(session->position(lock).tick_data, (TickData{5, 5, 2}));
}

TEST_F(SceneSessionTest, BecomesTheEnginesCurrentSessionAndFollowsItsMidiStream) {
  const auto session = make();
  FakeMidiStream clock_in{journal, true, false};
  // The stream is in the engine before the session arrives, so the session has to pick it up on
  // being put in, which moves it from Stop to SyncStop.
  core->setMidiStream(&clock_in);
  core->setSession(ui_thread_tag{}, session);
  EXPECT_EQ(core->GetSession(), session);
  EXPECT_EQ(session->GetStatus(), Status::SyncStop);
  // Session and stream are taken out again before the test returns: the stream is a local object,
  // while the engine belongs to the fixture and lives longer.
  core->setSession(ui_thread_tag{}, nullptr);
  core->setMidiStream(nullptr);
}

TEST_F(SceneSessionTest, EveryChangeOfTheSongDrawsAFrameWhileTheSessionLives) {
  core->setRenderer(&renderer);
  core->start();
  ASSERT_TRUE(renderer.frame_after(0, std::chrono::seconds(10)));  // the start's own frame
  auto session = make();
  // The count is read before the change, so the wait is for a frame drawn after this point and not
  // for an earlier one.
  int seen = renderer.frames();
  model->mark_modified();
  EXPECT_TRUE(renderer.frame_after(seen, std::chrono::seconds(10)));
  session.reset();
  model->mark_modified();  // reaches no session
  // The engine stops before its renderer is taken away, so no frame is being drawn at that moment.
  core->stop();
  core->setRenderer(nullptr);
}

}  // namespace
}  // namespace yoreva::core
