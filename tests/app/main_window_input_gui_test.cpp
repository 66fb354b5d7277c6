// The main window as a user meets it: keys typed and buttons clicked through the X server's test
// extension, what the window shows read back from the screen.
#include "app/YorevaFrame.h"

#include "app/CreatorUI.h"
#include "app/PlayerUI.h"
#include "app/YorevaFrameHeaderPanel.h"
#include "app/component/Player.h"
#include "app/component/TimelineView.h"
#include "app/creator/TimelineEditPanel.h"
#include "core/engine/UILayer.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "core/engine/SceneSession.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/io/ResourceLocator.h"
#include "support/Artefacts.h"
#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/ScriptedAnswers.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using core::Status;
using testing::RunningEngine;
using yoreva::testing::DisplayLock;
using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::ParkPointer;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;

class MainWindowInput : public ::testing::Test, protected testing::ScriptedAnswers {
 protected:
  MainWindowInput() {
    wxTheApp->SetAppDisplayName("YOREVA");
    testing::SetupProgramResources();
    frame = new YorevaFrame(engine.core, settings, FrameDevices{});
    frame->SetSize(wxRect(0, 0, 1100, 700));
    frame->Show();
    PumpUntil([this] { return frame->IsShownOnScreen(); });
    Pump(100);
  }
  ~MainWindowInput() override {
    { ParkPointer parked; }  // while the window is there to tell the display's size
    settings.disable_exit_confirmation = true;
    frame->Close(true);
    Pump(20);
  }

  // Keys go to the window that has the keyboard, as typed on it.
  // Another test's window on the display may have taken the keyboard meanwhile: the frame is
  // raised and the key typed once the frame has it back.
  void Type(int code, int modifiers = wxMOD_NONE) {
    frame->Raise();
    PumpUntil([this] { return frame->IsActive(); }, 5000);
    Pump(20);
    wxUIActionSimulator().Char(code, modifiers);
    Pump(50);
  }

  // A click with the real pointer in the middle of the window.
  void Click(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    Pump(50);
    sim.MouseClick();
    Pump(50);
  }

  std::shared_ptr<CreatorProject> Song() const { return std::dynamic_pointer_cast<CreatorProject>(frame->project); }
  Status Playing() const { return Song()->session->GetStatus(); }

  // The window as the screen shows it, kept among the test artefacts.
  void SaveScreen(const std::string& name) {
    const wxRect at = frame->GetScreenRect();
    const std::vector<std::uint32_t> screen = yoreva::testing::ScreenPixels(0, at.GetRight() + 1, at.GetBottom() + 1);
    ASSERT_EQ(screen.size(), std::size_t(at.GetRight() + 1) * std::size_t(at.GetBottom() + 1));
    wxImage picture(at.width, at.height);
    for (int y = 0; y < at.height; ++y) {
      for (int x = 0; x < at.width; ++x) {
        const std::uint32_t p = screen[std::size_t(at.y + y) * std::size_t(at.GetRight() + 1) + std::size_t(at.x + x)];
        picture.SetRGB(x, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
      }
    }
    EXPECT_TRUE(picture.SaveFile(yoreva::testing::artefact_path(name).string(), wxBITMAP_TYPE_PNG));
  }

  // The colour that the header shows a little inside the button's top-left corner.
  wxColour Shown(wxWindow* button) {
    const wxImage strip = Grab(frame->header);
    const wxPoint at = button->GetPosition() + wxPoint(3, 3);
    return PixelAt(strip, at.x, at.y);
  }

  DisplayLock display;
  testing::ProgramAudioLayers audio_layers;
  RunningEngine engine;
  Config settings;
  YorevaFrame* frame = nullptr;
};

const wxColour kStrip(25, 25, 26);
const wxColour kChosen(40, 180, 230);

TEST_F(MainWindowInput, TheViewButtonsSwitchTheCreatorsViewAndLightTheChosenOne) {
  YorevaFrameHeaderPanel* header = frame->header;
  EXPECT_EQ(Shown(header->scene_button), kChosen);
  EXPECT_EQ(Shown(header->timeline_button), kStrip);

  Click(header->timeline_button);
  ASSERT_TRUE(PumpUntil([&] { return frame->view_mode == 1; }));
  Pump(200);
  SaveScreen("main_window_timeline_view.png");
  const auto timeline = engine.core->GetSession();
  EXPECT_TRUE(std::dynamic_pointer_cast<core::TimelineSession>(timeline));
  EXPECT_EQ(Shown(header->scene_button), kStrip);
  EXPECT_EQ(Shown(header->timeline_button), kChosen) << "chosen, and the pointer over it";

  // The view that is shown does nothing when clicked again.
  Click(header->timeline_button);
  EXPECT_EQ(frame->view_mode, 1);
  EXPECT_EQ(engine.core->GetSession(), timeline);

  Click(header->scene_button);
  ASSERT_TRUE(PumpUntil([&] { return frame->view_mode == 0; }));
  EXPECT_TRUE(std::dynamic_pointer_cast<core::SceneSession>(engine.core->GetSession()));
  EXPECT_EQ(Shown(header->scene_button), kChosen);

  // The header's Save always asks for a path; cancelled, it writes nothing.
  Click(header->save_button);
  EXPECT_EQ(dialogs, std::vector<std::string>{"Save YOREVA Song file"});
  EXPECT_TRUE(Song()->GetPath().empty());

  // In the player the view buttons are gone: the strip shows its background there.
  const wxRect scene_at = header->scene_button->GetRect();
  frame->NewProject(frame->player_ui, 2);
  Pump(50);
  const wxImage strip = Grab(header);
  EXPECT_EQ(PixelAt(strip, scene_at.x + 3, scene_at.y + 3), kStrip);
  EXPECT_EQ(PixelAt(strip, scene_at.x + scene_at.width / 2, scene_at.y + scene_at.height / 2), kStrip);
}

TEST_F(MainWindowInput, TheSpaceBarAndTheHoldersButtonsPlayPauseAndStop) {
  answers.assign(16, wxID_OK);
  Type(WXK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return Playing() == Status::Play; }));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().message, "No camera is selected.\nConnect the camera and check the setting.");
  Type(WXK_SPACE);
  EXPECT_TRUE(PumpUntil([&] { return Playing() == Status::Stop; }));
  Type(WXK_SPACE, wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return Playing() == Status::Ready; }));
  Type(WXK_SPACE, wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return Playing() == Status::Play; })) << "from ready Ctrl+Space plays";

  Click(frame->holder->GetButton(kIdStop));
  EXPECT_TRUE(PumpUntil([&] { return Playing() == Status::Stop; }));
  boxes.clear();
  answers = {wxID_CANCEL};
  Click(frame->holder->GetButton(kIdPlay));
  EXPECT_TRUE(PumpUntil([&] { return Playing() == Status::Play; })) << "Cancel plays all the same";
  EXPECT_EQ(boxes.size(), 1u) << "Cancel skips the audio check";

  // In a text field the space bar types and the performance goes on.
  auto* field = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(400, 300), wxSize(200, 30));
  field->SetFocus();
  Pump(50);
  Type(WXK_SPACE);
  EXPECT_TRUE(PumpUntil([&] { return field->GetValue() == " "; }));
  EXPECT_EQ(Playing(), Status::Play);
  field->Destroy();
}

TEST_F(MainWindowInput, TheMenuKeysUndoRedoGoFullScreenAndAskBeforeClosing) {
  std::vector<std::string> journal;
  const auto scene = Song()->model->scenes.front();
  for (const char* name : {"first", "second"}) {
    ExecuteCommand(frame->holder, std::make_shared<testing::JournalCommand>(journal, name, CommandContext{}, scene));
  }
  Pump(50);
  Type('Z', wxMOD_CONTROL);
  Type('Z', wxMOD_CONTROL);
  Type('Y', wxMOD_CONTROL);
  EXPECT_EQ(journal, (std::vector<std::string>{"execute first", "execute second", "undo second", "undo first",
                                               "redo first"}));

  Type(WXK_F11);
  ASSERT_TRUE(PumpUntil([&] { return frame->full_screen_mode == 1; }));
  EXPECT_FALSE(frame->header->IsShown());
  Type(WXK_F11, wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return frame->full_screen_mode == 2; }));
  EXPECT_TRUE(frame->header->IsShown());
  Type(WXK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return frame->full_screen_mode == 0; }));
  Type(WXK_F11);
  ASSERT_TRUE(PumpUntil([&] { return frame->full_screen_mode == 1; }));
  Type(WXK_F11);
  ASSERT_TRUE(PumpUntil([&] { return frame->full_screen_mode == 0; }));
  EXPECT_EQ(Shown(frame->header->scene_button), kChosen) << "the windowed layout is back";

  // A modified song: Alt+F4 asks, and Cancel keeps the window and the song.
  core::Model::add_new_scene(Song()->model, nullptr, L"two");
  const auto song = Song();
  answers = {wxID_CANCEL};
  boxes.clear();
  Type(WXK_F4, wxMOD_ALT);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes.front().message, "Save changes to \"Untitled\"?");
  Pump(50);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->project, song);
}

TEST_F(MainWindowInput, TheFileKeysOpenSaveAndSaveAsSongsBehindTheProgressDialog) {
  const auto title = [&](const wxString& expected) {
    return PumpUntil([&] { return frame->GetTitle() == expected; }) ? expected : frame->GetTitle();
  };
  const std::wstring good = engine.song_file("good.yss", {L"a", L"b"});
  paths = {good};
  Type('O', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return frame->project && frame->project->GetName() == L"good"; }));
  EXPECT_EQ(dialogs, std::vector<std::string>{"Open YOREVA Song file"});
  EXPECT_EQ(title("good - YOREVA"), "good - YOREVA");
  EXPECT_EQ(wxTopLevelWindows.size(), 1u) << "the progress dialog is gone";
  EXPECT_TRUE(frame->IsEnabled());

  // Ctrl+S writes over the file it came from without asking.
  core::Model::add_new_scene(Song()->model, nullptr, L"c");
  EXPECT_EQ(title("good* - YOREVA"), "good* - YOREVA");
  Type('S', wxMOD_CONTROL);
  EXPECT_EQ(title("good - YOREVA"), "good - YOREVA");
  EXPECT_EQ(dialogs.size(), 1u);
  auto reread = core::Model::create(engine.core);
  ASSERT_TRUE(reread->load(core::load_resource(good), nullptr));
  EXPECT_EQ(reread->scenes.size(), 3u);

  // Ctrl+Shift+S asks for the path and names the song after it.
  const std::wstring copy = testing::wide(engine.dir / "copy.yss");
  paths = {copy};
  Type('S', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(title("copy - YOREVA"), "copy - YOREVA");
  EXPECT_EQ(dialogs.back(), "Save YOREVA Song file");
  EXPECT_TRUE(boost::filesystem::exists(to_utf8(copy)));

  // Ctrl+N on a saved song asks nothing and starts an untitled one.
  boxes.clear();
  Type('N', wxMOD_CONTROL);
  EXPECT_EQ(title("Untitled - YOREVA"), "Untitled - YOREVA");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowInput, TheFileMenuOpenedWithTheKeyboardMakesANewSetlistAndThenNamesSongs) {
  // Alt+F opens the menu on its first item; four steps down, past the separator, is New Setlist.
  Type('F', wxMOD_ALT);
  for (int step = 0; step < 4; ++step) Type(WXK_DOWN);
  Type(WXK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return frame->view_mode == 2; }));
  EXPECT_EQ(frame->current_handler, frame->player_ui);
  // Opened again, the menu names the other kind of file.
  Type('F', wxMOD_ALT);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetMenuBar()->FindItem(kIdNewOther)->GetItemLabel() == "New Song"; }));
  EXPECT_EQ(frame->GetMenuBar()->FindItem(kIdOpenOther)->GetItemLabel(), "Open Song");
  for (int step = 0; step < 4; ++step) Type(WXK_DOWN);
  Type(WXK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return frame->view_mode == 0; }));
  EXPECT_EQ(frame->current_handler, frame->creator_ui);
}

TEST_F(MainWindowInput, ArrowKeysTheModeLeavesStepTheStagesTempo) {
  const auto session = Song()->session;
  const auto tempo = [&] {
    core::Session::Lock lock(*session);
    return session->tempo();
  };
  const float before = tempo();
  Type(WXK_UP);
  EXPECT_TRUE(PumpUntil([&] { return tempo() == before + 1; })) << tempo();
  Type(WXK_DOWN);
  Type(WXK_DOWN);
  EXPECT_TRUE(PumpUntil([&] { return tempo() == before - 1; })) << tempo();
}

// Playing in the timeline view with a cue selected in the strip and an icon on the stage, Delete
// removes the selection of the view the user clicked last, and the other selection stays.
TEST_F(MainWindowInput, DeleteWhilePlayingInTheTimelineViewRemovesOnlyTheSelectionOfTheViewInUse) {
  answers.assign(16, wxID_OK);
  frame->SetUIMode(1);
  Pump(50);
  for (const bool on_stage : {true, false}) {
    SCOPED_TRACE(on_stage ? "the stage clicked" : "the strip clicked");
    const auto song = Song();
    const auto timeline = song->model->timeline;
    const auto first = core::Timeline::Q::create(timeline, song->scene);
    const auto second = core::Timeline::Q::create(timeline, song->scene);
    {
      core::ItemLock lock(*timeline);
      timeline->set_cues(lock, {first, second});
    }
    Pump(50);
    Type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return Playing() == Status::Play; }));
    // An icon of the scene the stage plays, away from the stage's middle.
    const auto scene = song->session->GetScene();
    ASSERT_TRUE(scene);
    const auto icon = core::Icon::create(song->model);
    {
      core::ItemLock lock(*icon);
      icon->set_position(lock, core::Rect2f{100, 100, 200, 200});
    }
    scene->add_icon(icon);
    TimelineView* strip = frame->creator_ui->timeline_editor->timeline_view;
    Click(on_stage ? static_cast<wxWindow*>(frame->holder->GetPlayer()) : strip);
    // What the user picked before: the second cue in the strip, the icon on the stage.
    frame->creator_ui->timeline_editor->SetSelection(TimelineSelection::FromQ(second));
    song->session->ui_layer()->set_selection(core::ItemSelection(icon));
    Pump(50);
    Type(WXK_DELETE);
    Pump(200);
    const bool icon_stays = !scene->icons().empty();
    std::size_t cues = 0;
    {
      core::ItemLock lock(*timeline);
      cues = timeline->cues.size();
    }
    EXPECT_EQ(icon_stays, !on_stage);
    EXPECT_EQ(cues, on_stage ? 2u : 1u);
    Type(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return Playing() == Status::Stop; }));
    scene->set_icons({});
  }
}

}  // namespace
}  // namespace yoreva::app
