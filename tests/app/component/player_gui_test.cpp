/*
 * Checks the stage window: how it follows the engine's current session, reports changes upwards
 * and adds items to a scene. The fixture joins a player, a core and a model with one scene.
 * PlayScene installs a session on the core, the player turns the session's signals into events,
 * and Recorder, its parent, logs them as short strings. Take runs the event loop and empties the
 * log, so each comparison covers just what happened since the last call. Other tests drive the
 * player directly for coordinates, cursor hiding, timeline positions and undoable additions.
 */
#include "app/component/Player.h"

#include "app/App.h"
#include "app/Config.h"
#include "app/component/Events.h"
#include "app/component/StageTestSupport.h"
#include "app/creator/ICommand.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceZip.h"
#include "core/model/Block.h"
#include "core/model/yss/yss.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using testing::Pump;
using testing::TestFrame;

// The stage's parent: records the application events that climb to it, in order.
class Recorder : public wxWindow {
 public:
  explicit Recorder(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(960, 540)) {}

  void OnStatus(SessionStatusEvent& e) { log.push_back("status " + std::to_string(e.status)); }
  void OnScene(SceneEvent& e) {
    scenes.push_back(e.scene);
    log.push_back(e.scene ? "scene" : "no scene");
  }
  void OnItems(ItemsEvent& e) {
    selections.push_back(e.items);
    log.push_back("items " + std::to_string(e.items.items.size()));
  }
  // The cast cuts off the fraction, so a tempo of 99.5 is logged as bpm 99.
  void OnBPM(BPMEvent& e) { log.push_back("bpm " + std::to_string(static_cast<int>(e.bpm))); }
  void OnCommand(CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); }

  // Pumps first, because queued events would otherwise still be missing; the swap then leaves the
  // log empty for the next call.
  std::vector<std::string> Take() {
    Pump();
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }

  std::vector<std::string> log;
  std::vector<std::shared_ptr<core::Scene>> scenes;
  std::vector<core::ItemSelection> selections;
  std::vector<std::shared_ptr<ICommand>> commands;
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(Recorder, wxWindow)
  YOREVA_EVT_SESSION_STATUS(wxID_ANY, Recorder::OnStatus)
  YOREVA_EVT_SCENE_CHANGED(wxID_ANY, Recorder::OnScene)
  YOREVA_EVT_ITEMS_SELECTED(wxID_ANY, Recorder::OnItems)
  YOREVA_EVT_BPM(wxID_ANY, Recorder::OnBPM)
  YOREVA_EVT_COMMAND_HISTORY(wxID_ANY, Recorder::OnCommand)
wxEND_EVENT_TABLE()

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() : frame_(wxSize(1000, 600)) {
    recorder_ = new Recorder(frame_.get());
    player_ = new Player(recorder_, config_);
    player_->SetSize(0, 0, 960, 540);
    core_ = core::Core::create(config_);
    core_->dispatcher = GuiThreadDispatcher;  // as the application has it
    model_ = core::Model::create(core_);
    scene_ = core::Model::add_new_scene(model_, nullptr, L"one");
    player_->SetCore(core_);
    // Drains what the set-up itself reported, so each test starts from an empty log.
    Pump();
    recorder_->Take();
  }
  // Takes the session off the core while the player still exists, since the members are destroyed
  // after this body has run.
  ~PlayerTest() override { core_->setSession(core::ui_thread_tag{}, nullptr); }

  // Builds a new session on each call, so calling it twice with one scene gives a session change
  // without a scene change.
  std::shared_ptr<core::SceneSession> PlayScene(const std::shared_ptr<core::Scene>& scene) {
    auto session = core::SceneSession::create(core_, scene);
    core_->setSession(core::ui_thread_tag{}, session);
    return session;
  }

  testing::LogCapture quiet_;
  TestFrame frame_;
  Config config_;
  Recorder* recorder_ = nullptr;
  Player* player_ = nullptr;
  std::shared_ptr<core::Core> core_;
  std::shared_ptr<core::Model> model_;
  std::shared_ptr<core::Scene> scene_;
};

TEST_F(PlayerTest, WindowPointsBecomeStagePoints) {
  ASSERT_EQ(player_->StoredSize(), wxSize(960, 540));
  // The window is 960 by 540 and the stage twice that each way, so (480, 270) becomes (960, 540).
  EXPECT_EQ(player_->ToStageCoordinates(wxPoint(480, 270)), cv::Point2f(960, 540));
  EXPECT_EQ(player_->ToStageCoordinates(wxPoint(0, 0)), cv::Point2f(0, 0));
  config_.change([](core::Config::Settings& s) { s.mirror.main = true; });
  EXPECT_EQ(player_->ToStageCoordinates(wxPoint(0, 0)), cv::Point2f(1920, 0));
  // Mirrored, x counts from the right edge: 240 doubles to 480, and 1920 - 480 is 1440. y is not
  // mirrored and doubles from 135 to 270.
  EXPECT_EQ(player_->ToStageCoordinates(wxPoint(240, 135)), cv::Point2f(1440, 270));
}

TEST_F(PlayerTest, ASessionChangeClearsTheSelectionThenReportsSceneAndTempo) {
  auto first = PlayScene(scene_);
  EXPECT_EQ(recorder_->Take(), (std::vector<std::string>{"items 0", "scene", "bpm 120"}));
  EXPECT_EQ(recorder_->scenes.back(), scene_);
  EXPECT_TRUE(recorder_->selections.back().items.empty());

  // Another session of the scene already reported: no new scene event.
  auto second = PlayScene(scene_);
  EXPECT_EQ(recorder_->Take(), (std::vector<std::string>{"items 0", "bpm 120"}));
  // The old session's signals reach nobody any more.
  {
    core::Session::Lock lock(*first);
    // If the player were still connected to the replaced session, a bpm 90 would show up in the
    // log.
    first->set_tempo(90);
  }
  EXPECT_TRUE(recorder_->Take().empty());

  // The session's own changes, from whichever thread.
  auto icon = core::Icon::create(model_);
  second->ui_layer()->set_selection(core::ItemSelection(icon));
  std::thread([&] {
    core::Session::Lock lock(*second);
    second->command(lock, 1);
    second->set_tempo(99.5f);
  }).join();
  EXPECT_EQ(recorder_->Take(), (std::vector<std::string>{"items 1", "status 1", "bpm 99"}));
  EXPECT_EQ(recorder_->selections.back(), core::ItemSelection(icon));
  EXPECT_EQ(player_->GetSessionStatus(), 1);

  // Losing the session reports the empty scene once.
  core_->setSession(core::ui_thread_tag{}, nullptr);
  EXPECT_EQ(recorder_->Take(), (std::vector<std::string>{"items 0", "no scene"}));
  EXPECT_EQ(recorder_->scenes.back(), nullptr);
}

TEST_F(PlayerTest, TheFocusFlagFollowsTheStagesFocus) {
  auto session = PlayScene(scene_);
  EXPECT_FALSE(session->ui_layer()->selection_snapshot().stage_focused);
  // The focus events are made by hand and processed at once, so the test does not depend on the
  // window system granting real focus.
  wxFocusEvent got(wxEVT_SET_FOCUS, player_->GetId());
  player_->GetEventHandler()->ProcessEvent(got);
  EXPECT_TRUE(session->ui_layer()->selection_snapshot().stage_focused);
  wxFocusEvent lost(wxEVT_KILL_FOCUS, player_->GetId());
  player_->GetEventHandler()->ProcessEvent(lost);
  EXPECT_FALSE(session->ui_layer()->selection_snapshot().stage_focused);
}

TEST_F(PlayerTest, TheCursorDisappearsAfterSixTicksWithoutMotion) {
  wxTimerEvent tick(player_->cursor_timer);
  player_->cursor_idle_ticks = -1;
  player_->GetEventHandler()->ProcessEvent(tick);
  EXPECT_EQ(player_->cursor_idle_ticks, -1);  // hidden already: stays so
  player_->cursor_idle_ticks = 0;             // as a motion leaves it
  // Five ticks just count up; the sixth sets the counter to -1 instead of 6.
  for (int i = 1; i <= 5; ++i) {
    player_->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(player_->cursor_idle_ticks, i);
  }
  player_->GetEventHandler()->ProcessEvent(tick);
  EXPECT_EQ(player_->cursor_idle_ticks, -1);
}

TEST_F(PlayerTest, ATimelineSessionsTicksArePlacedAmongTheCueSpans) {
  // Replaces the whole cue list. The cues are created before the timeline's lock is taken, so it
  // is held just for the exchange.
  auto set_cues = [&](int count) {
    core::Timeline::CueList cues;
    for (int i = 0; i < count; ++i) cues.push_back(core::Timeline::Q::create(model_->timeline, scene_));
    core::ItemLock lock(*model_->timeline);
    model_->timeline->set_cues(lock, cues);
  };
  set_cues(1);
  // A scene session leaves the position alone even with a timeline.
  PlayScene(scene_);
  player_->OnTimelineTick(core::TickData{216, 0, 0});
  ASSERT_EQ(player_->GetCueSpans().size(), 1u);

  auto timeline = core::TimelineSession::create(core_, model_);
  core_->setSession(core::ui_thread_tag{}, timeline);
  const std::vector<CueSpan> spans = player_->GetCueSpans();
  ASSERT_EQ(spans.size(), 1u);
  // The single cue spans 4 bars of 4 beats. At half a second a beat its 16 beats end after 8
  // seconds, given here in nanoseconds.
  EXPECT_EQ(spans[0].end_bar, 4);
  EXPECT_EQ(spans[0].end_beat, 16);
  EXPECT_EQ(spans[0].end_time, 8000000000);
  EXPECT_EQ(player_->GetTimelinePosition().bar, 0);  // reset by the session change
  {
    core::Session::Lock lock(*timeline);
    // At 24 ticks a beat, 216 ticks are 9 beats: two full bars of four and one beat more, and 9
    // times 0.5 gives the 4.5 seconds.
    timeline->seek(lock, 216);
  }
  TimelinePosition at = player_->GetTimelinePosition();
  EXPECT_EQ(at.bar, 2);
  EXPECT_EQ(at.beat, 1);
  EXPECT_FLOAT_EQ(at.seconds, 4.5f);

  // An edit of the timeline reloads the spans at once.
  set_cues(2);
  EXPECT_EQ(player_->GetCueSpans().size(), 2u);
  // Twenty beats are five full bars, hence bar 5, beat 0. That lies past the 16 beats of the first
  // cue, so the second span is the one that covers it.
  player_->OnTimelineTick(core::TickData{24 * 20, 0, 0});
  at = player_->GetTimelinePosition();
  EXPECT_EQ(at.bar, 5);
  EXPECT_EQ(at.beat, 0);
}

TEST_F(PlayerTest, AnImageAddedAtAPointBecomesASelectedIconInOneUndoStep) {
  testing::TempDir dir;
  const std::wstring path = (dir / "wide.png").wstring();
  ASSERT_TRUE(wxImage(400, 100).SaveFile(wxString(path), wxBITMAP_TYPE_PNG));
  const core::ResourceEntry image = core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);

  EXPECT_FALSE(player_->AddIconFromImage(image, cv::Point2f(960, 540)));  // no session
  auto session = PlayScene(scene_);
  recorder_->Take();

  // An entry that gives no picture builds nothing, and says so.
  const core::ResourceEntry missing = core::ResourceLocator::instance().resolve((dir / "gone.png").wstring(), nullptr,
                                                                               core::PathOrigin::User);
  EXPECT_FALSE(player_->AddIconFromImage(missing, cv::Point2f(960, 540)));
  EXPECT_FALSE(player_->AddIconFromFile(missing, cv::Point2f(960, 540)));
  EXPECT_FALSE(player_->AddBlockFromFile(missing, cv::Point2f(960, 540)));
  Pump();
  // Checked after a Pump, so a command queued by one of the failed calls would have arrived by
  // now.
  EXPECT_TRUE(recorder_->commands.empty());

  ASSERT_TRUE(player_->AddIconFromImage(image, cv::Point2f(960, 540)));
  std::vector<std::shared_ptr<core::Icon>> icons;
  {
    // A shared lock is enough for reading the list, which is copied so that it can be examined
    // after the lock is released.
    boost::shared_lock<core::Scene::Mutex> lock(scene_->mutex);
    icons = scene_->icons();
  }
  ASSERT_EQ(icons.size(), 1u);
  {
    core::ItemLock lock(*icons[0]);
    const core::Rect2f rect = icons[0]->position(lock);
    // The 400 by 100 picture comes out at half size, 200 by 50, centred on the point: 960 - 100 =
    // 860 and 540 - 25 = 515.
    EXPECT_EQ(rect, (core::Rect2f{860, 515, 200, 50}));
  }
  EXPECT_EQ(session->ui_layer()->selection(), core::ItemSelection(icons[0]));
  Pump();
  ASSERT_EQ(recorder_->commands.size(), 1u);
  EXPECT_TRUE(model_->modified);

  recorder_->commands[0]->Undo();
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene_->mutex);
    EXPECT_TRUE(scene_->icons().empty());
  }
  // Redo must bring back the same object: the vectors compare shared pointers, so an equal but new
  // icon would fail.
  recorder_->commands[0]->Redo();
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene_->mutex);
    EXPECT_EQ(scene_->icons(), icons);
  }
}

TEST_F(PlayerTest, IconAndBlockFilesAddTheirItemUnderANewIdCentredOnThePoint) {
  testing::TempDir dir;
  core::model::YorevaSoundSet::Icon icon_record;
  // The ids and positions stored in both records differ from the ones expected later, so values
  // merely taken over from the file would be noticed.
  icon_record.id = "stored-icon";
  icon_record.position = core::Rect2f{7, 9, 100, 81};
  core::model::YorevaSoundSet::Block block_record;  // no cells
  block_record.id = "stored-block";
  block_record.position = core::Rect2f{0, 0, 300, 40};
  const std::wstring icon_path = (dir / "item.yicn").wstring();
  const std::wstring block_path = (dir / "item.yblc").wstring();
  {
    auto zip = std::make_shared<core::ResourceZip>(icon_path);
    ASSERT_EQ(core::model::yss::save_icon(zip, icon_record), 0);
    ASSERT_TRUE(zip->write_out({}));
  }
  {
    auto zip = std::make_shared<core::ResourceZip>(block_path);
    ASSERT_EQ(core::model::yss::save_block(zip, block_record), 0);
    ASSERT_TRUE(zip->write_out({}));
  }
  auto entry = [](const std::wstring& path) {
    return core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  };
  auto session = PlayScene(scene_);

  ASSERT_TRUE(player_->AddIconFromFile(entry(icon_path), cv::Point2f(500.2f, 300)));
  ASSERT_TRUE(player_->AddBlockFromFile(entry(block_path), cv::Point2f(500, 300)));
  std::vector<std::shared_ptr<core::Icon>> icons;
  std::vector<std::shared_ptr<core::Block>> blocks;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene_->mutex);
    icons = scene_->icons();
    blocks = scene_->blocks();
  }
  ASSERT_EQ(icons.size(), 1u);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(icons[0]->id(), "stored-icon");
  EXPECT_NE(blocks[0]->id(), "stored-block");
  {
    core::ItemLock lock(*icons[0]);
    // Half the size is taken off the point: 500.2 - 50 = 450.2 and 300 - 40.5 = 259.5. The
    // expected corner is in whole numbers, 450 and 260.
    EXPECT_EQ(icons[0]->position(lock), (core::Rect2f{450, 260, 100, 81}));
  }
  {
    core::ItemLock lock(*blocks[0]);
    // Here the halves are whole: 500 - 150 = 350 and 300 - 20 = 280.
    EXPECT_EQ(blocks[0]->position(lock), (core::Rect2f{350, 280, 300, 40}));
    // The stored record has no cells, yet the block ends up with one element.
    EXPECT_EQ(blocks[0]->elements.size(), 1u);
  }
  // Each addition replaces the selection, so just the block, added last, is selected.
  EXPECT_EQ(session->ui_layer()->selection(), core::ItemSelection(blocks[0]));
  Pump();
  EXPECT_EQ(recorder_->commands.size(), 2u);
}

}  // namespace
}  // namespace yoreva::app
