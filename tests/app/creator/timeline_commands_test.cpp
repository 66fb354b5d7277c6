/*
 * Runs the commands that add, remove, reorder and paste cues against a timeline of three cues, a,
 * b and c. A command is built first, Execute() applies it and tells whether the list changed, and
 * Undo() and Redo() switch between the two lists. The tests compare the cue list after these
 * steps, and in several places the selection that the command asks the view to show. Cues are
 * compared as pointers, so identity counts and not just equal content.
 */
#include "app/creator/TimelineCommands.h"

#include "app/TimelineFixture.h"

#include <gtest/gtest.h>

#include <variant>

namespace yoreva::app {
namespace {

using CueList = core::Timeline::CueList;

// Setting up the cues may mark the song as modified, so the flag is cleared last; a test that
// finds it set has seen a command do it.
class TimelineCommandsTest : public ::testing::Test {
 protected:
  TimelineCommandsTest() {
    a = song.MakeCue(song.AddScene(L"a"));
    b = song.MakeCue(song.AddScene(L"b"));
    c = song.MakeCue(song.AddScene(L"c"));
    song.SetCues({a, b, c});
    song.model->modified = false;
  }

  // Unpacks the timeline selection from a change. If the change holds another kind of value, the
  // result is an empty selection, so the caller's comparison fails instead of reading through a
  // null pointer.
  static TimelineSelection Shown(const SelectionChange& change) {
    EXPECT_EQ(change.mode, SelectionChange::kSet);
    const auto* selection = std::get_if<TimelineSelection>(&change.value);
    return selection ? *selection : TimelineSelection();
  }

  yoreva::testing::TimelineFixture song;
  std::shared_ptr<core::Timeline> timeline = song.model->timeline;
  TimelineSelection::Cue a, b, c;
};

TEST_F(TimelineCommandsTest, AnAddedCueGoesBeforeItsCueOrAtTheEnd) {
  const auto scene = song.AddScene(L"new");
  // Three targets: a listed cue, no cue, and a cue that was not put into the timeline. The last
  // two both append at the end.
  for (const auto& before : {b, TimelineSelection::Cue(), song.MakeCue(scene)}) {
    const auto command = CreateTimelineAddCommand(timeline, scene, before);
    ASSERT_TRUE(command);
    // The new cue exists as soon as the command is built, before Execute() puts it into the list.
    const auto added = command->selection.first;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->scene, scene);
    EXPECT_TRUE(command->Execute());
    EXPECT_EQ(song.Cues(), before == b ? (CueList{a, added, b, c}) : (CueList{a, b, c, added}));
    EXPECT_TRUE(song.model->modified);
    EXPECT_EQ(command->GetContext().kind, CommandContext::kTimeline);
    EXPECT_EQ(Shown(command->GetRedoSelection()), TimelineSelection::FromQ(added));
    EXPECT_EQ(command->GetUndoSelection().mode, SelectionChange::kClear);
    command->Undo();
    EXPECT_EQ(song.Cues(), (CueList{a, b, c}));
    command->Redo();
    EXPECT_EQ(song.Cues().size(), 4u);
    // Leaves the list as a, b, c, which the next round relies on.
    command->Undo();
  }
  EXPECT_FALSE(CreateTimelineAddCommand(timeline, nullptr, a));
  EXPECT_FALSE(CreateTimelineAddCommand(nullptr, scene, a));
}

TEST_F(TimelineCommandsTest, RemovedCuesComeBackInPlaceOnUndo) {
  // The cues are passed against their list order. Undo() still restores the old places, while the
  // selection it shows keeps the order passed in.
  const auto command = std::make_shared<TimelineRemoveCommand>(timeline, CueList{c, a});
  EXPECT_TRUE(command->Execute());
  EXPECT_EQ(song.Cues(), CueList{b});
  EXPECT_EQ(command->GetRedoSelection().mode, SelectionChange::kClear);
  EXPECT_EQ(Shown(command->GetUndoSelection()).items, (CueList{c, a}));
  command->Undo();
  EXPECT_EQ(song.Cues(), (CueList{a, b, c}));
  command->Redo();
  EXPECT_EQ(song.Cues(), CueList{b});
  // Removing nothing that is listed changes nothing.
  EXPECT_FALSE(std::make_shared<TimelineRemoveCommand>(timeline, CueList{a})->Execute());
}

TEST_F(TimelineCommandsTest, AnOrderThatIsTheSameRecordsNothing) {
  auto same = std::make_shared<TimelineSequenceCommand>(timeline, TimelineSelection::FromQ(a));
  // This command takes both lists from its caller; equal lists make Execute() return false.
  same->before = same->after = {a, b, c};
  EXPECT_FALSE(same->Execute());
  auto moved = std::make_shared<TimelineSequenceCommand>(timeline, TimelineSelection::FromQ(a));
  moved->before = {a, b, c};
  moved->after = {b, c, a};
  EXPECT_TRUE(moved->Execute());
  EXPECT_EQ(song.Cues(), (CueList{b, c, a}));
  EXPECT_EQ(Shown(moved->GetUndoSelection()), TimelineSelection::FromQ(a));
  moved->Undo();
  EXPECT_EQ(song.Cues(), (CueList{a, b, c}));
  // Without a timeline, Execute() returns false even though an order was set.
  auto unbound = std::make_shared<TimelineSequenceCommand>(nullptr, TimelineSelection());
  unbound->after = {a};
  EXPECT_FALSE(unbound->Execute());
}

// Pastes b and c before a. The copies share the scene and the repeat count with their originals
// but are new cues, and the key event set on b is absent from its copy.
TEST_F(TimelineCommandsTest, PastedCuesAreNewCopiesOfSceneAndRepeatWithoutTriggers) {
  {
    core::ItemLock lock(*b);
    b->repeat = 3;
    b->set_key_event(lock, core::KeyEvent{'K', 0});
  }
  const auto command = CreateTimelineSequenceCommand(timeline, {b, c}, a);
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->Execute());
  const CueList now = song.Cues();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_NE(now[0], b);
  EXPECT_EQ(now[0]->scene, b->scene);
  EXPECT_EQ(now[0]->repeat, 3);
  {
    core::ItemLock lock(*now[0]);
    EXPECT_EQ(now[0]->key_event(lock), core::KeyEvent{});
  }
  EXPECT_EQ(now[1]->scene, c->scene);
  // The originals follow the two copies unchanged and in their old order.
  EXPECT_EQ((CueList{now[2], now[3], now[4]}), (CueList{a, b, c}));
  EXPECT_EQ(Shown(command->GetRedoSelection()).items, (CueList{now[0], now[1]}));
  EXPECT_FALSE(CreateTimelineSequenceCommand(timeline, {}, a));
}

}  // namespace
}  // namespace yoreva::app
