/*
 * Checks how a timeline lays its cues end to end in bars, beats and nanoseconds, and how changes
 * to a cue or to a scene's loop reach it. Setting the cue list recomputes the positions, so a test
 * sets cues first and reads positions afterwards. A cue shares its timeline's lock, and a changed
 * cue makes the timeline recompute, raise its changed signal and mark the model as modified. The
 * later tests use cues that follow real scenes, and the last one converts key events to words and
 * back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "common/util/Utf.h"

#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

namespace yoreva::core {
namespace {

// A cue that follows no scene: its loop settings are set by hand.
std::shared_ptr<Timeline::Q> cue(const std::shared_ptr<Timeline>& timeline, Loop::LoopData data, int repeat = 1) {
  auto q = std::make_shared<Timeline::Q::Wrapper>(timeline, nullptr);
  q->loop_data = data;
  q->repeat = repeat;
  return q;
}

// The model is created without an engine and supplies the timeline, so the timeline lives as long
// as the fixture's model.
class TimelineTest : public ::testing::Test {
 protected:
  // Locks the timeline just for the update, so tests can read positions or take a cue's lock
  // afterwards.
  void set(const Timeline::CueList& list) {
    ItemLock lock(*timeline);
    timeline->set_cues(lock, list);
  }
  std::shared_ptr<Model> model = Model::create(nullptr);
  std::shared_ptr<Timeline> timeline = model->timeline;
};

// The first cue has 4 bars of 4 beats at 120 bpm: 16 beats of 0.5 s, which is 8 s. The cue under
// test starts there, and with two passes it adds 8 bars, 32 beats and 16 s, ending at bar 12, beat
// 48 and 24 s. A zero or negative repeat counts as one pass, and a tempo that is zero or not a
// number adds bars and beats but no time.
TEST_F(TimelineTest, Positions) {
  struct Case {
    const char* name;
    Loop::LoopData loop;
    int repeat;
    Timeline::Q::Position expected;  // of a cue that follows one 4/4, 4-bar, 120 bpm pass
  } cases[] = {
      {"two passes", {4, 4, 120.0f}, 2, {4, 12, 16, 48, 8000000000, 24000000000}},
      {"repeat 0 is one pass", {4, 4, 120.0f}, 0, {4, 8, 16, 32, 8000000000, 16000000000}},
      {"repeat -1 is one pass", {4, 4, 120.0f}, -1, {4, 8, 16, 32, 8000000000, 16000000000}},
      {"no bars", {4, 0, 120.0f}, 3, {4, 4, 16, 16, 8000000000, 8000000000}},
      {"no beats per bar", {0, 4, 120.0f}, 1, {4, 8, 16, 16, 8000000000, 8000000000}},
      {"tempo 0 adds no time", {4, 4, 0.0f}, 1, {4, 8, 16, 32, 8000000000, 8000000000}},
      {"a NaN tempo adds no time",
       {4, 4, std::numeric_limits<float>::quiet_NaN()},
       1,
       {4, 8, 16, 32, 8000000000, 8000000000}},
      {"3/4 at 90", {3, 2, 90.0f}, 1, {4, 6, 16, 22, 8000000000, 12000000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = cue(timeline, {4, 4, 120.0f});
    auto second = cue(timeline, c.loop, c.repeat);
    auto third = cue(timeline, {4, 4, 120.0f});
    set({first, second, third});
    // A reference into the cue, taken once the list is set and the positions are computed.
    const auto& p = second->position;
    EXPECT_EQ(first->position.end_bar, 4);
    EXPECT_EQ(first->position.end_time, 8000000000);
    EXPECT_EQ(p.first_bar, c.expected.first_bar);
    EXPECT_EQ(p.end_bar, c.expected.end_bar);
    EXPECT_EQ(p.first_beat, c.expected.first_beat);
    EXPECT_EQ(p.end_beat, c.expected.end_beat);
    EXPECT_EQ(p.start_time, c.expected.start_time);
    EXPECT_EQ(p.end_time, c.expected.end_time);
    EXPECT_EQ(second->span.first_beat, p.first_beat);
    EXPECT_EQ(second->span.end_beat, p.end_beat);
    // The stored count is left as given; treating 0 or -1 as one pass happens only in the
    // computation.
    EXPECT_EQ(second->repeat, c.repeat);
    // The next cue must start exactly where this one ends, even when the cue added no time.
    EXPECT_EQ(third->position.first_bar, p.end_bar);
    EXPECT_EQ(third->position.start_time, p.end_time);
  }
}

TEST_F(TimelineTest, RepeatTwoPutsTheNextCueAtBarEight) {
  auto a = cue(timeline, {4, 4, 120.0f}, 2);
  auto b = cue(timeline, {4, 4, 120.0f});
  set({a, b});
  EXPECT_EQ(a->position.end_bar, 8);
  EXPECT_EQ(a->position.end_beat, 32);
  EXPECT_EQ(a->position.end_time, 16000000000);
  EXPECT_EQ(b->position.first_bar, 8);
  EXPECT_EQ(b->position.first_beat, 32);
  EXPECT_EQ(b->position.start_time, 16000000000);
}

TEST_F(TimelineTest, EndTimesComeFromTheRunningSum) {
  // 1 beat at 70 bpm is 0.857142... s; ten cues must end at the truncated running sum.
  Timeline::CueList list;
  for (int i = 0; i < 10; ++i) list.push_back(cue(timeline, {1, 1, 70.0f}));
  set(list);
  // Truncating each cue alone would lose time: 857142857 ns times ten is 8571428570, while the
  // running sum truncates to 8571428571. The sum therefore has to be carried as a floating-point
  // value and cut only when it is stored.
  EXPECT_EQ(list.back()->position.end_time, static_cast<std::int64_t>(10 * 60.0 / 70.0 * 1e9));
}

TEST_F(TimelineTest, ChangedSignalAndModifiedFlag) {
  int changed = 0;
  std::shared_ptr<Timeline> seen;
  timeline->connect_changed([&](ui_thread_tag, const std::shared_ptr<Timeline>& t) {
    ++changed;
    seen = t;
  });
  set({});
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(seen, timeline);
  EXPECT_TRUE(model->modified);

  model->modified = false;
  auto q = cue(timeline, {4, 4, 120.0f});
  set({q});
  int keys = 0, repeats = 0;
  // Locking the cue locks its timeline, and the lock stays held through the calls below, including
  // set_repeat, which takes no lock argument.
  ItemLock lock(*q);
  q->connect_key_event(lock, [&](const KeyEvent&) { ++keys; });
  q->connect_repeat([&](int) { ++repeats; });
  model->modified = false;
  changed = 0;

  // The key event is already the default one, so nothing is signalled and the model stays
  // unmarked.
  q->set_key_event(lock, {});
  EXPECT_EQ(keys + changed, 0);
  EXPECT_FALSE(model->modified);

  q->set_key_event(lock, {'A', KeyEvent::Ctrl});
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(q->key_event(lock), (KeyEvent{'A', KeyEvent::Ctrl}));

  model->modified = false;
  q->set_repeat(1);  // the same count still recomputes and marks
  EXPECT_EQ(repeats, 1);
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(model->modified);

  model->modified = false;
  q->set_midi_event(lock, 0x903C);
  // Repeating the same MIDI event has no effect, so the count rises from 2 to 3 and not to 4.
  q->set_midi_event(lock, 0x903C);
  EXPECT_EQ(q->midi_event(lock), 0x903C);
  EXPECT_EQ(changed, 3);
  EXPECT_TRUE(model->modified);
}

TEST_F(TimelineTest, LoopSettingsChanges) {
  auto q = cue(timeline, {4, 4, 120.0f});
  set({q});
  model->modified = false;
  // A tempo that is not a number is rejected as a whole, and the cue keeps its last good settings.
  q->on_loop_data_changed({4, 4, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_FALSE(model->modified);
  EXPECT_EQ(q->loop_data.tempo, 120.0f);
  // Two bars of four beats at 120 bpm are 8 beats of 0.5 s, so the end moves from 8 s to 4 s.
  q->on_loop_data_changed({4, 2, 120.0f});
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(q->position.end_bar, 2);
  EXPECT_EQ(q->position.end_time, 4000000000);
}

TEST_F(TimelineTest, CueLocksItsTimeline) {
  auto q = cue(timeline, {4, 4, 120.0f});
  q->lock();
  bool got = true;
  // Tried from another thread, because the thread that holds the lock cannot show that others are
  // kept out.
  std::thread([&] { got = timeline->try_lock(); }).join();
  EXPECT_FALSE(got);
  q->unlock();
  std::thread([&] {
    got = q->try_lock();
    if (got) q->unlock();
  }).join();
  EXPECT_TRUE(got);
}

// A cue does not keep its timeline alive. After the model is gone, the setters still store their
// values and raise the cue's own signal, but nobody computes a position, so it stays at zero. A
// false try_lock here means that there is nothing to lock, not that someone else holds it.
TEST(TimelineCue, WithoutItsTimelineChangesOnlyItself) {
  auto model = Model::create(nullptr);
  auto q = cue(model->timeline, {4, 4, 120.0f});
  model.reset();
  EXPECT_FALSE(q->try_lock());
  q->lock();    // does nothing
  q->unlock();  // does nothing
  int keys = 0;
  ItemLock lock(*q);
  q->connect_key_event(lock, [&](const KeyEvent&) { ++keys; });
  q->set_key_event(lock, {'x', 0});
  q->set_repeat(3);
  q->on_loop_data_changed({3, 3, 90.0f});
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(q->repeat, 3);
  EXPECT_EQ(q->loop_data.bars, 3);
  EXPECT_EQ(q->position.end_bar, 0);
}

// Scenes in the model whose loops the cues follow.
class TimelineScenes : public TimelineTest {
 protected:
  void SetUp() override {
    // Scene a lasts 16 beats or 8 s per pass, scene b 6 beats or 4 s; the numbers in the tests
    // below build on these.
    a = add("a", {4, 4, 120.0f});
    b = add("b", {3, 2, 90.0f});
  }
  std::shared_ptr<Scene> add(const std::string& id, Loop::LoopData data) {
    auto scene = Scene::create(model, id, from_utf8(id));
    {
      ItemLock lock(*scene->loop);
      scene->loop->set_loop_data(lock, data);
    }
    // The model's mutex comes before any item's lock.
    std::lock_guard<std::recursive_mutex> hold(model->mutex);
    // Edits a copy and passes the whole list to set_scenes, so the model takes the change through
    // its own setter.
    auto list = model->scenes;
    list.push_back(scene);
    model->set_scenes(list);
    return scene;
  }
  void set_loop(const std::shared_ptr<Scene>& scene, Loop::LoopData data) {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, data);
  }
  std::shared_ptr<Scene> a, b;
};

// Loading looks each scene up by id and drops entries that find none, here the second and third.
// It raises changed once and leaves the model unmarked, because opening a song is not an edit.
TEST_F(TimelineScenes, RecordsInAndOut) {
  using Record = model::YorevaSoundSet::Q;
  model->modified = false;
  int changed = 0;
  timeline->connect_changed([&](ui_thread_tag, const std::shared_ptr<Timeline>&) { ++changed; });
  timeline->load_record({{"a", 2, {'A', KeyEvent::Ctrl}, 0x903C}, {"missing", 1, {}, 0}, {"", 1, {}, 0}, {"b", 0, {}, 0}});
  EXPECT_FALSE(model->modified);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(timeline->cues.size(), 2u);
  const auto& first = timeline->cues[0];
  const auto& second = timeline->cues[1];
  EXPECT_EQ(first->scene, a);
  EXPECT_EQ(first->loop_data, (Loop::LoopData{4, 4, 120.0f}));
  EXPECT_EQ(second->position.first_bar, 8);
  EXPECT_EQ(second->position.start_time, 16000000000);
  // Scene a plays twice, which is 32 beats, and b adds one pass of 2 bars with 3 beats.
  EXPECT_EQ(second->position.end_beat, 32 + 6);
  const auto records = timeline->to_record();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0] == (Record{"a", 2, {'A', KeyEvent::Ctrl}, 0x903C}));
  // The repeat count of 0 is saved as it was loaded, although it plays as one pass.
  EXPECT_TRUE(records[1] == (Record{"b", 0, {}, 0}));
}

// Each cue listens to its scene's loop by itself, so one loop change with two cues of that scene
// recomputes the timeline twice. Afterwards every cue lasts 4 s: a plays 8 beats at 0.5 s, b plays
// 6 beats at 90 bpm.
TEST_F(TimelineScenes, CuesFollowTheirSceneLoop) {
  auto one = timeline->create_cue(a);
  auto two = timeline->create_cue(a);
  auto other = timeline->create_cue(b);
  EXPECT_EQ(timeline->create_cue(nullptr), nullptr);
  set({one, other, two});
  int changed = 0;
  timeline->connect_changed([&](ui_thread_tag, const std::shared_ptr<Timeline>&) { ++changed; });
  model->modified = false;
  set_loop(a, {4, 2, 120.0f});
  EXPECT_EQ(changed, 2);  // one recomputation per cue of the scene
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(one->position.end_bar, 2);
  EXPECT_EQ(other->position.first_bar, 2);
  EXPECT_EQ(two->position.first_bar, 4);
  EXPECT_EQ(two->position.end_time, 4000000000 + 4000000000 + 4000000000);

  // A cue that is gone no longer follows.
  two.reset();
  set({one, other});
  changed = 0;
  set_loop(a, {4, 1, 120.0f});
  EXPECT_EQ(changed, 1);
}

// A cue needs a shared pointer to its timeline, which an object on the stack cannot give. A null
// scene is answered with null before that pointer is needed, so the second call does not throw.
TEST_F(TimelineScenes, CreateCueNeedsASharedTimeline) {
  Timeline::Wrapper loose(model);
  EXPECT_THROW(loose.create_cue(a), std::bad_weak_ptr);
  EXPECT_EQ(loose.create_cue(nullptr), nullptr);
}

// The modifier bits are Alt 1, Ctrl 2 and Shift 4, so 6 reads as Ctrl and Shift. Without a key
// there are no words at all, and Meta has no word in either direction. When reading, modifier
// names may be in any case, the key keeps its case, and the last key wins. A code written as hex
// is not read back, so the two functions are not exact inverses.
TEST(KeyEventText, ToAndFromWords) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(key_event_to_strings({65, 6}), (Words{"Ctrl", "Shift", "A"}));
  EXPECT_EQ(key_event_to_strings({27, 1}), (Words{"Alt", "0x1b"}));
  EXPECT_EQ(key_event_to_strings({0, 7}), Words{});
  EXPECT_EQ(key_event_to_strings({'x', KeyEvent::Meta}), Words{"x"});
  EXPECT_EQ(strings_to_key_event({"shift", "x"}), (KeyEvent{120, 4}));
  EXPECT_EQ(strings_to_key_event({"Ctrl", "Meta"}), (KeyEvent{0, 2}));
  EXPECT_EQ(strings_to_key_event({"a", "ALT", "b"}), (KeyEvent{'b', 1}));
  EXPECT_EQ(strings_to_key_event({"0x1b"}), (KeyEvent{0, 0}));
}

}  // namespace
}  // namespace yoreva::core
