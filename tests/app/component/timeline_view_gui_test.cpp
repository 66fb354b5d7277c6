#include "app/component/TimelineView.h"

#include "app/component/Events.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/ICommand.h"
#include "app/FedDropTarget.h"
#include "app/TimelineFixture.h"

#include "support/CairoPicture.h"
#include "support/PointerDrag.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace yoreva::app {
namespace {

using yoreva::testing::PictureAt;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;
using Cue = TimelineView::Cue;
using CueList = TimelineView::CueList;

const wxColour kDark(25, 25, 26);
const wxColour kGrey(72, 72, 74);
const wxColour kFill(18, 83, 110);
const wxColour kSelected(39, 179, 238);
const wxColour kBorder(31, 141, 187);

using FedDropTarget = yoreva::testing::FedDropTarget<TimelineView::DropTarget>;

// A view of 600 x 86 in a frame that counts the commands and selections reaching it. The content
// starts at (8, 5); every scene plays 4 bars of 4 beats (64 DIP at scale 4).
class TimelineViewTest : public ::testing::Test {
 protected:
  TimelineViewTest() : frame(wxSize(700, 200)) {
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
    frame->Bind(EVT_TIMELINE_SELECT, [this](TimelineSelectEvent& e) { selections.push_back(e.GetSelection()); });
  }
  ~TimelineViewTest() override {
    if (view) view->SetTimeline(nullptr);
  }

  void Make(long style = TimelineView::kSelectable | TimelineView::kRemovable) {
    view = new TimelineView(frame.get(), wxSize(600, 86), style, "timeline");
    view->SetSize(wxSize(600, 86));
    Pump();
  }

  // Cues of `count` new scenes, bound through a new session.
  void Bind(int count) {
    CueList list;
    for (int i = 0; i < count; ++i) list.push_back(song.MakeCue(song.AddScene(L"")));
    song.SetCues(list);
    cues = list;
    session = song.MakeSession();
    view->SetTimeline(session);
    Pump();
    selections.clear();
  }

  // Window x of a beat (not scrolled).
  static int X(double beat) { return 8 + static_cast<int>(beat * 4); }

  void Click(double beat, int modifiers = 0) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(X(beat), 30));
    down.SetShiftDown(modifiers & wxMOD_SHIFT);
    down.SetControlDown(modifiers & wxMOD_CONTROL);
    view->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(X(beat), 30));
    view->GetEventHandler()->ProcessEvent(up);
    Pump(5);
  }

  bool Key(int code, int modifiers = 0) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.SetShiftDown(modifiers & wxMOD_SHIFT);
    return view->HandleKey(key);
  }

  void Paint() {
    view->Refresh();
    view->Update();
    Pump(5);
  }

  // What the frame received; declared before it, so they outlive what it handles as it goes.
  std::vector<std::shared_ptr<ICommand>> commands;
  std::vector<TimelineSelection> selections;
  yoreva::testing::TimelineFixture song;
  TestFrame frame;
  TimelineView* view = nullptr;
  std::shared_ptr<core::TimelineSession> session;
  CueList cues;
};

// ----- drawing -----

TEST_F(TimelineViewTest, CuesAreAsWideAsTheirBeatsInTheirColours) {
  Make();
  Bind(2);  // the first cue is selected by the binding
  Paint();
  EXPECT_EQ(view->stripHeight(), 69);
  EXPECT_EQ(view->GetContentRect(), wxRect(8, 5, 584, 69));
  EXPECT_EQ(PictureAt(view, X(8), 55), kSelected);
  EXPECT_EQ(PictureAt(view, X(16) + 32, 55), kFill);
  // Borders at both ends of each 64-DIP cue, then the dark strip.
  EXPECT_EQ(PictureAt(view, X(0) + 1, 55), kBorder);  // the play-head stands at beat 0
  EXPECT_EQ(PictureAt(view, X(16), 55), kBorder);
  EXPECT_EQ(PictureAt(view, X(16) + 65, 55), kBorder);
  EXPECT_EQ(PictureAt(view, X(16) + 67, 55), kDark);
  // Above the strip the panel grey.
  EXPECT_EQ(PictureAt(view, 300, 2), kGrey);
  // A key trigger shows a white key at (15, 29) of its cue.
  EXPECT_EQ(PictureAt(view, X(16) + 15 + 7, 5 + 29 + 5), kFill);
  {
    core::ItemLock lock(*cues[1]);
    cues[1]->set_key_event(lock, core::KeyEvent{'Q', core::KeyEvent::Ctrl});
  }
  Paint();
  EXPECT_EQ(view->entries()[1].key, (core::KeyEvent{'Q', core::KeyEvent::Ctrl}));
  EXPECT_EQ(PictureAt(view, X(16) + 15 + 7, 5 + 29 + 5), wxColour(255, 255, 255));
}

TEST(ConcatStrings, JoinsWithPlus) {
  EXPECT_EQ(ConcatStrings({}), "");
  EXPECT_EQ(ConcatStrings({"Ctrl"}), "Ctrl");
  EXPECT_EQ(ConcatStrings({"Ctrl", "Shift", "x"}), "Ctrl+Shift+x");
}

TEST_F(TimelineViewTest, RepeatsDrawSeparatorsAndAnEndlessCueIsOnePassInTheDarkFill) {
  Make();
  const auto a = song.AddScene(L"", 1, 4);
  const auto b = song.AddScene(L"", 1, 4);
  song.SetCues({song.MakeCue(a, 3), song.MakeCue(b, 0), song.MakeCue(b, 1)});
  session = song.MakeSession();
  view->SetTimeline(session);
  view->SetSelection(TimelineSelection());
  Paint();
  // Repeat 3: 48 DIP, separators after 16 and 32, from y = 20 down.
  for (const int pass : {1, 2}) {
    EXPECT_EQ(PictureAt(view, X(4 * pass), 5 + 19), kFill) << pass;
    EXPECT_EQ(PictureAt(view, X(4 * pass), 5 + 20), kBorder) << pass;
    EXPECT_EQ(PictureAt(view, X(4 * pass), 5 + 60), kBorder) << pass;
  }
  // Repeat 0: one pass of 16 DIP from beat 12.
  EXPECT_EQ(PictureAt(view, X(14), 55), wxColour(15, 40, 60));
  EXPECT_EQ(view->entries()[1].end, 16);
  EXPECT_EQ(PictureAt(view, X(17) + 2, 55), kFill);
}

TEST_F(TimelineViewTest, ThePlayHeadAndTheQueuedMarkerFollowTheSession) {
  Make();
  Bind(3);
  // Bound: the queued marker at beat 0 until the position moves.
  EXPECT_EQ(view->queuedStart(), 0);
  song.Seek(session, 10 * 24);
  EXPECT_EQ(view->playPosition(), 10.0f);
  EXPECT_EQ(view->queuedStart(), -1);
  Pump(80);
  Paint();
  const wxColour head(255, 192, 32);
  EXPECT_EQ(PictureAt(view, X(10), 40), head);
  EXPECT_EQ(PictureAt(view, X(10) - 2, 2), head);  // the square above the strip
  EXPECT_EQ(PictureAt(view, X(10) + 1, 40), kSelected);
  // A cue queued by a trigger shows a red line at its start, taken with the next position.
  {
    core::ItemLock lock(*cues[2]);
    cues[2]->set_key_event(lock, core::KeyEvent{'A', 0});
  }
  Pump(10);  // the session takes the new trigger on the GUI thread, after the change
  session->key_event('A', 0);
  EXPECT_EQ(view->queuedStart(), -1);
  {
    core::Session::Lock lock(*session);
    session->tick_process(lock, core::TickData{11 * 24, 24, 0});
  }
  EXPECT_EQ(view->queuedStart(), 32);
  Pump(80);
  Paint();
  EXPECT_EQ(PictureAt(view, X(32), 40), wxColour(255, 0, 0));
}

TEST_F(TimelineViewTest, AnEmptyTimelineDrawsOnlyTheBackgrounds) {
  Make();
  Bind(0);
  Paint();
  EXPECT_EQ(view->GetContentWidth(), 0);
  EXPECT_TRUE(view->entries().empty());
  EXPECT_EQ(PictureAt(view, X(3), 40), kDark);
  EXPECT_EQ(PictureAt(view, 3, 40), kGrey);
}

TEST_F(TimelineViewTest, TheTimerScrollsThePlayHeadIntoView) {
  Make();
  Bind(8);  // 128 beats, 512 DIP... and more than the view shows at scale 8
  view->SetScale(8);
  view->Refresh();
  song.Seek(session, 100 * 24);
  Pump(80);
  // 800 DIP would be past 8 + 584 - 1 - 116 = 475: scrolled so that it lands there.
  EXPECT_EQ(view->offset(), 800.0f - 475.0f);
  song.Seek(session, 0);
  Pump(80);
  EXPECT_EQ(view->offset(), 0.0f);
}

// ----- input -----

TEST_F(TimelineViewTest, ClicksSelectAndSeek) {
  Make();
  Bind(3);
  Click(20);
  EXPECT_EQ(view->selection(), TimelineSelection::FromQ(cues[1]));
  EXPECT_EQ(song.Tick(session), 20 * 24);
  ASSERT_EQ(selections.size(), 1u);
  // Right of the last cue: nothing selected, the session at the end.
  Click(60);
  EXPECT_TRUE(view->selection().empty());
  EXPECT_EQ(song.Tick(session), 48 * 24);
  EXPECT_EQ(selections.size(), 2u);
  // With Ctrl held only the position moves.
  Click(5, wxMOD_CONTROL);
  EXPECT_TRUE(view->selection().empty());
  EXPECT_EQ(song.Tick(session), 5 * 24);
}

TEST_F(TimelineViewTest, ShiftClickRunsFromTheAnchorOrTheCueUnderThePlayHead) {
  Make();
  Bind(4);
  view->SetSelection(TimelineSelection());
  song.Seek(session, 40 * 24);  // inside the third cue
  Click(5, wxMOD_SHIFT);
  EXPECT_EQ(view->selection().items, (CueList{cues[0], cues[1], cues[2]}));
  EXPECT_EQ(view->selection().first, cues[2]);
  EXPECT_EQ(view->selection().last, cues[0]);
  // The anchor stays; beyond the last cue the range ends at the last cue.
  Click(100, wxMOD_SHIFT);
  EXPECT_EQ(view->selection().items, (CueList{cues[2], cues[3]}));
  EXPECT_EQ(view->selection().last, cues[3]);
}

TEST_F(TimelineViewTest, PressingOneOfSeveralSelectedCuesKeepsTheGroupUntilRelease) {
  Make();
  Bind(3);
  view->SetSelection(TimelineSelection::FromItems({cues[0], cues[1]}));
  SendMouse(view, wxEVT_LEFT_DOWN, wxPoint(X(20), 30));
  EXPECT_EQ(view->pressedCue(), cues[1]);
  EXPECT_EQ(view->selection().items.size(), 2u);
  SendMouse(view, wxEVT_LEFT_UP, wxPoint(X(20), 30));
  EXPECT_EQ(view->selection(), TimelineSelection::FromQ(cues[1]));
  EXPECT_EQ(view->pressedCue(), nullptr);
}

TEST_F(TimelineViewTest, TheArrowKeysStepBetweenCues) {
  Make();
  Bind(3);  // cues at beats 0, 16, 32; the end at 48
  struct Case {
    int at;    // beat
    int code;
    int tick;  // beats after the key
    int selected;  // cue index, -1 for none
  } cases[] = {
      {20, WXK_LEFT, 16, 1},   // inside a cue: back to its start
      {16, WXK_LEFT, 0, 0},    // at its start: the cue before
      {0, WXK_LEFT, 0, 0},     // the first cue stays
      {48, WXK_LEFT, 32, 2},   // past the end: the last cue
      {5, WXK_RIGHT, 16, 1},   // the next cue
      {40, WXK_RIGHT, 48, -1},  // the final cue: to the end, nothing selected
  };
  for (const Case& c : cases) {
    song.Seek(session, c.at * 24);
    EXPECT_TRUE(Key(c.code)) << c.at;
    EXPECT_EQ(song.Tick(session), c.tick * 24) << c.at;
    EXPECT_EQ(view->selection(), TimelineSelection::FromQ(c.selected < 0 ? nullptr : cues[std::size_t(c.selected)]))
        << c.at;
  }
  // Shift moves the range's end, staying within the timeline.
  view->SetSelection(TimelineSelection::FromQ(cues[1]));
  EXPECT_TRUE(Key(WXK_RIGHT, wxMOD_SHIFT));
  EXPECT_TRUE(Key(WXK_RIGHT, wxMOD_SHIFT));
  EXPECT_EQ(view->selection().items, (CueList{cues[1], cues[2]}));
  EXPECT_TRUE(Key(WXK_LEFT, wxMOD_SHIFT));
  EXPECT_TRUE(Key(WXK_LEFT, wxMOD_SHIFT));
  EXPECT_EQ(view->selection().items, (CueList{cues[0], cues[1]}));
  EXPECT_EQ(view->selection().first, cues[1]);
  EXPECT_FALSE(Key('A'));
}

TEST_F(TimelineViewTest, KeysWithoutSessionOrCues) {
  Make();
  EXPECT_FALSE(Key(WXK_LEFT));
  EXPECT_FALSE(Key(WXK_DELETE));
  Bind(0);
  EXPECT_TRUE(Key(WXK_LEFT));
  EXPECT_TRUE(Key(WXK_RIGHT));
  EXPECT_TRUE(view->selection().empty());
  EXPECT_EQ(view->GetInsertBeforeCue(), nullptr);
}

TEST_F(TimelineViewTest, NewCuesGoAfterTheCurrentCueOrTheSelectionAroundIt) {
  Make();
  Bind(4);
  song.Seek(session, 20 * 24);
  view->SetSelection(TimelineSelection());
  EXPECT_EQ(view->GetInsertBeforeCue(), cues[2]);
  view->SetSelection(TimelineSelection::FromItems({cues[1], cues[2]}));
  EXPECT_EQ(view->GetInsertBeforeCue(), cues[3]);
  song.Seek(session, 50 * 24);
  EXPECT_EQ(view->GetInsertBeforeCue(), nullptr);
}

TEST_F(TimelineViewTest, InThePlayerClicksOnlySeek) {
  Make(0);
  Bind(3);
  const TimelineSelection before = view->selection();
  Click(20);
  SendMouse(view, wxEVT_RIGHT_DOWN, wxPoint(X(40), 30));
  SendMouse(view, wxEVT_RIGHT_UP, wxPoint(X(40), 30));
  EXPECT_EQ(view->selection(), before);
  EXPECT_EQ(song.Tick(session), 20 * 24);
  EXPECT_TRUE(selections.empty());
}

TEST_F(TimelineViewTest, DeleteRemovesTheSelectionAsOneUndoStep) {
  Make();
  Bind(4);
  view->SetSelection(TimelineSelection::FromItems({cues[1], cues[2]}));
  EXPECT_TRUE(Key(WXK_DELETE));
  Pump();
  EXPECT_EQ(song.Cues(), (CueList{cues[0], cues[3]}));
  EXPECT_TRUE(view->selection().empty());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(view->entries().size(), 2u);
  commands[0]->Undo();
  EXPECT_EQ(song.Cues(), cues);
  EXPECT_EQ(view->entries().size(), 4u);
  // With nothing selected the key is taken and nothing happens.
  EXPECT_TRUE(Key(WXK_DELETE));
  Pump();
  EXPECT_EQ(commands.size(), 1u);
}

// The menu is the toolkit's own here (the tests have no program application object): a timer
// picks its one entry with the keys while it is open.
TEST_F(TimelineViewTest, RemoveInTheMenuRemovesTheSelection) {
  Make();
  Bind(3);
  view->SetSelection(TimelineSelection::FromItems({cues[0], cues[1]}));
  wxTimer keys;
  int presses = 0;
  keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxUIActionSimulator sim;
    ++presses;
    if (presses == 3) sim.Char(WXK_DOWN);
    if (presses == 5) sim.Char(WXK_RETURN);
    if (presses > 40) {
      sim.Char(WXK_ESCAPE);
      keys.Stop();
    }
  });
  keys.Start(50);
  SendMouse(view, wxEVT_RIGHT_UP, wxPoint(X(20), 30));
  keys.Stop();
  Pump();
  EXPECT_EQ(song.Cues(), CueList{cues[2]});
  EXPECT_EQ(commands.size(), 1u);
  // Over an unselected cue, or with Ctrl held, there is no menu.
  view->SetSelection(TimelineSelection());
  SendMouse(view, wxEVT_RIGHT_UP, wxPoint(X(5), 30));
  EXPECT_EQ(commands.size(), 1u);
}

TEST_F(TimelineViewTest, TheRightButtonSelectsAnUnselectedCue) {
  Make();
  Bind(3);
  view->SetSelection(TimelineSelection::FromItems({cues[0], cues[1]}));
  SendMouse(view, wxEVT_RIGHT_DOWN, wxPoint(X(20), 30));
  EXPECT_EQ(view->selection().items.size(), 2u);
  SendMouse(view, wxEVT_RIGHT_DOWN, wxPoint(X(40), 30));
  EXPECT_EQ(view->selection(), TimelineSelection::FromQ(cues[2]));
}

// ----- drops -----

class TimelineDropTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    Make();
    Bind(4);
    target = std::make_unique<FedDropTarget>(view);
    scene = std::make_unique<SharedPtrDataObject<core::Scene>>("SceneDataObject");
    group = std::make_unique<SharedPtrDataObject<CueList>>("TimelineSequenceDataObject");
  }
  void DragGroup(const CueList& dragged) {
    group->SetSharedPtr(std::make_shared<CueList>(dragged));
    target->Feed("TimelineSequenceDataObject", *group);
  }

  std::unique_ptr<FedDropTarget> target;
  std::unique_ptr<SharedPtrDataObject<core::Scene>> scene;
  std::unique_ptr<SharedPtrDataObject<CueList>> group;
};

TEST_F(TimelineDropTest, AGroupOverItsOwnCuesIsRefusedAndShowsNoMarker) {
  DragGroup({cues[1], cues[2]});
  EXPECT_EQ(target->OnDragOver(X(50), 30, wxDragMove), wxDragMove);
  ASSERT_TRUE(view->insertMarker().has_value());
  EXPECT_EQ(*view->insertMarker(), cues[3]);
  EXPECT_EQ(target->OnDragOver(X(20), 30, wxDragMove), wxDragNone);
  EXPECT_FALSE(view->insertMarker().has_value());
  EXPECT_EQ(target->OnData(X(20), 30, wxDragMove), wxDragMove);
  Pump();
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(song.Cues(), cues);
}

TEST_F(TimelineDropTest, AGroupDroppedRightOfTheLastCueMovesToTheEndAsOneStep) {
  DragGroup({cues[0], cues[1]});
  EXPECT_EQ(target->OnDragOver(X(70), 30, wxDragMove), wxDragMove);
  ASSERT_TRUE(view->insertMarker().has_value());
  EXPECT_EQ(*view->insertMarker(), nullptr);  // after the last cue
  EXPECT_EQ(target->OnData(X(70), 30, wxDragMove), wxDragMove);
  Pump();
  EXPECT_FALSE(view->insertMarker().has_value());
  EXPECT_EQ(song.Cues(), (CueList{cues[2], cues[3], cues[0], cues[1]}));
  ASSERT_EQ(commands.size(), 1u);
  commands[0]->Undo();
  EXPECT_EQ(song.Cues(), cues);
}

TEST_F(TimelineDropTest, AGroupDroppedJustBeforeTheNextCueRecordsNothing) {
  DragGroup({cues[0], cues[1]});
  EXPECT_EQ(target->OnData(X(35), 30, wxDragMove), wxDragMove);
  // A group that is not one run of the timeline moves nothing either.
  DragGroup({cues[0], cues[2]});
  EXPECT_EQ(target->OnData(X(55), 30, wxDragMove), wxDragMove);
  Pump();
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(song.Cues(), cues);
}

TEST_F(TimelineDropTest, ASceneDroppedInsideACueGoesBeforeItSelectedWithTheSessionAtItsStart) {
  const auto added = song.AddScene(L"new", 2, 4);
  scene->SetSharedPtr(added);
  target->Feed("SceneDataObject", *scene);
  EXPECT_EQ(target->OnDragOver(X(40), 30, wxDragMove), wxDragMove);
  EXPECT_EQ(*view->insertMarker(), cues[2]);
  EXPECT_EQ(target->OnData(X(40), 30, wxDragMove), wxDragMove);
  Pump();
  const CueList now = song.Cues();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[2]->scene, added);
  EXPECT_EQ(view->selection(), TimelineSelection::FromQ(now[2]));
  EXPECT_EQ(song.Tick(session), 32 * 24);
  EXPECT_EQ(commands.size(), 1u);
  // Right of the last cue it is appended.
  EXPECT_EQ(target->OnData(X(200), 30, wxDragMove), wxDragMove);
  EXPECT_EQ(song.Cues().back()->scene, added);
}

TEST_F(TimelineDropTest, ASceneOfAnotherSongIsIgnored) {
  yoreva::testing::TimelineFixture other;
  scene->SetSharedPtr(other.AddScene(L"elsewhere"));
  target->Feed("SceneDataObject", *scene);
  EXPECT_EQ(target->OnData(X(40), 30, wxDragMove), wxDragMove);
  Pump();
  EXPECT_EQ(song.Cues(), cues);
  EXPECT_TRUE(commands.empty());
}

TEST_F(TimelineDropTest, PayloadsWithoutAKnownTokenAreRefused) {
  // The address of a live shared pointer, as a payload from another program would carry it.
  const auto live = song.AddScene(L"x");
  const std::shared_ptr<core::Scene>* address = &live;
  for (const char* format : {"SceneDataObject", "TimelineSequenceDataObject"}) {
    target->Feed(format, &address, sizeof(address));
    EXPECT_EQ(target->OnDragOver(X(40), 30, wxDragMove), wxDragNone) << format;
    EXPECT_FALSE(view->insertMarker().has_value());
    EXPECT_EQ(target->OnData(X(40), 30, wxDragMove), wxDragNone) << format;
  }
  Pump();
  EXPECT_EQ(song.Cues(), cues);
}

TEST_F(TimelineDropTest, TheLeftMarginAnswersNoDropAndKeepsTheMarker) {
  DragGroup({cues[0]});
  EXPECT_EQ(target->OnDragOver(X(40), 30, wxDragMove), wxDragMove);
  EXPECT_EQ(target->OnDragOver(3, 30, wxDragMove), wxDragNone);
  EXPECT_EQ(*view->insertMarker(), cues[2]);
  target->OnLeave();
  EXPECT_FALSE(view->insertMarker().has_value());
}

// A real drag started in the view: the selected pair dragged right of the last cue.
TEST_F(TimelineViewTest, DraggingTheSelectionMovesIt) {
  yoreva::testing::ParkPointer park;
  Make();
  Bind(3);
  frame->Raise();
  view->SetSelection(TimelineSelection::FromItems({cues[0], cues[1]}));
  Pump(100);
  const wxPoint from = view->ClientToScreen(wxPoint(X(20), 30));
  const wxPoint to = view->ClientToScreen(wxPoint(X(60), 30));
  bool dragged = false;
  const bool done = yoreva::testing::DragWithPointer(from, to, [&] { return !commands.empty(); }, [&](int step) {
    if (step == 1) dragged = view->draggedCue() == cues[1];
  });
  ASSERT_TRUE(done);
  EXPECT_TRUE(dragged);
  EXPECT_EQ(view->draggedCue(), nullptr);
  EXPECT_EQ(song.Cues(), (CueList{cues[2], cues[0], cues[1]}));
}

// ----- threads -----

TEST_F(TimelineViewTest, TicksFromTheSessionsThreadOutliveTheView) {
  Make();
  Bind(3);
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    for (std::int64_t t = 0; !stop; ++t) {
      core::Session::Lock lock(*session);
      session->tick_process(lock, core::TickData{t % 1000, 0, 0});
    }
  });
  Pump(60);
  view->Destroy();
  view = nullptr;
  Pump(30);
  stop = true;
  ticker.join();
  SUCCEED();
}

}  // namespace
}  // namespace yoreva::app
