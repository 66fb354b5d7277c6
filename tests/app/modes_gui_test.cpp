// The creator's and the player's panels in the main window as a user meets them: the three views
// laid out around the stage (kept as screen pictures among the test artefacts), and a setlist
// playing its second song on the virtual devices.
// The platform layer first: its names must come before the toolkit's macros.
#include "platform/wasapi/Testing.h"

#include "app/YorevaFrame.h"

#include "app/CreatorUI.h"
#include "app/DeviceManager.h"
#include "app/PlayerUI.h"
#include "app/Resources.h"
#include "app/YorevaFrameHeaderPanel.h"
#include "app/component/MixerPanel.h"
#include "app/component/PlayerHolder.h"
#include "app/component/TimelineView.h"
#include "app/creator/LoopEditPanel.h"
#include "app/creator/SceneSelectPanel.h"
#include "app/creator/SceneSourcePanel.h"
#include "app/creator/TimelineEditPanel.h"
#include "app/player/SongSelectPanel.h"
#include "common/ui/ywButton.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/TimelineSession.h"
#include "core/io/ResourceDir.h"
#include "core/model/Setlist.h"
#include "core/model/Song.h"
#include "core/model/yss/yss.h"
#include "support/Artefacts.h"
#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using testing::LoudWav;
using testing::RunningEngine;
using testing::wide;
using yoreva::testing::DisplayLock;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;

class ModesTest : public ::testing::Test {
 protected:
  ModesTest() {
    wxTheApp->SetAppDisplayName("YOREVA");
    testing::SetupProgramResources();
  }
  ~ModesTest() override { Close(); }

  void Open(FrameDevices devices = {}) {
    frame = new YorevaFrame(engine.core, settings, std::move(devices));
    frame->SetPosition(wxPoint(0, 0));
    frame->SetSize(wxSize(1280, 800));
    frame->Show();
    PumpUntil([this] { return frame->IsShownOnScreen(); });
    Pump(100);
  }
  void Close() {
    if (!frame) return;
    settings.disable_exit_confirmation = true;
    frame->Close(true);
    Pump(20);
    frame = nullptr;
  }

  // A window's rectangle in the frame's client coordinates.
  wxRect At(wxWindow* window) const {
    return wxRect(frame->ScreenToClient(window->GetScreenPosition()), window->GetSize());
  }
  int Dip(int value) const { return frame->FromDIP(value); }

  // What the screen shows of the frame's client area, kept as a picture among the artefacts.
  cv::Mat4b Shot(const std::string& name) {
    frame->Refresh();
    frame->Update();
    Pump(200);
    const wxSize screen = wxGetDisplaySize();
    const std::vector<std::uint32_t> rgb = yoreva::testing::ScreenPixels(0, screen.x, screen.y);
    const wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    const wxSize size = frame->GetClientSize();
    cv::Mat4b picture(size.y, size.x);
    if (rgb.empty()) return {};
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) {
        const int sx = origin.x + x;
        const int sy = origin.y + y;
        const std::uint32_t p = (sx < screen.x && sy < screen.y) ? rgb[std::size_t(sy) * std::size_t(screen.x) + std::size_t(sx)] : 0;
        picture(y, x) = cv::Vec4b((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
      }
    EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path(name), picture));
    return picture;
  }

  DisplayLock display;
  RunningEngine engine;
  Config settings;
  YorevaFrame* frame = nullptr;
};

TEST_F(ModesTest, TheThreeViewsPlaceTheirPanelsAroundTheStage) {
  Open();
  CreatorUI& creator = *frame->creator_ui;
  PlayerUI& player = *frame->player_ui;
  const wxRect client(frame->GetClientSize());
  const wxRect header = At(frame->header);

  // Scene view: the scene list 160 wide after a spacer of 5, the loop editor over the stage, the
  // image and sound columns 223 wide at its sides, the detail area 116 high below.
  const wxRect list = At(creator.scene_list);
  const wxRect loop = At(creator.loop_editor);
  const wxRect images = At(creator.image_column);
  const wxRect sounds = At(creator.sound_column);
  const wxRect details = At(creator.detail_area);
  const wxRect stage = At(frame->holder);
  EXPECT_EQ(list.x, 5);
  EXPECT_EQ(list.width, Dip(160));
  EXPECT_EQ(list.y, header.GetBottom() + 1);
  EXPECT_EQ(loop.x, list.GetRight() + 1 + 5);
  EXPECT_EQ(loop.GetRight(), client.GetRight() - 5);
  EXPECT_EQ(images.x, loop.x);
  EXPECT_EQ(images.y, loop.GetBottom() + 1);
  EXPECT_EQ(images.width, Dip(223));
  EXPECT_EQ(sounds.width, Dip(223));
  EXPECT_EQ(sounds.GetRight(), loop.GetRight());
  EXPECT_EQ(stage.x, images.GetRight() + 1);
  EXPECT_EQ(stage.GetRight() + 1, sounds.x);
  EXPECT_EQ(details.height, Dip(116));
  EXPECT_EQ(details.y, stage.GetBottom() + 1);
  EXPECT_EQ(images.GetBottom() + 1 + 5, details.y) << "the columns keep 5 below them";
  EXPECT_EQ(details.GetBottom(), client.GetBottom() - Dip(5));
  for (wxWindow* hidden : {static_cast<wxWindow*>(creator.scene_palette), static_cast<wxWindow*>(creator.timeline_editor),
                           static_cast<wxWindow*>(creator.mixer), static_cast<wxWindow*>(player.setlist),
                           static_cast<wxWindow*>(player.timeline_view)}) {
    EXPECT_FALSE(hidden->IsShown()) << hidden->GetName();
  }
  const cv::Mat4b scene_view = Shot("modes_scene_view.png");
  ASSERT_FALSE(scene_view.empty());
  // The current scene's row in the list shows in the accent blue.
  const wxRect row = creator.scene_list->RowRect(0);
  EXPECT_EQ(scene_view(list.y + row.y + row.height / 2, list.x + row.x + 4), cv::Vec4b(39, 179, 238, 255));

  // Timeline view: the scene palette 189 wide, the timeline editor over the stage, the mixer at
  // its right.
  frame->SetUIMode(1);
  Pump(100);
  const wxRect palette = At(creator.scene_palette);
  const wxRect timeline = At(creator.timeline_editor);
  const wxRect mixer = At(creator.mixer);
  const wxRect stage1 = At(frame->holder);
  EXPECT_EQ(palette.x, 5);
  EXPECT_EQ(palette.width, Dip(189));
  EXPECT_EQ(timeline.x, palette.GetRight() + 1 + 5);
  EXPECT_EQ(timeline.GetRight(), client.GetRight() - 5);
  EXPECT_EQ(stage1.y, timeline.GetBottom() + 1 + 5);
  EXPECT_EQ(stage1.x, timeline.x);
  EXPECT_EQ(mixer.x, stage1.GetRight() + 1);
  EXPECT_EQ(mixer.GetRight(), timeline.GetRight());
  EXPECT_EQ(At(creator.timeline_editor->timeline_view).height, Dip(86));
  EXPECT_FALSE(creator.scene_list->IsShown());
  EXPECT_FALSE(creator.detail_area->IsShown());
  EXPECT_TRUE(frame->holder->IsShown());
  Shot("modes_timeline_view.png");

  // Player view: the setlist 160 wide after a spacer of 5, the timeline view 86 high right above
  // the stage.
  ASSERT_TRUE(frame->NewProject(frame->player_ui, 2));
  Pump(100);
  EXPECT_EQ(frame->view_mode, 2);
  const wxRect setlist = At(player.setlist);
  const wxRect view = At(player.timeline_view);
  const wxRect stage2 = At(frame->holder);
  EXPECT_EQ(setlist.x, 5);
  EXPECT_EQ(setlist.width, Dip(160));
  EXPECT_EQ(view.height, Dip(86));
  EXPECT_EQ(view.x, setlist.GetRight() + 1 + 5);
  EXPECT_EQ(view.GetRight(), client.GetRight());
  EXPECT_EQ(stage2.y, view.GetBottom() + 1);
  EXPECT_EQ(stage2.x, view.x);
  for (wxWindow* panel : creator.Panels()) EXPECT_FALSE(panel->IsShown()) << panel->GetName();
  Shot("modes_player_view.png");

  // Full screen leaves the stage alone; back in the player's view its panels return.
  frame->SetFullScreenMode(1);
  Pump(100);
  EXPECT_FALSE(player.setlist->IsShown());
  EXPECT_FALSE(player.timeline_view->IsShown());
  frame->SetFullScreenMode(0);
  Pump(100);
  EXPECT_TRUE(player.setlist->IsShown());
  EXPECT_TRUE(player.timeline_view->IsShown());
}

// A setlist kept as a folder with two songs of one cue each: "one" silent, "two" with a loud loop
// of one bar at 120 beats per minute.
fs::path WriteSetlist(const fs::path& dir) {
  const fs::path setlist = dir / "Show.ypl";
  core::model::YorevaPlaylist::Playlist record;
  for (const std::string name : {"one", "two"}) {
    const fs::path song = setlist / (name + ".yss");
    fs::create_directories(song / "files");
    core::fixtures::SongRecord songRecord;
    auto scene = core::fixtures::scene_record(name);
    scene.loop.bars = 4;
    if (name == "two") {
      yoreva::testing::write_file(song / "files" / "loop.wav", LoudWav(8.0));
      scene.loop.audio = L"files/loop.wav";
    }
    songRecord.scenes.push_back(scene);
    core::model::YorevaSoundSet::Q cue;
    cue.scene_ref = scene.id;
    songRecord.timeline.push_back(cue);
    core::model::yss::save(std::make_shared<core::ResourceDir>(wide(song)), songRecord);
    record.playlist.push_back({from_utf8(name), from_utf8(name) + L".yss", core::KeyEvent()});
  }
  EXPECT_EQ(core::model::yss::save_playlist(std::make_shared<core::ResourceDir>(wide(setlist)), record), 0);
  return setlist;
}

// Leftmost column of the timeline view that shows the play-head's colour; -1 for none.
int PlayHeadX(wxWindow* view) {
  const wxImage picture = yoreva::testing::Grab(view);
  for (int x = 0; x < picture.GetWidth(); ++x)
    for (int y = 0; y < picture.GetHeight(); ++y)
      if (picture.GetRed(x, y) == 255 && picture.GetGreen(x, y) == 192 && picture.GetBlue(x, y) == 32) return x;
  return -1;
}

// As start-up does with a setlist, --select 1 and --start: the second song plays on the virtual
// devices.
TEST_F(ModesTest, ASetlistPlaysItsSelectedSongAndAClickBelowTheRowsGoesIdle) {
  platform::wasapi::testing::reset();
  testing::ProgramAudioLayers audio_layers;
  DeviceManager manager(settings);
  manager.Open(engine.core);
  manager.Initialize();
  Open({manager.camera_model, manager.audio_model, nullptr});
  PlayerUI& player = *frame->player_ui;

  const fs::path path = WriteSetlist(engine.dir.path());
  const auto project = PlayerProject::Load(engine.core, L"Show", wide(path.parent_path()), wide(path), false, nullptr);
  ASSERT_EQ(project->playlist->songs.size(), 2u);
  const auto second = project->playlist->songs[1];
  project->SetSong(second);
  frame->SetProject(project);
  Pump();
  EXPECT_EQ(player.setlist->current_song, second) << "marked without an event";
  ASSERT_TRUE(player.timeline_view->session());
  EXPECT_EQ(player.timeline_view->session(), project->session);
  platform::wasapi::testing::take_output(platform::wasapi::kVirtualOutputId);
  frame->StartPerformance();
  ASSERT_EQ(project->session->GetStatus(), core::Status::Play);

  // The loop reaches the Virtual Output; the play-head moves on in the timeline view.
  float peak = 0;
  int first_x = -1;
  PumpUntil(
      [&] {
        const auto received = platform::wasapi::testing::take_output(platform::wasapi::kVirtualOutputId);
        for (std::uint64_t f = 0; f < received.frames(); ++f) peak = std::max(peak, std::abs(received.sample(f, 0)));
        first_x = PlayHeadX(player.timeline_view);
        return peak > 0.2f && first_x > 0;
      },
      5000);
  EXPECT_GT(peak, 0.2f) << "the second song's loop at half scale, times the engine's 0.7";
  ASSERT_GE(first_x, 0);
  const wxImage before = yoreva::testing::Grab(player.timeline_view);
  int later_x = first_x;
  PumpUntil(
      [&] {
        later_x = PlayHeadX(player.timeline_view);
        return later_x > first_x + 2;
      },
      4000);
  EXPECT_GT(later_x, first_x + 2);
  Shot("modes_player_playing.png");

  // A click below the rows chooses no song: the idle session plays nothing and the view follows.
  const wxSize size = player.setlist->GetClientSize();
  yoreva::testing::SendMouse(player.setlist, wxEVT_LEFT_DOWN, wxPoint(60, size.y - 20));
  yoreva::testing::SendMouse(player.setlist, wxEVT_LEFT_UP, wxPoint(60, size.y - 20));
  EXPECT_TRUE(PumpUntil([&] { return engine.core->GetSession() == project->idle_session; }));
  EXPECT_EQ(player.setlist->current_song, nullptr);
  EXPECT_EQ(player.timeline_view->session(), project->idle_session);
  EXPECT_FALSE(project->song);

  frame->StopPerformance();
  Close();
  manager.Detach(engine.core);
}

TEST_F(ModesTest, ExhibitionFullScreenKeepsTheSetlistAsItIs) {
  settings.exhibition_mode = true;
  Open();
  PlayerUI& player = *frame->player_ui;
  const fs::path path = WriteSetlist(engine.dir.path());
  frame->SetProject(PlayerProject::Load(engine.core, L"Show", wide(path.parent_path()), wide(path), false, nullptr));
  Pump();
  const auto songs = player.setlist->playlist->songs;
  player.setlist->SelectSong(songs[0], false);
  EXPECT_TRUE(player.setlist->add_button->IsShown());

  frame->SetFullScreenMode(2);
  Pump(100);
  EXPECT_TRUE(player.setlist->IsShown());
  EXPECT_TRUE(player.setlist->exhibition);
  EXPECT_FALSE(player.setlist->add_button->IsShown());
  EXPECT_FALSE(player.setlist->remove_button->IsShown());
  // Pressing the current song and moving down starts no drag: the order stays.
  const wxPoint row(60, player.setlist->FromDIP(52 + 17));
  yoreva::testing::SendMouse(player.setlist, wxEVT_LEFT_DOWN, row);
  wxMouseEvent drag(wxEVT_MOTION);
  drag.SetPosition(row + wxPoint(0, player.setlist->FromDIP(40)));
  drag.SetLeftDown(true);
  player.setlist->GetEventHandler()->ProcessEvent(drag);
  yoreva::testing::SendMouse(player.setlist, wxEVT_LEFT_UP, row);
  EXPECT_EQ(player.setlist->playlist->songs, songs);
  EXPECT_FALSE(player.setlist->dragged_song);
  Shot("modes_player_exhibition.png");

  frame->SetFullScreenMode(0);
  Pump(100);
  EXPECT_FALSE(player.setlist->exhibition);
  EXPECT_TRUE(player.setlist->add_button->IsShown());
  EXPECT_TRUE(player.setlist->remove_button->IsShown());
}

}  // namespace
}  // namespace yoreva::app
