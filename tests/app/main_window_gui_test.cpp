// The platform layer first: its names must come before the toolkit's macros.
#include "platform/wasapi/Testing.h"

#include "app/YorevaFrame.h"

#include "app/CreatorUI.h"
#include "app/DeviceManager.h"
#include "app/DeviceSettingDialog.h"
#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/PlayerUI.h"
#include "app/YorevaFrameHeaderPanel.h"
#include "app/component/SecondaryFrame.h"
#include "app/creator/ItemAddCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/ShaderSettingDialog.h"
#include "app/creator/VisualEffectDialog.h"
#include "common/ui/ywButton.h"
#include "app/webview/HomeDialog.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"
#include "device/camera/CameraModel.h"
#include "support/AtScopeEnd.h"
#include "support/DiskFaults.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/ScriptedAnswers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <deque>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using core::Status;
using testing::JournalCommand;
using testing::LoudWav;
using testing::RunningEngine;
using testing::wide;
using yoreva::testing::DisplayLock;
using yoreva::testing::PressButton;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;

// A MIDI stream whose input follows received clock: a session on it runs in the sync statuses.
class ClockInput : public device::midi::MidiStream {
 public:
  bool HasClockInput() const override { return true; }
};

// A command that marks the song modified, as every real edit does.
class TouchCommand : public JournalCommand {
 public:
  // The journal is shared by reference with the test, which reads it back; the model is held by
  // shared_ptr, so the command can still touch it after its song is closed.
  TouchCommand(std::vector<std::string>& journal, std::shared_ptr<core::Model> model)
      : JournalCommand(journal, "touch"), model_(std::move(model)) {}
  // Marks the model first, then lets the base class write its journal entry and decide the result
  // that is passed back to the caller.
  bool Execute() override {
    model_->mark_modified();
    return JournalCommand::Execute();
  }

 private:
  std::shared_ptr<core::Model> model_;
};

// The main window over a running engine, its message boxes and file dialogs answered by the test.
class MainWindow : public ::testing::Test, protected testing::ScriptedAnswers {
 protected:
  // Runs before any test builds a window: the expected titles, such as "Untitled - YOREVA", end in
  // the display name set here.
  MainWindow() {
    wxTheApp->SetAppDisplayName("YOREVA");
    testing::SetupProgramResources();
  }
  // Closes whatever window the test left open. Confirmation is switched off first, so a modified
  // song raises no question here, and Pump gives the toolkit its chance to delete the frame, which
  // it does only later from the event loop. The body runs before the members are destroyed, so
  // engine and settings still exist while the window shuts down. A test that closes the window
  // itself must set frame to nullptr, or this would use a dead pointer.
  ~MainWindow() override {
    if (frame) {
      settings.disable_exit_confirmation = true;
      frame->Close(true);
      Pump(20);
    }
  }

  // Kept apart from the constructor so that a test can change settings or build its devices before
  // the window exists. The default leaves every device empty. The frame is made with a plain new
  // because the toolkit deletes top-level windows itself.
  void Open(FrameDevices devices = {}) {
    frame = new YorevaFrame(engine.core, settings, std::move(devices));
    frame->SetSize(wxSize(1100, 700));
    frame->Show();
    // Showing a window completes through the event loop, so focus and visibility checks would be
    // unreliable before this wait ends.
    PumpUntil([this] { return frame->IsShownOnScreen(); });
    Pump();
  }

  // The idle pass that keeps the title and the update-UI states current.
  void Idle() {
    // Both passes are sent by hand, so a test can check titles and enabled states on the very next
    // line instead of waiting for the loop to become idle. A check of IsEnabled or GetTitle after
    // a change needs this call first.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxIdleEvent idle;
    frame->ProcessWindowEvent(idle);
  }

  // The handler has run by the time this returns. An edit reaches the undo list through a posted
  // event, however, so a test that looks there after a new edit must also call Pump.
  void Command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  // A key as the window's character hook sees it; answers whether it went on to the focus.
  bool Key(int code, bool ctrl = false) {
    // A new event starts out unskipped, and GetSkipped turns true when a handler calls Skip().
    // True therefore means the window passed the key on, false that the key stops here.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetControlDown(ctrl);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
    return event.GetSkipped();
  }

  // Null when a setlist is open or no project is, since the cast fails in the first case and has
  // nothing to cast in the second.
  std::shared_ptr<CreatorProject> Song() const { return std::dynamic_pointer_cast<CreatorProject>(frame->project); }

  // Members are destroyed in reverse order, so the settings go first, then the engine, and the
  // display lock last, after everything that might still draw.
  DisplayLock display;
  RunningEngine engine;
  Config settings;
  // Not owned: null until Open, and null again once a test has closed the window itself.
  YorevaFrame* frame = nullptr;
};

// "label\taccelerator" of every item in menu order, "-" for a separator.
std::vector<std::string> Items(wxMenu* menu) {
  std::vector<std::string> items;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    // GetItemLabel keeps the & mnemonic and the tab with the shortcut, which GetItemLabelText
    // would strip, so a changed shortcut fails the comparison as well as a changed word.
    items.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
  }
  return items;
}

TEST_F(MainWindow, TheMenusReadAsTheyShouldAndThePlayerNamesTheOtherKindOfFile) {
  Open();
  wxMenuBar* bar = frame->GetMenuBar();
  // An ASSERT, because the lines below index the menus up to 4 and would go out of range on a
  // shorter bar.
  ASSERT_EQ(bar->GetMenuCount(), 5u);
  const std::vector<std::string> titles = {"&File", "&Edit", "&Control", "&Settings", "&Help"};
  for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(bar->GetMenuLabel(i).utf8_string(), titles[i]);
  EXPECT_EQ(Items(bar->GetMenu(0)),
            (std::vector<std::string>{"&New\tCtrl+N", "&Open\tCtrl+O", "Overwrite &Save\tCtrl+S",
                                      "Save &As\tCtrl+Shift+S", "-", "New Setlist", "Open Setlist", "-",
                                      "E&xit\tAlt+F4"}));
  EXPECT_EQ(Items(bar->GetMenu(1)),
            (std::vector<std::string>{"U&ndo\tCtrl+Z", "R&edo\tCtrl+Y", "C&opy\tCtrl+C", "&Paste\tCtrl+V",
                                      "-", "Shader Settings", "Visual Effects"}));
  EXPECT_EQ(Items(bar->GetMenu(2)), (std::vector<std::string>{"&Start", "&Pause", "S&top", "&FullScreen\tF11",
                                                                "F&ullScreen Edit\tCtrl+F11"}));
  EXPECT_EQ(Items(bar->GetMenu(3)), (std::vector<std::string>{"&Device Settings"}));
  EXPECT_EQ(Items(bar->GetMenu(4)),
            (std::vector<std::string>{"&Help\tF1", "&Check for Updates", "-", "&About YOREVA"}));
  // Ids are compared in menu order without the separators: the nine entries listed above for the
  // File menu include two separators, which leaves these seven.
  const std::vector<int> file_ids = {5002, 5000, 5003, 5004, 6079, 6080, 5006};
  std::vector<int> ids;
  for (wxMenuItem* item : bar->GetMenu(0)->GetMenuItems()) {
    if (!item->IsSeparator()) ids.push_back(item->GetId());
  }
  EXPECT_EQ(ids, file_ids);

  // From the creator, "New Setlist" opens the player with a new setlist; the item then names songs.
  EXPECT_EQ(frame->view_mode, 0);
  Command(kIdNewOther);
  Idle();
  EXPECT_EQ(frame->view_mode, 2);
  EXPECT_EQ(frame->current_handler, frame->player_ui);
  EXPECT_TRUE(std::dynamic_pointer_cast<PlayerProject>(frame->project));
  EXPECT_EQ(bar->FindItem(kIdNewOther)->GetItemLabel(), "New Song");
  EXPECT_EQ(bar->FindItem(kIdOpenOther)->GetItemLabel(), "Open Song");
  EXPECT_FALSE(frame->header->scene_button->IsShown());
  EXPECT_TRUE(frame->header->home_button->IsShown());
  // The same id now acts from the player, so view_mode goes from 2 back to 0; the command depends
  // on the view, not on a fixed kind of project.
  Command(kIdNewOther);
  Idle();
  EXPECT_EQ(frame->view_mode, 0);
  EXPECT_EQ(bar->FindItem(kIdNewOther)->GetItemLabel(), "New Setlist");
}

TEST_F(MainWindow, TheTitleNamesTheSongAndMarksItModifiedOnceACommandWasExecuted) {
  Open();
  Idle();
  EXPECT_EQ(frame->GetTitle(), "Untitled - YOREVA");
  std::vector<std::string> journal;
  // A plain JournalCommand would reach the undo list but leave the model unmarked, and the
  // asterisk in the title could not be tested.
  auto command = std::make_shared<TouchCommand>(journal, Song()->model);
  ExecuteCommand(frame->holder, command);
  EXPECT_TRUE(frame->project->undo_list.empty()) << "recorded before the event loop ran";
  Pump();
  Idle();
  EXPECT_EQ(frame->project->undo_list, Project::CommandList{command});
  EXPECT_EQ(frame->GetTitle(), "Untitled* - YOREVA");
}

TEST_F(MainWindow, UndoAndRedoFollowTheEditTargetAndANewCommandEmptiesTheRedoList) {
  Open();
  auto song = Song();
  const auto a = song->model->scenes.front();
  std::vector<std::string> journal;
  // Only this command carries the timeline context; the two below belong to scene a. That
  // difference is what later decides whether Undo is offered in the scene view.
  auto timeline = std::make_shared<JournalCommand>(journal, "timeline", CommandContext{CommandContext::kTimeline, nullptr});
  auto first = std::make_shared<JournalCommand>(journal, "first", CommandContext{}, a);
  auto second = std::make_shared<JournalCommand>(journal, "second", CommandContext{}, a);
  for (const auto& c : {first, second}) ExecuteCommand(frame->holder, c);
  Pump();
  wxMenuItem* undo = frame->GetMenuBar()->FindItem(wxID_UNDO);
  wxMenuItem* redo = frame->GetMenuBar()->FindItem(wxID_REDO);
  Idle();
  EXPECT_TRUE(undo->IsEnabled());
  EXPECT_FALSE(redo->IsEnabled());
  // Undo takes the newest command first and Redo the oldest undone one first, so two of each give
  // second, first, then first, second, as the journal check spells out.
  Command(wxID_UNDO);
  Command(wxID_UNDO);
  Idle();
  EXPECT_FALSE(undo->IsEnabled());
  EXPECT_TRUE(redo->IsEnabled());
  Command(wxID_REDO);
  Command(wxID_REDO);
  EXPECT_EQ(journal, (std::vector<std::string>{"execute first", "execute second", "undo second", "undo first",
                                               "redo first", "redo second"}));
  // Puts "second" back on the redo list so that the timeline command has something to empty.
  // Afterwards the undo list holds first and timeline; the newest entry belongs to the timeline,
  // so Undo stays off until SetUIMode(1) makes the timeline the edit target.
  Command(wxID_UNDO);
  ExecuteCommand(frame->holder, timeline);
  Pump();
  Idle();
  EXPECT_TRUE(song->redo_list.empty());
  EXPECT_FALSE(redo->IsEnabled());
  EXPECT_FALSE(undo->IsEnabled()) << "a timeline command cannot be undone in the scene view";
  frame->SetUIMode(1);
  Idle();
  EXPECT_TRUE(undo->IsEnabled());
}

TEST_F(MainWindow, AnItemEditIsRecordedFromTheEventLoopInItsSceneAndDroppedWithItsClosedSong) {
  Open();
  auto song = Song();
  const auto a = song->model->scenes.front();
  // A second scene is needed later, to show that Undo depends on which scene is being edited.
  const auto b = core::Model::add_new_scene(song->model, nullptr, L"B");
  song->SetEditTarget(CreatorProject::kScene);
  song->SetScene(a);
  auto icon = core::Icon::create(song->model);
  {
    // set_position takes the lock as an argument, so an item's data can be changed only by a
    // caller that holds its lock. The block ends the lock before the icon is added to the scene.
    core::ItemLock lock(*icon);
    icon->set_position(lock, {10, 10, 50, 50});
  }
  a->add_icon(icon);
  // Reads the model itself under the item's lock, so the last check of the test does not depend on
  // any undo list.
  const auto mode = [&] {
    core::ItemLock lock(*icon);
    return icon->phonic_mode(lock);
  };
  const core::ItemSelection::ItemList items{icon};

  // An edit that changes nothing posts nothing.
  EXPECT_FALSE(ExecuteCommand(frame->holder, MakePositionItemsCommand(a, core::ItemSelection(icon))));
  Pump();
  EXPECT_TRUE(song->undo_list.empty());

  // This edit exists to be undone: it leaves one entry on the redo list, and the size check after
  // Undo makes sure that the next command really has something to clear.
  auto first = std::make_shared<ItemPhonicModeCommand>(a, items, core::Mono);
  ASSERT_TRUE(ExecuteCommand(frame->holder, first));
  Pump();
  Command(wxID_UNDO);
  ASSERT_EQ(song->redo_list.size(), 1u);
  auto second = std::make_shared<ItemAddCommand>(a, core::Icon::create(song->model));
  ASSERT_TRUE(ExecuteCommand(frame->holder, second));
  EXPECT_TRUE(song->undo_list.empty()) << "recorded before the event loop ran";
  Pump();
  EXPECT_EQ(song->undo_list, Project::CommandList{second});
  EXPECT_TRUE(song->redo_list.empty());

  // An edit of scene A waits while B is edited.
  wxMenuItem* undo = frame->GetMenuBar()->FindItem(wxID_UNDO);
  song->SetScene(b);
  Idle();
  EXPECT_FALSE(undo->IsEnabled());
  song->SetScene(a);
  Idle();
  EXPECT_TRUE(undo->IsEnabled());

  // The edit names no item to select after Undo: the stage's selection is cleared.
  ASSERT_TRUE(song->session && song->session->ui_layer());
  // Selects the icon on purpose, because a selection that was empty all along would pass the check
  // after Undo without proving anything.
  song->session->ui_layer()->set_selection(core::ItemSelection(icon));
  Command(wxID_UNDO);
  EXPECT_EQ(song->redo_list, Project::CommandList{second});
  EXPECT_FALSE(song->session->ui_layer()->selection().HasItems());

  // A song closed before the event arrives: the edit stays, the next song records nothing.
  ASSERT_TRUE(ExecuteCommand(frame->holder, std::make_shared<ItemPhonicModeCommand>(a, items, core::OneShot)));
  // The song has unsaved edits, so replacing it asks first; No discards them and lets the new song
  // in.
  answers = {wxID_NO};
  frame->SetProject(CreatorProject::New(engine.core));
  ASSERT_NE(Song(), song);
  Pump();
  EXPECT_TRUE(Song()->undo_list.empty());
  // The mode is OneShot although nothing was recorded: ExecuteCommand applies the edit during the
  // call and leaves just the recording to the event loop.
  EXPECT_EQ(mode(), core::OneShot);
}

TEST_F(MainWindow, CopiedCuesArePastedAsOneEditOfTheTimeline) {
  Open();
  auto song = Song();
  const auto timeline = song->model->timeline;
  auto cue = core::Timeline::Q::create(timeline, song->model->scenes.front());
  {
    core::ItemLock lock(*timeline);
    timeline->set_cues(lock, {cue});
  }
  // Copy and Paste are tried in the timeline view. One selected cue is enough for Copy, while
  // Paste stays off until something has been copied.
  frame->SetUIMode(1);
  song->selected_cues = {cue};
  Idle();
  EXPECT_TRUE(frame->GetMenuBar()->FindItem(wxID_COPY)->IsEnabled());
  EXPECT_FALSE(frame->GetMenuBar()->FindItem(wxID_PASTE)->IsEnabled());
  Command(wxID_COPY);
  Idle();
  ASSERT_TRUE(frame->GetMenuBar()->FindItem(wxID_PASTE)->IsEnabled());
  Command(wxID_PASTE);
  Pump();
  const auto cues = [&] {
    core::ItemLock lock(*timeline);
    return timeline->cues.size();
  };
  // One cue plus one pasted copy makes two, with a single undo entry, so one Undo returns to one
  // cue and one Redo to two.
  EXPECT_EQ(cues(), 2u);
  ASSERT_EQ(song->undo_list.size(), 1u);
  Command(wxID_UNDO);
  EXPECT_EQ(cues(), 1u);
  Command(wxID_REDO);
  EXPECT_EQ(cues(), 2u);
}

TEST_F(MainWindow, ClosingAModifiedSongAsksAndCancelKeepsEverything) {
  Open();
  auto song = Song();
  // The added scene makes the song differ from its saved state; an unchanged song would close
  // without asking.
  core::Model::add_new_scene(song->model, nullptr, L"two");
  frame->StartPerformance();
  // A shared_ptr of its own keeps the session readable after the engine has let go of it, which
  // the last status check relies on.
  const auto session = song->session;
  ASSERT_EQ(session->GetStatus(), Status::Play);
  answers = {wxID_CANCEL};
  boxes.clear();
  EXPECT_FALSE(frame->Close(false));
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, "Save changes to \"Untitled\"?");
  EXPECT_EQ(boxes[0].style, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT);
  EXPECT_EQ(frame->project, song);
  EXPECT_EQ(session->GetStatus(), Status::Play);
  EXPECT_EQ(engine.core->GetSession(), session);
  EXPECT_NE(engine.core->engine_thread_id(), 0u);

  // Yes, then a cancelled save dialog: the window stays too.
  answers = {wxID_YES};
  boxes.clear();
  EXPECT_FALSE(frame->Close(false));
  EXPECT_EQ(dialogs.back(), "Save YOREVA Song file");
  EXPECT_EQ(frame->project, song);

  // Without confirmation the window goes at once and the engine thread is joined.
  settings.disable_exit_confirmation = true;
  boxes.clear();
  // Turns null when the frame is really deleted. Close returns before that happens, so the test
  // waits on this reference and drops the plain pointer, which the fixture would otherwise close a
  // second time.
  wxWeakRef<YorevaFrame> watched(frame);
  EXPECT_TRUE(frame->Close(false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(engine.core->engine_thread_id(), 0u);
  EXPECT_FALSE(engine.core->GetSession());
  EXPECT_EQ(session->GetStatus(), Status::Stop);
  frame = nullptr;
  PumpUntil([&] { return !watched; });
  EXPECT_FALSE(watched);
}

// The song closed from the File menu (a new setlist takes its place): the open Shader Settings and
// Visual Effects windows show no scene, their sliders and boxes are off and nothing in them
// changes the closed song; the next song's current scene shows in both.
TEST_F(MainWindow, TheEffectWindowsOfASongClosedFromTheFileMenuShowNothingOfIt) {
  Open();
  const std::shared_ptr<CreatorProject> song = Song();
  // Both pointers are held by the test so that the closed song's data can still be inspected once
  // the window has moved on to the setlist.
  const std::shared_ptr<core::Scene> scene = song->scene;
  {
    auto shader = core::Shader::make(song->model);
    shader->name = L"Glow";
    // One parameter gives slot 0 one working slider. Without it the slider would be disabled from
    // the start, and the later check that it is off would mean nothing.
    shader->params = {{L"amount", 1}};
    std::lock_guard<std::recursive_mutex> lock(song->model->shader_mutex);
    song->model->shaders[0] = shader;
  }
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->visual_effects = {core::VisualEffect::make(song->model)};
    // Announces the new effect list while the scene's mutex is still held; the effect window is
    // then expected to show one panel for the one effect.
    scene->effects_changed(scene->visual_effects);
  }
  Command(kIdShaderSettings);
  Command(kIdVisualEffectDialog);
  // Weak references, because the dialogs belong to the toolkit: if switching projects destroyed
  // one, it would read as null and fail the ASSERT instead of crashing the test.
  const wxWeakRef<ShaderSettingDialog> shader = frame->creator_ui->shader_settings_dialog;
  const wxWeakRef<VisualEffectDialog> effect = frame->creator_ui->effect_dialog;
  ASSERT_TRUE(shader && effect);
  Pump();
  ASSERT_EQ(shader->scene, scene);
  ASSERT_EQ(effect->panels.size(), 1u);
  ASSERT_TRUE(shader->slots[0].sliders[0]->IsEnabled());
  ASSERT_TRUE(shader->slots[0].on->IsEnabled());

  boxes.clear();
  Command(kIdNewOther);  // File > New Setlist
  ASSERT_TRUE(std::dynamic_pointer_cast<PlayerProject>(frame->project));
  EXPECT_TRUE(boxes.empty()) << "an unchanged song closes without a question";
  ASSERT_TRUE(shader && effect) << "the windows stay open";
  EXPECT_EQ(shader->project_title, L"");
  EXPECT_EQ(shader->model, nullptr);
  EXPECT_EQ(shader->scene, nullptr);
  EXPECT_EQ(effect->model, nullptr);
  EXPECT_EQ(effect->scene, nullptr);
  EXPECT_EQ(shader->GetTitle(), "Visual Effect");
  EXPECT_TRUE(effect->panels.empty()) << "no X, box or slider of the closed song's effects";
  for (const auto& slot : shader->slots) {
    for (wxSlider* slider : slot.sliders) EXPECT_FALSE(slider->IsEnabled());
    for (wxTextCtrl* number : slot.numbers) EXPECT_FALSE(number->IsEnabled());
    EXPECT_FALSE(slot.on->IsEnabled());
    EXPECT_FALSE(slot.on->GetValue());
    EXPECT_FALSE(slot.edit->IsEnabled());
    EXPECT_FALSE(slot.import->IsEnabled());
  }
  // Captures the closed scene's configuration for slot 0 itself, so it can be read after the
  // dialog has forgotten the scene; the flag is read under the configuration's own mutex.
  const auto config_on = [config = scene->shader_configs.at(0)] {
    std::lock_guard<std::mutex> lock(config->mutex);
    return config->on;
  };
  const bool was_on = config_on();
  // SetValue sends no event, so the click is built by hand and given straight to the box. This
  // gets past its disabled state and shows that the handler itself ignores a click when there is
  // no scene.
  shader->slots[0].on->SetValue(!was_on);
  wxCommandEvent check(wxEVT_CHECKBOX, ShaderSettingDialog::kIdOn);
  check.SetEventObject(shader->slots[0].on);
  shader->slots[0].on->ProcessWindowEvent(check);
  EXPECT_EQ(config_on(), was_on);

  Command(kIdNewOther);  // File > New Song
  const std::shared_ptr<CreatorProject> next = Song();
  ASSERT_TRUE(next);
  EXPECT_EQ(shader->model, next->model);
  EXPECT_EQ(shader->scene, next->scene);
  EXPECT_EQ(effect->scene, next->scene);
  EXPECT_TRUE(shader->slots[0].on->IsEnabled());
  EXPECT_TRUE(shader->slots[0].import->IsEnabled());
}

TEST_F(MainWindow, SpaceStartsPausesAndStopsByTheSessionStatusAndTypesInATextField) {
  Open();
  // More OK answers than the cases are expected to need, so that a device warning raised by a
  // start does not hold up the loop.
  answers.assign(64, wxID_OK);
  auto song = Song();
  // Declared outside the loop and lent to each session by address; a session must therefore be
  // unplugged from it before the test returns.
  ClockInput clock;
  struct Case {
    bool sync;
    int status;  // to start from
    bool ctrl;
    Status after;
  };
  // For example, from status 3 Space alone stops the session and Ctrl+Space takes it to Ready;
  // from status 0 Space plays and Ctrl+Space goes to Ready. In the sync rows both keys give the
  // same result: 4 goes to SyncReady, 5 and 7 to SyncStop.
  const Case cases[] = {
      {false, 0, false, Status::Play},      {false, 1, false, Status::Play},  {true, 4, false, Status::SyncReady},
      {false, 3, false, Status::Stop},      {true, 5, false, Status::SyncStop}, {true, 7, false, Status::SyncStop},
      {false, 0, true, Status::Ready},      {false, 3, true, Status::Ready},  {true, 4, true, Status::SyncReady},
      {false, 1, true, Status::Play},       {true, 5, true, Status::SyncStop}, {true, 7, true, Status::SyncStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << c.status << (c.ctrl ? " with Ctrl" : ""));
    frame->SetUIMode(1);
    frame->SetUIMode(0);  // a fresh session
    // Taken after the two mode switches, since an earlier pointer would refer to the session they
    // replaced.
    const auto session = song->session;
    ASSERT_TRUE(session);
    if (c.sync) session->set_midi_output(&clock);
    // The window's session outlives the loop's clock when a case ends early.
    const yoreva::testing::AtScopeEnd unplug([&session] { session->set_midi_output(nullptr); });
    {
      core::Session::Lock lock(*session);
      // Status 7 is entered by way of 5, with both commands given under one lock. The ASSERT below
      // confirms the starting status before the key is pressed.
      if (c.status == 7) session->command(lock, 5);
      session->command(lock, c.status);
    }
    ASSERT_EQ(static_cast<int>(session->GetStatus()), c.status);
    EXPECT_FALSE(Key(WXK_SPACE, c.ctrl)) << "the space bar goes no further";
    EXPECT_EQ(session->GetStatus(), c.after);
    // Brings the session to rest while its clock input is still plugged in; the scope guard
    // unplugs it afterwards.
    frame->StopPerformance();
  }

  // In a text field the space bar types.
  auto* field = new wxTextCtrl(frame, wxID_ANY);
  field->SetFocus();
  Pump();
  // The key event names the frame as its source in both situations, so the focused field is the
  // only thing that makes the difference. If the focus did not arrive, the check would test the
  // wrong case.
  ASSERT_EQ(wxWindow::FindFocus(), field);
  const auto status = song->session->GetStatus();
  EXPECT_TRUE(Key(WXK_SPACE));
  EXPECT_EQ(song->session->GetStatus(), status);
  // The field has to go before the last check: with the focus still in it, Space would be passed
  // on as typing.
  field->Destroy();
  Pump();

  // Without a project nothing happens and the key goes no further.
  frame->CloseProject();
  EXPECT_FALSE(Key(WXK_SPACE));
}

TEST_F(MainWindow, KeysThatTheModeLeavesReachTheStage) {
  Open();
  const auto session = Song()->session;
  ASSERT_TRUE(session);
  const auto tempo = [&] {
    core::Session::Lock lock(*session);
    return session->tempo();
  };
  // Example: from a tempo of 120, Up gives 121, and two Downs give 119, one below the start. The
  // tempo is read under the session's lock.
  const float before = tempo();
  EXPECT_TRUE(Key(WXK_UP)) << "the focused window still sees the key";
  EXPECT_EQ(tempo(), before + 1);
  Key(WXK_DOWN);
  Key(WXK_DOWN);
  EXPECT_EQ(tempo(), before - 1);
}

TEST_F(MainWindow, FullScreenTogglesBackToTheWindowedLayoutAndEscapeLeavesAnyFullScreenMode) {
  Open();
  EXPECT_TRUE(Key(WXK_ESCAPE)) << "outside full screen Escape is passed on";
  EXPECT_EQ(frame->full_screen_mode, 0);
  Command(kIdFullScreen);
  EXPECT_EQ(frame->full_screen_mode, 1);
  EXPECT_TRUE(frame->IsFullScreen());
  EXPECT_FALSE(frame->header->IsShown());
  Command(kIdFullScreen);
  EXPECT_EQ(frame->full_screen_mode, 0);
  EXPECT_FALSE(frame->IsFullScreen());
  EXPECT_TRUE(frame->header->IsShown());
  EXPECT_EQ(frame->view_mode, 0);
  // The header must return to the first place in the sizer, not merely be visible. The cast picks
  // the index overload of GetItem, since a bare 0 could also be a null window or sizer pointer.
  EXPECT_EQ(frame->GetSizer()->GetItem(std::size_t(0))->GetWindow(), frame->header);

  frame->SetUIMode(1);
  Command(kIdFullScreen);
  // Goes from mode 1 straight to mode 2 without passing through the window. Mode 2 differs in
  // keeping the header visible.
  Command(kIdFullScreenEdit);
  EXPECT_EQ(frame->full_screen_mode, 2);
  EXPECT_TRUE(frame->IsFullScreen());
  EXPECT_TRUE(frame->header->IsShown());
  EXPECT_EQ(frame->view_mode, 1) << "full screen never changes the view";
  EXPECT_TRUE(Key(WXK_ESCAPE));
  EXPECT_EQ(frame->full_screen_mode, 0);
  EXPECT_FALSE(frame->IsFullScreen());
}

TEST_F(MainWindow, InExhibitionModeTheHeaderButtonsHideInBothFullScreenModes) {
  settings.exhibition_mode = true;
  Open();
  YorevaFrameHeaderPanel* h = frame->header;
  // The windowed mode comes last, so the loop also proves that the buttons return after being
  // hidden.
  for (int mode : {2, 1, 0}) {
    SCOPED_TRACE(mode);
    frame->SetFullScreenMode(mode);
    for (wxWindow* button : std::initializer_list<wxWindow*>{h->home_button, h->new_button, h->save_button,
                                                             h->open_button, h->setting_button,
                                                             h->full_screen_edit_button}) {
      EXPECT_EQ(button->IsShown(), mode == 0) << button->GetId();
    }
  }
}

TEST_F(MainWindow, WithoutACameraStartingWarnsAndPlaysOnOkOrCancel) {
  auto camera = std::make_shared<device::camera::CameraModel>();
  // The camera model is present but has no camera selected, and the audio model is missing
  // altogether, so each of the two device checks has something to report.
  Open({camera, nullptr, nullptr});
  for (int answer : {wxID_OK, wxID_CANCEL}) {
    boxes.clear();
    // The second answer is for the audio warning. After Cancel it is left over, and assigning the
    // list anew in each round keeps it from leaking into the next one.
    answers = {answer, wxID_OK};
    frame->StartPerformance();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "No camera is selected.\nConnect the camera and check the setting.");
    EXPECT_EQ(boxes[0].style, wxOK | wxCANCEL | wxICON_ERROR);
    if (answer == wxID_OK) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].message, "No audio output device is selected.\nConnect the audio device and check the setting.");
    } else {
      EXPECT_EQ(boxes.size(), 1u) << "Cancel skips the audio check";
    }
    EXPECT_EQ(Song()->session->GetStatus(), Status::Play);
    frame->StopPerformance();
  }
  // Start while playing does nothing, not even the check.
  frame->StartPerformance();
  // Cleared after the first start, which may have warned, so that the final check counts only what
  // the second start shows.
  boxes.clear();
  frame->StartPerformance();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, AFailedSaveShowsItsErrorKeepsTheSongModifiedAndTheFileAsItWas) {
  Open();
  const std::wstring path = engine.song_file("song.yss", {L"one"});
  const std::string before = yoreva::testing::read_file(to_utf8(path));
  paths = {path};
  core::Model::add_new_scene(Song()->model, nullptr, L"two");
  {
    // The limit is half the size of the existing file, so for a file of 1000 bytes writing would
    // fail at 500. The block lifts it again before the file is read back and before the real save
    // below.
    yoreva::testing::FileSizeLimit full_disk(before.size() / 2);
    EXPECT_FALSE(frame->SaveAs());
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, "Failed to save the file.");
  EXPECT_NE(boxes[0].detail, "");
  EXPECT_EQ(boxes[0].style, kErrorBoxStyle);
  EXPECT_EQ(yoreva::testing::read_file(to_utf8(path)), before);
  Idle();
  EXPECT_EQ(frame->GetTitle(), "Untitled* - YOREVA");

  // Saved for real, the song takes the file's name; the overwriting save then asks nothing.
  paths = {path};
  EXPECT_TRUE(frame->SaveAs());
  Idle();
  EXPECT_EQ(frame->GetTitle(), "song - YOREVA");
  // Counts the file dialogs so far. The song now knows its path, so Save has to write there
  // without adding another.
  const std::size_t asked = dialogs.size();
  core::Model::add_new_scene(Song()->model, nullptr, L"three");
  Command(wxID_SAVE);
  EXPECT_EQ(dialogs.size(), asked);
  EXPECT_FALSE(Song()->IsModified());
}

TEST_F(MainWindow, ASongWithoutAReadableSongSetOpensNothingAndCannotBeSavedOver) {
  Open();
  const auto folder = engine.dir / "broken.yss";
  boost::filesystem::create_directories(folder);
  yoreva::testing::write_file(folder / "contents.json", "{ this is not JSON");
  // The song that was open is already closed when loading fails, so the window is left with no
  // project, though the creator remains the current handler. Every command that needs a project
  // has to cope with that null.
  EXPECT_FALSE(frame->OpenFile(L"broken", wide(engine.dir.path()), wide(folder), 0, false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, "Failed to open the file.");
  EXPECT_EQ(boxes[0].detail, "failed to load file");
  EXPECT_TRUE(creator_recent_files.files_copy().empty());
  EXPECT_FALSE(frame->project);
  EXPECT_EQ(frame->current_handler, frame->creator_ui);
  EXPECT_FALSE(frame->Save());
  Idle();
  for (int id : {wxID_UNDO, wxID_COPY, wxID_PASTE, wxID_SAVE, wxID_SAVEAS}) {
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(id)->IsEnabled()) << id;
  }
  EXPECT_EQ(yoreva::testing::read_file(folder / "contents.json"), "{ this is not JSON");

  // A good song opens in the view asked for.
  const std::wstring good = engine.song_file("good.yss", {L"a", L"b"});
  paths = {good};
  // The path comes from the scripted file dialog, and view 1 makes the engine run a timeline
  // session, as the last check confirms.
  EXPECT_TRUE(frame->OpenProject(frame->creator_ui, 1));
  EXPECT_EQ(frame->view_mode, 1);
  EXPECT_EQ(frame->project->GetName(), L"good");
  EXPECT_TRUE(std::dynamic_pointer_cast<core::TimelineSession>(engine.core->GetSession()));
}

TEST_F(MainWindow, SetProjectAfterCancelKeepsTheOpenSongAndDropsTheGivenOne) {
  Open();
  auto song = Song();
  core::Model::add_new_scene(song->model, nullptr, L"two");
  auto given = CreatorProject::New(engine.core);
  answers = {wxID_CANCEL};
  frame->SetProject(given);
  EXPECT_EQ(frame->project, song);
  // The handler keeps its own pointer to the project, which has to stay in step with the window's
  // when the change is refused.
  EXPECT_EQ(frame->creator_ui->project, song);
  answers = {wxID_NO};
  auto setlist = PlayerProject::New(engine.core);
  frame->SetProject(setlist);
  EXPECT_EQ(frame->project, setlist);
  EXPECT_EQ(frame->view_mode, 2);
  EXPECT_EQ(frame->current_handler, frame->player_ui);
  // The engine must have switched to the new setlist's session; replacing only the window's
  // project would leave the old song running.
  EXPECT_EQ(engine.core->GetSession(), setlist->session);
}

TEST_F(MainWindow, PagesAreMadeOnFirstUseAndAgainOnceClosed) {
  Open();
  frame->ShowHomeDialog();
  wxWeakRef<HomeDialog> first = frame->home_dialog;
  ASSERT_TRUE(first);
  frame->ShowHomeDialog();
  EXPECT_EQ(frame->home_dialog.get(), first.get());
  // Destroying the dialog clears the window's reference to it, so the next call has to build a new
  // one instead of showing a dead window.
  first->Destroy();
  PumpUntil([&] { return !first; });
  frame->ShowHomeDialog();
  EXPECT_TRUE(frame->home_dialog);

  frame->CloseProject();
  // Installs no project and no handler. The header has to update its buttons without either: New
  // goes off while Home stays on.
  frame->InstallProject(nullptr, nullptr);
  Idle();
  EXPECT_TRUE(frame->header->home_button->IsEnabled()) << "the Home button is never disabled";
  EXPECT_FALSE(frame->header->new_button->IsEnabled());
}

TEST_F(MainWindow, StartingASongPlaysItsLoopOnTheVirtualOutput) {
  platform::wasapi::testing::reset();
  testing::ProgramAudioLayers audio_layers;
  // Built before the window, because its camera and audio models are handed to Open. It is a
  // local, which sets the closing order at the end of the test.
  DeviceManager manager(settings);
  manager.Open(engine.core);
  manager.Initialize();
  Open({manager.camera_model, manager.audio_model, nullptr});

  core::fixtures::SongFolder song;
  song.put("files/loop.wav", LoudWav(2.0));
  auto scene = core::fixtures::scene_record("s");
  scene.loop.audio = L"files/loop.wav";
  scene.loop.bars = 1;
  core::fixtures::SongRecord record;
  record.scenes.push_back(scene);
  song.write(record);
  ASSERT_TRUE(frame->OpenFile(L"loop", L"", wide(song.dir.path()), 0, false));
  boxes.clear();
  // Throws away what the output received before the start, so the peak measured below comes from
  // the performance alone.
  platform::wasapi::testing::take_output(platform::wasapi::kVirtualOutputId);
  frame->StartPerformance();
  // The message is evaluated only when the check fails, that is, when there is at least one box;
  // front() on an empty list would be undefined.
  EXPECT_TRUE(boxes.empty()) << boxes.front().message;
  ASSERT_EQ(Song()->session->GetStatus(), Status::Play);
  float peak = 0;
  PumpUntil(
      [&] {
        const auto received = platform::wasapi::testing::take_output(platform::wasapi::kVirtualOutputId);
        // Each take returns only newly received frames, so the peak is kept across polls. With
        // half scale times 0.7 the loop should reach about 0.35, well above the 0.2 limit, and the
        // absolute value counts negative swings too.
        for (std::uint64_t f = 0; f < received.frames(); ++f) peak = std::max(peak, std::abs(received.sample(f, 0)));
        return peak > 0.2f;
      },
      5000);
  EXPECT_GT(peak, 0.2f) << "the loop at half scale, times the engine's 0.7";
  frame->StopPerformance();
  // Closed here and not left to the fixture: the manager is destroyed at the end of this test,
  // before the fixture's destructor runs, and the window still uses its models. Detach comes last,
  // once the window has gone.
  frame->Close(true);
  Pump(20);
  frame = nullptr;
  manager.Detach(engine.core);
}

TEST_F(MainWindow, CloneOpensAndClosesTheCloneWindowAndClosingTheMainWindowClosesItToo) {
  Open();
  wxWindow* clone_button = frame->holder->GetButton(kIdClone);
  PressButton(clone_button);
  wxWeakRef<SecondaryFrame> clone = frame->secondary_frame;
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetTitle(), "YOREVA");
  // Without a parent the toolkit does not destroy this window together with the main one, so the
  // main window has to close it itself, as the end of the test checks.
  EXPECT_EQ(clone->GetParent(), nullptr);
  // The size is given in display-independent units; at 200% scaling on Windows, for instance, it
  // is 1280 by 640 pixels.
  EXPECT_EQ(clone->GetClientSize(), clone->FromDIP(wxSize(640, 320)));
  EXPECT_TRUE(clone->IsShown());
  PressButton(clone_button);
  // The window's own reference is empty at once, while the clone itself disappears only after the
  // event loop has run.
  EXPECT_FALSE(frame->secondary_frame);
  EXPECT_TRUE(PumpUntil([&] { return !clone; }));

  // Closed by its own close box, the next press makes a new one.
  PressButton(clone_button);
  clone = frame->secondary_frame;
  ASSERT_TRUE(clone);
  clone->Close();
  EXPECT_TRUE(PumpUntil([&] { return !clone && !frame->secondary_frame; }));
  PressButton(clone_button);
  clone = frame->secondary_frame;
  ASSERT_TRUE(clone);

  settings.disable_exit_confirmation = true;
  frame->Close(true);
  frame = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return !clone; }));
}

TEST_F(MainWindow, TheDeviceSettingsMenuAndTheSettingButtonShowOneDialog) {
  yoreva::testing::TempDir dir;
  // The folder is new, so there is nothing to read; the call ties the settings to this path, where
  // closing the dialog is later expected to write them.
  settings.load(wide(dir.path() / "Setting.json"));
  auto manager = std::make_shared<DeviceManager>(settings);
  Open({manager->camera_model, manager->audio_model, manager});
  Command(wxID_PREFERENCES);
  wxWeakRef<DeviceSettingDialog> dialog = frame->device_setting_dialog;
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->GetTitle(), "Device Settings");
  EXPECT_EQ(dialog->GetParent(), frame);
  EXPECT_TRUE(dialog->IsShown());
  // A modal dialog would keep Command from returning until it was closed, and the test would hang
  // there.
  EXPECT_FALSE(dialog->IsModal());
  Pump();  // mapped, as it is by the time a user can close it
  // Closing hides the dialog and writes the settings but does not destroy it, which is why the
  // header button can bring back the same object.
  dialog->Close();
  Pump();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_NE(yoreva::testing::read_file(dir.path() / "Setting.json").find("\"camera\""), std::string::npos);

  PressButton(frame->header->setting_button);
  EXPECT_EQ(frame->device_setting_dialog.get(), dialog.get());
  EXPECT_TRUE(dialog->IsShown());
}

}  // namespace
}  // namespace yoreva::app
