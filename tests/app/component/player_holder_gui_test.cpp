/*
 * Drives a real PlayerHolder in a test window and checks its layout, transport buttons,
 * indicators, MIDI panels and time texts. The fixture nests holder_ in a MainWindow inside frame_.
 * Events are queued on the holder's Player, the event loop is pumped, and then the widgets are
 * read; whatever the holder lets through ends up in the MainWindow's log. State that changes
 * through queued events or a timer can only be checked after a pump, while direct calls such as
 * SetActive are checked at once.
 */
#include "app/component/PlayerHolder.h"

#include "app/Config.h"
#include "app/Images.h"
#include "app/component/Events.h"
#include "app/component/IndicatorFakes.h"
#include "app/component/Player.h"
#include "app/component/StageTestSupport.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using testing::Pump;
using testing::PumpUntil;
using testing::TestFrame;

using Draw = void (*)(cairo_t*);

// The drawing function behind a button's picture.
Draw DrawOf(const ui::ResIcon& icon) {
  // std::function::target gives a pointer only when the stored callable has exactly the type Draw.
  // A lambda or an empty function therefore yields nullptr here, which equals none of the res::
  // functions.
  const Draw* draw = icon.draw.target<Draw>();
  return draw ? *draw : nullptr;
}

// The main window's place: it sees what the holder lets go on.
class MainWindow : public wxWindow {
 public:
  explicit MainWindow(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1000, 600)) {}
  // The handlers do not call Skip, so an event ends here and is logged once.
  void OnStatus(SessionStatusEvent& e) { log.push_back("status " + std::to_string(e.status)); }
  void OnScene(SceneEvent&) { log.push_back("scene"); }
  void OnBPM(BPMEvent&) { log.push_back("bpm"); }
  std::vector<std::string> log;
  wxDECLARE_EVENT_TABLE();
};

// wxID_ANY accepts an event whatever window id it carries; the tests send theirs with
// Player::kWindowId.
wxBEGIN_EVENT_TABLE(MainWindow, wxWindow)
  YOREVA_EVT_SESSION_STATUS(wxID_ANY, MainWindow::OnStatus)
  YOREVA_EVT_SCENE_CHANGED(wxID_ANY, MainWindow::OnScene)
  YOREVA_EVT_BPM(wxID_ANY, MainWindow::OnBPM)
wxEND_EVENT_TABLE()

class PlayerHolderTest : public ::testing::Test {
 protected:
  // The windows are created with new and never deleted here, because a wxWidgets parent deletes
  // its children. The fixed holder size of 1000 x 600 is what the numbers in the layout test start
  // from.
  PlayerHolderTest() : frame_(wxSize(1100, 700)) {
    main_ = new MainWindow(frame_.get());
    holder_ = new PlayerHolder(main_, config_);
    holder_->SetSize(0, 0, 1000, 600);
    Pump();
  }

  // AddPendingEvent queues a copy, so a caller may pass a local event. Nothing is handled until
  // the loop is pumped, which Status does itself and direct callers of Post must do.
  void Post(wxEvent& event) { holder_->GetPlayer()->GetEventHandler()->AddPendingEvent(event); }
  void Status(int status) {
    SessionStatusEvent event(EVT_SESSION_STATUS, Player::kWindowId, status);
    Post(event);
    Pump(5);
  }
  // The order is play, pause, stop, the same as in the picture lists that the status test compares
  // with.
  std::vector<Draw> Transport() const {
    return {DrawOf(holder_->GetButton(kIdPlay)->icon()), DrawOf(holder_->GetButton(kIdPause)->icon()),
            DrawOf(holder_->GetButton(kIdStop)->icon())};
  }
  // Which indicator is marked: 0 under play, 1 under pause, 2 under stop; -1 for none or several.
  int Marked() const {
    // The loop does not stop at the first hit, so that a second mark is noticed: with play and
    // stop both marked, marked ends as 2 but count is 2, and the result is -1.
    int marked = -1;
    int count = 0;
    const PlayerHolderId ids[] = {kIdPlay, kIdPause, kIdStop};
    for (int i = 0; i < 3; ++i) {
      if (holder_->GetFocusIndicator(ids[i])->IsMarked()) {
        marked = i;
        ++count;
      }
    }
    return count == 1 ? marked : -1;
  }

  // Declared first, so it is built before the windows and destroyed after them, covering their
  // construction and teardown.
  testing::LogCapture quiet_;
  TestFrame frame_;
  Config config_;
  MainWindow* main_ = nullptr;
  PlayerHolder* holder_ = nullptr;
};

TEST(PlayerHolderFormats, PlayTimeAndBarBeat) {
  // The fractions are exact in binary floating point, so no rounding blurs the expected text.
  // 601.25 is 10 x 60 + 1.25: minutes are not padded, seconds are padded to two digits.
  EXPECT_EQ(FormatPlayTime(65.5f), L"1:05.50");
  EXPECT_EQ(FormatPlayTime(0), L"0:00.00");
  EXPECT_EQ(FormatPlayTime(4.5f), L"0:04.50");
  EXPECT_EQ(FormatPlayTime(601.25f), L"10:01.25");
  // Bar and beat go in counted from 0 and come out counted from 1. Two digits are a minimum, not a
  // limit: 99 and 9 give 100.10.
  EXPECT_EQ(FormatBarBeat(0, 3), L"01.04");
  EXPECT_EQ(FormatBarBeat(11, 0), L"12.01");
  EXPECT_EQ(FormatBarBeat(99, 9), L"100.10");
}

TEST(PlayerHolder, IsBuiltInsideAWindowThatIsNotShownYet) {
  testing::LogCapture quiet;
  testing::DisplayLock display;
  Config config;
  // As the main window builds it; the stage's canvas is realized while the holder is being made.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(1000, 600));
  auto* holder = new PlayerHolder(frame, config);
  // Checked before Show, so the texture manager has to exist without the frame ever having been
  // visible.
  EXPECT_TRUE(holder->GetPlayer()->GetTextureManager());
  frame->Show();
  EXPECT_TRUE(PumpUntil([&] { return holder->GetPlayer()->GetSize().x > 0; }));
  // Destroy on a frame only schedules its deletion. The pump afterwards lets that happen while
  // config, which the holder was given, still exists.
  frame->Destroy();
  Pump(5);
}

TEST_F(PlayerHolderTest, TheStageKeepsItsAspectInsideTheMarginsAndFillsTheWidthInFullScreen) {
  const int title = holder_->GetTitlePanel()->GetSize().y;
  const int bar = holder_->GetControlBar()->GetSize().y;
  EXPECT_EQ(bar, holder_->FromDIP(26));
  EXPECT_GT(title, 0);
  // 1000 x 600: 968 wide would want 544 rows; the height left limits.
  const int h = 600 - 16 - bar - title;
  // With a bar of 26 and a title of 20, for example, h is 538, w is 956 and the stage starts at x
  // = 22. The height is the limit only while h is at most 544, so bar and title together must take
  // at least 40 pixels.
  const int w = h * 16 / 9;
  EXPECT_EQ(holder_->GetPlayer()->GetRect(), wxRect((1000 - w) / 2, 16 + title, w, h));
  EXPECT_EQ(holder_->GetControlBar()->GetRect(), wxRect(0, 600 - bar, 1000, bar));
  EXPECT_EQ(holder_->GetTitlePanel()->GetRect(), wxRect(0, 16, 1000, title));

  // Much wider than 16:9: centred, from the title down to the bar.
  holder_->SetSize(1900, 500);
  Pump();
  const wxRect wide = holder_->GetPlayer()->GetRect();
  EXPECT_EQ(wide.y, 16 + title);
  // GetBottom is the last row inside the rectangle, so one is added to get the edge where the bar
  // begins.
  EXPECT_EQ(wide.GetBottom() + 1, 500 - bar);
  EXPECT_EQ(wide.x, (1900 - wide.width) / 2);

  holder_->SetSize(1000, 600);
  holder_->SetFullScreenCursor(true);
  Pump();
  // 1000 x 9 / 16 is 562.5, cut to 562; the 38 rows left over are split into 19 above and 19
  // below. Margins, title and bar take no space in this mode.
  EXPECT_EQ(holder_->GetPlayer()->GetRect(), wxRect(0, 19, 1000, 562));
  EXPECT_FALSE(holder_->GetTitlePanel()->IsShown());
  EXPECT_FALSE(holder_->GetControlBar()->IsShown());
  EXPECT_TRUE(holder_->GetPlayer()->hide_cursor);
  EXPECT_EQ(holder_->GetPlayer()->cursor_idle_ticks, -1);
  EXPECT_TRUE(holder_->GetPlayer()->cursor_timer.IsRunning());

  holder_->SetFullScreenCursor(false);
  Pump();
  EXPECT_TRUE(holder_->GetControlBar()->IsShown());
  EXPECT_FALSE(holder_->GetPlayer()->cursor_timer.IsRunning());
  EXPECT_EQ(holder_->GetPlayer()->GetRect().y, 16 + title);
}

// While the main window is still being laid out, the holder can be smaller than its margins and
// bars: the stage then has no area (and asks the toolkit for no negative size).
TEST_F(PlayerHolderTest, AHolderSmallerThanItsBarsGivesTheStageNoArea) {
  // With a bar of 26, the first size is too small both ways, the second only in height (30 - 16 -
  // 26 is negative) and the third only in width (20 is less than two margins of 16).
  for (const wxSize small : {wxSize(20, 30), wxSize(400, 30), wxSize(20, 400)}) {
    holder_->UpdateLayout(small);
    const wxRect stage = holder_->GetPlayer()->GetRect();
    EXPECT_GE(stage.width, 0) << small.x << " x " << small.y;
    EXPECT_GE(stage.height, 0) << small.x << " x " << small.y;
    EXPECT_TRUE(stage.width == 0 || stage.height == 0) << small.x << " x " << small.y;
  }
}

TEST_F(PlayerHolderTest, TheStatusGoesOnToTheMainWindowWhileSceneAndTempoEndAtTheHolder) {
  auto model = core::Model::create(nullptr);
  auto scene = core::Model::add_new_scene(model, nullptr, L"Intro");
  SceneEvent shown(EVT_SCENE_CHANGED, Player::kWindowId, scene);
  Post(shown);
  BPMEvent tempo(EVT_BPM, Player::kWindowId, 119.9f);
  Post(tempo);
  // Pending events are handled in the order they were queued, so the pump inside Status also
  // delivers the scene and the tempo posted before it.
  Status(3);
  EXPECT_EQ(main_->log, (std::vector<std::string>{"status 3"}));
  EXPECT_EQ(holder_->GetTitleLabel()->GetLabel(), "Intro");
  // The tempo is cut, not rounded: 119.9 shows as 119.
  EXPECT_EQ(holder_->GetTempoText()->GetLabel(), "119");
  EXPECT_EQ(holder_->GetStatus(), 3);
  holder_->SetActive(true);
  holder_->ShowTimeDisplay(true);
  Pump(100);
  // The holder as it shows (the stage itself is the engine's to draw).
  EXPECT_TRUE(testing::Grab(holder_).SaveFile(testing::artefact_path("player_holder.png").string(), wxBITMAP_TYPE_PNG));

  // An event without a scene has to clear the title instead of leaving the last name standing.
  SceneEvent none(EVT_SCENE_CHANGED, Player::kWindowId);
  Post(none);
  Pump(5);
  EXPECT_EQ(holder_->GetTitleLabel()->GetLabel(), "");
}

TEST_F(PlayerHolderTest, TransportPicturesSyncStateAndTheMarkedIndicatorFollowTheStatus) {
  EXPECT_EQ(Transport(), (std::vector<Draw>{res::drawPlay, res::drawPause, res::drawStopActive}));
  // Before any status has arrived the holder already looks stopped, with the mark under play.
  EXPECT_EQ(Marked(), 0);
  EXPECT_EQ(holder_->GetSyncPanel()->GetState(), 0);
  // One row per status: the pictures, the sync panel's state, and the marked indicator without and
  // with Ctrl, numbered as in Marked. Status 3, for example, lights play and marks stop, or pause
  // with Ctrl.
  struct Case {
    int status;
    std::vector<Draw> pictures;
    int sync;
    int marked;
    int marked_with_ctrl;
  };
  const std::vector<Draw> stopped{res::drawPlay, res::drawPause, res::drawStopActive};
  const std::vector<Draw> ready{res::drawPlay, res::drawPauseActive, res::drawStop};
  const std::vector<Draw> playing{res::drawPlayActive, res::drawPause, res::drawStop};
  const Case cases[] = {
      {1, ready, 0, 0, 0},   {3, playing, 0, 2, 1}, {0, stopped, 0, 0, 1}, {5, ready, 2, 0, 0},
      {7, playing, 1, 2, 1}, {4, stopped, 0, 0, 1},
      // Another status keeps the pictures and the sync state, and marks the indicators anew.
      {2, stopped, 0, 0, 1},
  };
  // All rows run on the same holder, so their order matters. Status 2 inherits the pictures and
  // sync state of status 4 before it; placed after 7 it would have to expect the playing pictures
  // and sync state 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Status(c.status);
    EXPECT_EQ(Transport(), c.pictures);
    EXPECT_EQ(holder_->GetSyncPanel()->GetState(), c.sync);
    EXPECT_EQ(Marked(), c.marked);
    holder_->UpdateFocusIndicators(true);
    EXPECT_EQ(Marked(), c.marked_with_ctrl);
    // Back to the state without Ctrl, which the next row's marked column describes.
    holder_->UpdateFocusIndicators(false);
  }
}

TEST_F(PlayerHolderTest, IndicatorsLightOnlyWhileTheMainWindowIsActive) {
  FocusIndicator* play = holder_->GetFocusIndicator(kIdPlay);
  EXPECT_EQ(play->GetBackgroundColour(), FocusIndicator::kDark);  // marked but inactive
  holder_->SetActive(true);
  EXPECT_EQ(play->GetBackgroundColour(), FocusIndicator::kLight);
  // Being active is not enough: stop is not marked, so it stays dark.
  EXPECT_EQ(holder_->GetFocusIndicator(kIdStop)->GetBackgroundColour(), FocusIndicator::kDark);
  holder_->SetActive(false);
  EXPECT_EQ(play->GetBackgroundColour(), FocusIndicator::kDark);
}

TEST_F(PlayerHolderTest, TheMidiStreamDecidesBetweenTempoAndSyncPanels) {
  EXPECT_FALSE(holder_->GetMidiIndicatorPanel()->IsShown());
  EXPECT_TRUE(holder_->GetTempoPanel()->IsShown());
  EXPECT_FALSE(holder_->GetSyncPanel()->IsShown());

  testing::FakeMidiStream outputs_only;
  outputs_only.outputs = 1;
  // The change is reported from a thread other than the GUI's. The join ends that call before Pump
  // runs, so the checks below see its full effect.
  std::thread([&] { holder_->OnMidiStreamChanged(&outputs_only); }).join();
  Pump();
  EXPECT_TRUE(holder_->GetMidiIndicatorPanel()->IsShown());
  EXPECT_TRUE(holder_->GetTempoPanel()->IsShown());
  EXPECT_FALSE(holder_->GetSyncPanel()->IsShown());
  EXPECT_EQ(holder_->GetMidiIndicator().GetStream(), &outputs_only);

  testing::FakeMidiStream clock;
  clock.inputs = 1;
  // The clock input is what swaps the tempo panel for the sync panel; the stream with only an
  // output left the tempo panel in place.
  clock.clock_input = true;
  holder_->OnMidiStreamChanged(&clock);
  Pump();
  EXPECT_TRUE(holder_->GetMidiIndicatorPanel()->IsShown());
  EXPECT_FALSE(holder_->GetTempoPanel()->IsShown());
  EXPECT_TRUE(holder_->GetSyncPanel()->IsShown());

  // Besides hiding the panel, this makes the holder drop its pointer to the fake stream, a local
  // that is gone before the fixture's windows are.
  holder_->OnMidiStreamChanged(nullptr);
  Pump();
  EXPECT_FALSE(holder_->GetMidiIndicatorPanel()->IsShown());
  EXPECT_TRUE(holder_->GetTempoPanel()->IsShown());
  EXPECT_EQ(holder_->GetMidiIndicator().GetStream(), nullptr);
}

TEST_F(PlayerHolderTest, TheTimerFeedsTheIndicatorsAndThePositionDisplay) {
  testing::FakeAudioStream audio;
  holder_->OnAudioStreamChanged(&audio);
  audio.output(1.0f);
  EXPECT_TRUE(PumpUntil([&] { return holder_->GetAudioIndicatorPanel()->GetLevel(1) > 0.9f; }));

  EXPECT_FALSE(holder_->GetPositionText()->IsShown());
  holder_->ShowTimeDisplay(true);
  EXPECT_TRUE(holder_->GetPositionText()->IsShown());
  auto model = core::Model::create(nullptr);
  auto scene = core::Model::add_new_scene(model, nullptr, L"one");
  {
    // The lock guards set_cues and is released at the end of the block, before LoadCueSpans gets
    // the same timeline.
    core::ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, {core::Timeline::Q::create(model->timeline, scene)});
  }
  Player* stage = holder_->GetPlayer();
  stage->LoadCueSpans(model->timeline);
  // 24 ticks make a beat, so this is beat 9 counted from 0. In bars of four that is two full bars
  // and one beat, shown as 03.02, and at half a second per beat it is 4.50 seconds.
  stage->OnTimelineTick(core::TickData{24 * 9, 0, 0});
  EXPECT_TRUE(PumpUntil([&] { return holder_->GetPositionText()->GetLabel() == "03.02"; }));
  // Read without waiting, so the time text has to be current as soon as the position text is.
  EXPECT_EQ(holder_->GetTimeText()->GetLabel(), "0:04.50");
}

TEST_F(PlayerHolderTest, TheCloneButtonShowsWhetherClonesAreOpen) {
  ui::ywButton* clone = holder_->GetButton(kIdClone);
  EXPECT_EQ(DrawOf(clone->normalPicture()), res::drawClone1);
  auto* canvas = new SecondaryPlayerPanel(main_, nullptr);
  // The picture is checked right after the call with no pump, so the button must change within it.
  // Removing the panel later only unregisters it; main_ stays its parent and deletes it.
  holder_->GetPlayer()->AddSecondaryPanel(canvas);
  EXPECT_EQ(DrawOf(clone->normalPicture()), res::drawClone2);
  holder_->GetPlayer()->RemoveSecondaryPanel(canvas);
  EXPECT_EQ(DrawOf(clone->normalPicture()), res::drawClone1);
}

}  // namespace
}  // namespace yoreva::app
