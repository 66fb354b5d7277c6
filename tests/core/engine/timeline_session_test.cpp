#include "core/engine/TimelineSession.h"

#include "common/util/LockHolds.h"

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "SessionFakes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using testing::FakeLayers;
using testing::Journal;
using Entry = TimelineSession::Entry;

struct CueSpec {
  CueSpec(std::shared_ptr<Scene> s, std::int32_t r, KeyEvent k = {}, MidiEvent m = 0)
      : scene(std::move(s)), repeat(r), key(k), midi(m) {}
  std::shared_ptr<Scene> scene;
  std::int32_t repeat;
  KeyEvent key;
  MidiEvent midi;
};

class TimelineSessionTest : public ::testing::Test {
 protected:
  TimelineSessionTest() {
    // The GUI thread's queue: what is dispatched runs when the test says.
    core->dispatcher = [this](std::function<void()> f) { dispatched.push_back(std::move(f)); };
  }

  void run_dispatched() {
    auto queue = std::move(dispatched);
    dispatched.clear();
    for (auto& f : queue) f();
  }

  // A scene whose loop is one bar of 4/4 (96 ticks).
  std::shared_ptr<Scene> make_scene(const std::string& id) {
    auto scene = Scene::create(model, id, L"scene");
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
    return scene;
  }

  void set_cues(const std::vector<CueSpec>& specs) {
    Timeline::CueList cues;
    for (const CueSpec& spec : specs) {
      auto cue = Timeline::Q::create(model->timeline, spec.scene);
      ItemLock lock(*cue);
      cue->set_repeat(spec.repeat);
      cue->set_key_event(lock, spec.key);
      cue->set_midi_event(lock, spec.midi);
      cues.push_back(cue);
    }
    ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, cues);
  }

  std::shared_ptr<TimelineSession> start(const std::vector<CueSpec>& specs) {
    set_cues(specs);
    session = TimelineSession::create(core, model);
    session->connect_ended([this] { journal.add("ended"); });
    journal.take();
    return session;
  }

  // The loop tracker reports the end of the loop playing, `offset` frames into a buffer.
  void loop_end(std::int32_t offset = 17) {
    TickData at;
    {
      Session::Lock lock(*session);
      at = session->position(lock).tick_data;
    }
    at.tick = 96;
    at.global_tick += 96;
    at.offset = offset;
    session->on_loop_end(0, at);
  }

  Session::Position position() {
    Session::Lock lock(*session);
    return session->position(lock);
  }
  std::int64_t current() {
    Session::Lock lock(*session);
    return session->current(lock).index;
  }
  std::string scene_id() {
    const auto p = position();
    return p.scene ? p.scene->id() : "none";
  }

  Journal journal;
  FakeLayers layers{journal};
  Config config;
  std::shared_ptr<Core> core = Core::create(config);
  std::vector<std::function<void()>> dispatched;
  std::shared_ptr<Model> model = Model::create(core);
  std::shared_ptr<Scene> a = make_scene("a");
  std::shared_ptr<Scene> b = make_scene("b");
  std::shared_ptr<Scene> c = make_scene("c");
  std::shared_ptr<TimelineSession> session;
};

TEST_F(TimelineSessionTest, ARepeatedCuePlaysItsLoopsThenTheTimelineEnds) {
  yoreva::testing::LogCapture logged;
  start({{a, 3}});
  {
    Session::Lock lock(*session);
    const auto& entries = session->entries(lock);
    ASSERT_EQ(entries.size(), 3u);
    const std::int64_t spans[3][3] = {{0, 96, 1}, {96, 192, 2}, {192, 288, -1}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(entries[i].start_tick, spans[i][0]);
      EXPECT_EQ(entries[i].end_tick, spans[i][1]);
      EXPECT_EQ(entries[i].next, spans[i][2]);
    }
  }
  const std::shared_ptr<Scene> playing = position().scene;
  ASSERT_TRUE(playing);
  EXPECT_NE(playing, a);  // a play copy
  EXPECT_EQ(playing->id(), "a");

  loop_end();
  EXPECT_EQ(position().tick_data, (TickData{96, 0, 17}));  // the next loop starts at the end's frame
  EXPECT_EQ(position().scene, playing);  // a repeat keeps the playing copy
  loop_end();
  EXPECT_EQ(position().tick_data.global_tick, 192);
  loop_end();
  EXPECT_FALSE(position().scene);
  EXPECT_EQ(position().tick_data, (TickData{192, 0, 0}));
  const auto entries = journal.take();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "ended"), entries.end());
  EXPECT_TRUE(logged.has("timeline end\n"));
}

// A cue with repeat 0 stays on itself until something moves on; the cue after it is reached
// only by a trigger, next or a seek.
TEST_F(TimelineSessionTest, AnEndlessCueHoldsThePlay) {
  start({{a, 1}, {b, 0}, {c, 1, KeyEvent{'c', 0}}});
  loop_end();
  EXPECT_EQ(scene_id(), "b");
  const std::shared_ptr<Scene> copy = position().scene;
  loop_end();
  loop_end();
  EXPECT_EQ(position().scene, copy);
  EXPECT_EQ(current(), 1);
  session->key_event('c', 0);
  EXPECT_EQ(scene_id(), "b");  // the jump waits for the loop's end
  loop_end();
  EXPECT_EQ(scene_id(), "c");
  EXPECT_NE(position().scene, copy);
  EXPECT_EQ(position().tick_data.global_tick, 192);
}

// The copy of the scene that a trigger chose is made on the dispatcher beforehand: the loop end,
// on the audio thread, copies nothing (the audio thread's meter counts the copies it makes), so it
// does not wait for a lock that another thread holds in the song's scene (an edit's, a frame's).
// Without a copy made, it copies on the spot.
TEST_F(TimelineSessionTest, ALoopEndToAnotherScenePlaysACopyMadeBeforehand) {
  b->add_icon(Icon::create(model));
  start({{a, 0}, {b, 0, KeyEvent{'b', 0}}});
  session->key_event('b', 0);
  run_dispatched();
  audio_waits::reset();
  loop_end();
  EXPECT_EQ(audio_waits::scene_copies(), 0) << "the loop end copied the scene";
  EXPECT_EQ(scene_id(), "b");
  EXPECT_NE(position().scene, b);

  // Back to a, triggered with nothing run on the dispatcher: copied at the loop end.
  dispatched.clear();
  start({{a, 0, KeyEvent{'a', 0}}, {b, 0, KeyEvent{'b', 0}}});
  session->key_event('b', 0);
  dispatched.clear();
  loop_end();
  EXPECT_EQ(audio_waits::scene_copies(), 1);
  EXPECT_EQ(scene_id(), "b");
  EXPECT_NE(position().scene, b);
}

TEST_F(TimelineSessionTest, TriggersChooseTheEntryThatFollowsTheLoop) {
  const KeyEvent key{'x', KeyEvent::Ctrl};
  start({{a, 1}, {b, 1, key, 0x903C}, {c, 2, key, 0x0041}, {a, 1, {}, 0x9041}});
  {
    Session::Lock lock(*session);
    EXPECT_EQ(session->entries(lock).size(), 5u);
  }
  // Two cues with the same key: the first wins. A later trigger within the loop decides.
  session->key_event('x', KeyEvent::Ctrl);
  session->midi_event(0x9041);
  loop_end();
  EXPECT_EQ(current(), 4);
  // A stored key without a status part is not indexed; a Note On of channel 1 is.
  session->midi_event(0x0041);
  loop_end();
  EXPECT_FALSE(position().scene);  // entry 4 was the last
  {
    Session::Lock lock(*session);
    session->seek(lock, 0);
  }
  session->midi_event(0x903C);
  session->key_event('x', 0);  // another modifier: not this trigger
  loop_end();
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(scene_id(), "b");
}

// The moves that need a copy of a scene (next to b, the seek back to a) make it with the caller's
// lock of the session released: the audio thread takes it for every buffer (its holds are
// counted, and the copy noted under it would be recorded).
TEST_F(TimelineSessionTest, SeekAndNextMoveAlongTheEntries) {
  start({{a, 2}, {b, 1}});
  Session::Lock lock(*session);
  lock_holds::reset();
  session->seek(lock, 150);
  EXPECT_EQ(session->position(lock).tick_data, (TickData{150, 54, 0}));
  EXPECT_EQ(session->current(lock).index, 1);
  EXPECT_EQ(session->position(lock).next_scene, b);  // the song's scene, not a copy

  session->next(lock);
  EXPECT_EQ(session->current(lock).index, 2);
  EXPECT_EQ(session->position(lock).tick_data, (TickData{192, 0, 0}));
  EXPECT_EQ(session->position(lock).scene->id(), "b");
  session->next(lock);  // past the last entry: the play ends
  EXPECT_FALSE(session->position(lock).scene);
  EXPECT_EQ(session->position(lock).tick_data.global_tick, 288);
  session->next(lock);  // nothing more to step to
  EXPECT_FALSE(session->position(lock).scene);

  session->seek(lock, 1000);
  EXPECT_FALSE(session->position(lock).scene);
  EXPECT_EQ(session->position(lock).tick_data, (TickData{288, 0, 0}));
  session->seek(lock, 0);
  ASSERT_TRUE(session->position(lock).scene);
  EXPECT_EQ(session->position(lock).scene->id(), "a");
  EXPECT_TRUE(lock.owns_lock());
  const lock_holds::Record slow = lock_holds::record();
  EXPECT_EQ(slow.count, 0) << slow.work << " under the " << slow.lock << "'s lock";
}

// Editing the timeline while it plays rebuilds the entries and stays at the same global tick.
// The timeline announces the edit with its lock held, so the session rebuilds afterwards, from
// the GUI thread's queue.
TEST_F(TimelineSessionTest, TimelineEditsKeepThePlayPosition) {
  start({{a, 1}, {b, 1}});
  loop_end();
  EXPECT_EQ(current(), 1);
  std::vector<TickData> positions;
  session->connect_position_changed([&](const TickData& at, const TickData&) { positions.push_back(at); });
  {
    const auto cue = model->timeline->cues.front();
    ItemLock lock(*cue);
    cue->set_repeat(2);  // entry 1 is now the second repeat of `a`
  }
  EXPECT_EQ(scene_id(), "b");
  EXPECT_TRUE(positions.empty());
  run_dispatched();
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(scene_id(), "a");
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), (TickData{96, 0, 0}));
}

TEST_F(TimelineSessionTest, NoModelNoSessionAndNoTimelineNoScene) {
  EXPECT_FALSE(TimelineSession::create(core, nullptr));
  model->timeline.reset();
  session = TimelineSession::create(core, model);
  ASSERT_TRUE(session);
  EXPECT_FALSE(position().scene);
  Session::Lock lock(*session);
  EXPECT_TRUE(session->entries(lock).empty());
}

}  // namespace
}  // namespace yoreva::core
