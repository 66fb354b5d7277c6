#include "app/CreatorUI.h"
#include "app/FileDialogs.h"
#include "app/PlayerUI.h"
#include "app/Resources.h"
#include "app/component/Events.h"
#include "app/component/TimelineView.h"
#include "app/component/WaveView.h"
#include "app/creator/DetailEditPanel.h"
#include "app/creator/ICommand.h"
#include "app/creator/ImageSourcePanel.h"
#include "app/component/KeyEventCtrl.h"
#include "app/creator/LoopEditPanel.h"
#include "app/creator/MidiSourcePanel.h"
#include "app/creator/SceneSelectPanel.h"
#include "app/creator/SceneSourcePanel.h"
#include "app/creator/ShaderSettingDialog.h"
#include "app/creator/SoundSourcePanel.h"
#include "app/creator/TimelineEditPanel.h"
#include "app/creator/VisualEffectDialog.h"
#include "app/creator/VisualEffectEditPanel.h"
#include "app/creator/VisualEffectSourcePanel.h"
#include "common/ui/ywButton.h"

#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"
#include "support/CairoPicture.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/creator/PanelFixtures.h"

#include <gtest/gtest.h>
#include <boost/thread/locks.hpp>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>

#include <algorithm>
#include <mutex>

namespace yoreva::app {
namespace {

using testing::JournalCommand;
using testing::RunningEngine;
using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

TEST(ExecuteCommand, AChangeIsQueuedToTheWindowAndReachesItsParentsOnlyFromTheEventLoop) {
  TestFrame frame;
  auto* panel = new wxPanel(frame.get(), 4711);
  std::vector<std::pair<int, std::shared_ptr<ICommand>>> recorded;
  frame->Bind(EVT_COMMAND_HISTORY, [&](CommandHistoryEvent& e) { recorded.emplace_back(e.GetId(), e.GetCommand()); });

  std::vector<std::string> journal;
  auto nothing = std::make_shared<JournalCommand>(journal, "nothing");
  nothing->changes = false;
  EXPECT_FALSE(ExecuteCommand(panel, nothing));
  std::weak_ptr<ICommand> watched;
  {
    auto change = std::make_shared<JournalCommand>(journal, "change");
    watched = change;
    EXPECT_TRUE(ExecuteCommand(panel, change));
  }
  EXPECT_TRUE(recorded.empty()) << "recorded before the event loop ran";
  EXPECT_FALSE(watched.expired()) << "the queued event keeps the command";
  Pump();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].first, 4711);
  EXPECT_EQ(recorded[0].second, watched.lock());
  EXPECT_EQ(journal, (std::vector<std::string>{"execute nothing", "execute change"}));
  recorded.clear();
  EXPECT_TRUE(watched.expired());
}

class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() {
    testing::SetupProgramResources();
    file_dialog_function = [this](const FileDialogRequest& r) {
      request = r;
      return answer;
    };
  }
  ~HandlerTest() override { file_dialog_function = ShowFileDialog; }

  RunningEngine engine;
  FileDialogRequest request;
  std::wstring answer = L"/chosen";
};

TEST_F(HandlerTest, TheCreatorBindsASongSoThatItsFirstScenePlaysInTheViewsEditTarget) {
  TestFrame frame;
  CreatorUI creator(frame.get(), nullptr, engine.core);
  EXPECT_TRUE(creator.CanNew());
  EXPECT_TRUE(creator.CanOpen());
  EXPECT_FALSE(creator.CanSave());
  EXPECT_EQ(creator.AskSavePath(nullptr), L"") << "no project: nothing to save";

  creator.SetEditTarget(0);
  auto project = std::dynamic_pointer_cast<CreatorProject>(creator.NewProject());
  ASSERT_TRUE(project);
  core::Model::add_new_scene(project->model, nullptr, L"second");
  creator.SetProject(project);
  EXPECT_TRUE(creator.CanSave());
  EXPECT_EQ(project->edit_target, 0);
  EXPECT_EQ(project->scene, project->model->scenes.front());
  auto scene_session = std::dynamic_pointer_cast<core::SceneSession>(engine.core->GetSession());
  ASSERT_TRUE(scene_session);
  EXPECT_EQ(scene_session->GetScene(), project->model->scenes.front());

  creator.SetEditTarget(1);
  EXPECT_TRUE(std::dynamic_pointer_cast<core::TimelineSession>(engine.core->GetSession()));
  creator.SetEditTarget(2);
  EXPECT_FALSE(engine.core->GetSession()) << "the player's view edits nothing";

  creator.SetProject(PlayerProject::New(engine.core));
  EXPECT_FALSE(creator.project) << "a setlist is no song";
  EXPECT_FALSE(creator.CanSave());
}

TEST_F(HandlerTest, TheCreatorShowsSelectionsAndCopiesTheStagesItems) {
  TestFrame frame;
  CreatorUI creator(frame.get(), nullptr, engine.core);
  creator.SetEditTarget(0);
  auto project = CreatorProject::New(engine.core);
  const auto second = core::Model::add_new_scene(project->model, nullptr, L"second");
  creator.SetProject(project);
  auto layer = project->session->ui_layer();
  auto icon = core::Icon::create(project->model);

  SelectionChange items;
  items.mode = SelectionChange::kSet;
  items.value = core::ItemSelection(icon);
  creator.ApplySelection(items);
  EXPECT_EQ(layer->selection(), core::ItemSelection(icon));
  creator.Copy();
  EXPECT_EQ(project->item_clipboard, core::ItemSelection(icon));
  EXPECT_TRUE(project->CanPaste());

  SelectionChange leave;
  leave.value = core::ItemSelection();
  creator.ApplySelection(leave);
  EXPECT_EQ(layer->selection(), core::ItemSelection(icon)) << "mode 0 leaves the selection";
  SelectionChange clear;
  clear.mode = SelectionChange::kClear;
  creator.ApplySelection(clear);
  EXPECT_FALSE(layer->selection().HasItems());

  SelectionChange scene;
  scene.mode = SelectionChange::kSet;
  scene.value = second;
  creator.ApplySelection(scene);
  EXPECT_EQ(project->scene, second);
  EXPECT_EQ(engine.core->GetSession()->GetScene(), second);
}

TEST_F(HandlerTest, SaveAndOpenPathsComeFromTheModesDialogs) {
  TestFrame frame;
  CreatorUI creator(frame.get(), nullptr, engine.core);
  auto song = CreatorProject::New(engine.core);
  song->SetFile(L"My Song", L"/home/me/songs", L"/home/me/songs/My Song.yss", false);
  creator.SetProject(song);
  EXPECT_EQ(creator.AskSavePath(nullptr), L"/chosen");
  EXPECT_EQ(request.title, "Save YOREVA Song file");
  EXPECT_EQ(request.default_dir, "/home/me/songs");
  EXPECT_EQ(request.default_file, "My Song");
  answer.clear();
  EXPECT_EQ(creator.AskOpenPath(nullptr), L"") << "a cancelled dialog gives no path";
  EXPECT_EQ(request.title, "Open YOREVA Song file");

  PlayerUI player(frame.get(), engine.core);
  EXPECT_TRUE(player.CanNew());
  EXPECT_TRUE(player.CanSave());
  EXPECT_TRUE(player.CanOpen());
  EXPECT_EQ(player.AskSavePath(nullptr), L"");
  auto setlist = std::dynamic_pointer_cast<PlayerProject>(player.NewProject());
  ASSERT_TRUE(setlist);
  setlist->SetFile(L"Tour", L"/home/me/sets", L"", false);
  engine.core->setSession(core::ui_thread_tag(), nullptr);
  player.SetProject(setlist);
  EXPECT_EQ(engine.core->GetSession(), setlist->idle_session) << "binding hands the session to the engine";
  answer = L"/chosen.ypl";
  EXPECT_EQ(player.AskSavePath(nullptr), L"/chosen.ypl");
  EXPECT_EQ(request.title, "Save YOREVA Setlist file");
  EXPECT_EQ(request.default_file, "Tour");
  player.AskOpenPath(nullptr);
  EXPECT_EQ(request.title, "Open YOREVA Setlist file");
}


// The creator over a song of scenes "a" to "d", with the panels on a frame of its own and the
// program's layouts loaded (the mixer reads its own).
class CreatorTest : public HandlerTest {
 protected:
  CreatorTest() : frame(wxSize(1200, 800)) {
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { executed.push_back(e.GetCommand()); });
    creator = std::make_unique<CreatorUI>(frame.get(), nullptr, engine.core);
    creator->SetEditTarget(0);
    project = CreatorProject::New(engine.core);
    {
      std::lock_guard<std::recursive_mutex> lock(project->model->mutex);
      scenes = project->model->scenes;
    }
    for (const wchar_t* name : {L"b", L"c", L"d"}) scenes.push_back(core::Model::add_new_scene(project->model, nullptr, name));
    creator->SetProject(project);
    Pump();
  }

  // The model's scene list without the scenes at `indices`, set as an edit would set it.
  void Remove(std::initializer_list<int> indices) {
    std::vector<std::shared_ptr<core::Scene>> kept;
    for (int i = 0; i < int(scenes.size()); ++i)
      if (std::find(indices.begin(), indices.end(), i) == indices.end()) kept.push_back(scenes[std::size_t(i)]);
    project->model->set_scenes(kept);
  }

  template <class Event>
  void Send(Event& event) {
    event.SetEventObject(frame.get());
    creator->ProcessEvent(event);
  }

  // Commands that reached the frame's history; kept until the frame has gone.
  std::vector<std::shared_ptr<ICommand>> executed;
  TestFrame frame;
  std::unique_ptr<CreatorUI> creator;
  std::shared_ptr<CreatorProject> project;
  std::vector<std::shared_ptr<core::Scene>> scenes;
};

TEST_F(CreatorTest, RemovingTheEditedSceneSelectsItsNeighbourInTheOldOrder) {
  const struct {
    int edited;
    std::initializer_list<int> removed;
    int selected;  // index into the old list, -1 for none
  } cases[] = {
      {1, {1}, 2},           // the one after it
      {3, {3}, 2},           // the last: the one before it
      {1, {1, 2}, 3},        // with its follower gone too, the next that stays
      {2, {0}, 2},           // another scene goes: the edited one stays
      {0, {0, 1, 2, 3}, -1}  // the only one left goes: none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edited);
    project->model->set_scenes(scenes);
    Pump();
    creator->SelectScene(scenes[std::size_t(c.edited)]);
    const auto session = engine.core->GetSession();
    Remove(c.removed);
    EXPECT_EQ(project->scene, scenes[std::size_t(c.edited)]) << "the rebuild waits for the event loop";
    Pump();
    const auto expected = c.selected < 0 ? nullptr : scenes[std::size_t(c.selected)];
    EXPECT_EQ(project->scene, expected);
    EXPECT_EQ(creator->scene_list->selected, expected);
    EXPECT_EQ(creator->scene_list->rows.size(), scenes.size() - c.removed.size());
    EXPECT_EQ(creator->scene_palette->rows.size(), creator->scene_list->rows.size());
    EXPECT_EQ(creator->effect_editor->scene, expected);
    if (expected == scenes[std::size_t(c.edited)]) {
      EXPECT_EQ(engine.core->GetSession(), session) << "a kept scene keeps its session";
    } else if (expected) {
      EXPECT_EQ(engine.core->GetSession()->GetScene(), expected);
    }
  }
  // Undoing a removal is a change of the list like any other: the edited scene comes back first.
  project->model->set_scenes(scenes);
  Pump();
  std::vector<std::wstring> names;
  for (const auto& row : creator->scene_list->rows) names.push_back(row.scene->name());
  EXPECT_EQ(names, (std::vector<std::wstring>{scenes[0]->name(), L"b", L"c", L"d"}));
}

TEST_F(CreatorTest, AClickOnASceneRowEditsThatScene) {
  creator->scene_list->SetSize(wxSize(160, 400));  // as the main window's layout gives it
  const wxRect row = creator->scene_list->RowRect(2);
  yoreva::testing::SendMouse(creator->scene_list, wxEVT_LEFT_DOWN, row.GetPosition() + wxPoint(10, 10));
  // The list's event goes up to the frame, where the main window hands it to the creator.
  frame->Bind(EVT_SCENE_SELECT, [this](SceneEvent& e) { creator->ProcessEvent(e); });
  Pump();
  EXPECT_EQ(project->scene, scenes[2]);
  EXPECT_EQ(engine.core->GetSession()->GetScene(), scenes[2]);
  EXPECT_EQ(creator->loop_editor->session, engine.core->GetSession());
}

TEST_F(CreatorTest, TheTwoColumnsSwitchTheirTabsApart) {
  const auto shown = [this] {
    return std::vector<bool>{creator->image_palette->IsShown(), creator->detail_editor->IsShown(),
                             creator->effect_palette->IsShown(), creator->effect_editor->IsShown(),
                             creator->sound_palette->IsShown(), creator->midi_palette->IsShown()};
  };
  const auto selected = [this] {
    return std::vector<bool>{creator->image_tab->IsSelected(), creator->effect_tab->IsSelected(),
                             creator->sound_tab->IsSelected(), creator->midi_tab->IsSelected()};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, true, false}));
  EXPECT_EQ(selected(), (std::vector<bool>{true, false, true, false}));

  // Pressing the tab buttons.
  const auto press = [&](ui::ywButton* tab) {
    wxCommandEvent click(wxEVT_BUTTON, tab->GetId());
    click.SetEventObject(tab);
    Send(click);
  };
  press(creator->midi_tab);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, false, true}));
  press(creator->effect_tab);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true, false, true}));
  EXPECT_EQ(selected(), (std::vector<bool>{false, true, false, true}));
  // The shown tab again does nothing (not even the selected look of a tab changed by hand).
  creator->effect_tab->SetSelected(false);
  press(creator->effect_tab);
  EXPECT_FALSE(creator->effect_tab->IsSelected());
  creator->effect_tab->SetSelected(true);

  // An empty selection on the stage leaves the tab; any item shows the Image tab and the detail
  // editor, the MIDI palette staying.
  auto icon = core::Icon::create(project->model);
  ItemsEvent cleared(EVT_ITEMS_SELECTED, 0, core::ItemSelection());
  Send(cleared);
  EXPECT_TRUE(creator->effect_editor->IsShown());
  ItemsEvent picked(EVT_ITEMS_SELECTED, 0, core::ItemSelection(icon));
  Send(picked);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, false, true}));
  EXPECT_EQ(creator->detail_editor->items, core::ItemSelection(icon));
  EXPECT_EQ(creator->detail_editor->scene, project->scene);
  EXPECT_EQ(creator->loop_editor->quantize_source, icon);

  // The effect palette's command after it has added an effect.
  wxCommandEvent added(wxEVT_MENU, kIdShowEffects);
  Send(added);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true, false, true}));
}

// The loop editor's yellow marks are the grid of the item selected last on the stage: an icon's,
// a block's, and for a cell its block's.
TEST_F(CreatorTest, TheLoopEditorMarksTheGridOfTheLastSelectedItemOrOfACellsBlock) {
  creator->loop_editor->SetSize(wxSize(1200, 110));  // as the main window's layout gives it
  {
    core::ItemLock lock(*project->scene->loop);
    project->scene->loop->set_loop_data(lock, {4, 1, 120.0f});
  }
  const auto icon = core::Icon::create(project->model);
  const auto block = core::Block::create(project->model);
  std::shared_ptr<core::BlockElement> cell;
  {
    core::ItemLock lock(*block);
    block->set_element_count(lock, 2);
    cell = block->elements[1];
  }
  const auto set_grid = [](auto& item, const core::Quantize& grid) {
    core::ItemLock lock(*item);
    item->set_quantize(lock, grid);
  };
  set_grid(icon, testing::Pattern(24, {0}));  // every beat: 4 marks and one at the loop's end
  set_grid(block, testing::Pattern(48, {0}));  // every second beat: 2 and the end
  const WaveView& wave = *creator->loop_editor->wave_view();
  const struct {
    const char* what;
    core::ItemSelection selection;
    int marks;
  } cases[] = {
      {"the icon", core::ItemSelection(icon), 5},
      {"the block", core::ItemSelection(block), 3},
      {"the icon again", core::ItemSelection(icon), 5},
      {"a cell", core::ItemSelection(cell), 3},
      {"the block, then the icon", core::ItemSelection::FromItems({block, icon}), 5},
      {"nothing", core::ItemSelection(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemsEvent selected(EVT_ITEMS_SELECTED, 0, c.selection);
    Send(selected);
    EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return testing::QuantizeMarks(wave) == c.marks; }))
        << testing::QuantizeMarks(wave);
  }
}

TEST_F(CreatorTest, HoveredImagesPreviewOnlyWhileNothingPlays) {
  for (const auto& [status, animate] : std::vector<std::pair<core::Status, bool>>{
           {core::Status::Play, false}, {core::Status::Stop, true}, {core::Status::Ready, false},
           {core::Status::SyncStop, true}, {core::Status::SyncPlay, false}, {core::Status::SyncReady, false}}) {
    SessionStatusEvent event(EVT_SESSION_STATUS, 0, static_cast<std::int32_t>(status));
    Send(event);
    EXPECT_EQ(creator->image_palette->animate, animate) << int(status);
  }
}

// Copies of the icons of a selection pasted at a stage point: the copy of the last item centred on
// it, the others at their offsets, selected as one undoable edit.
TEST_F(CreatorTest, ItemsPastedAtAPointLandThereAndBecomeTheSelection) {
  const auto scene = project->scene;
  const auto add = [&](core::Rect2f rect) {
    auto icon = core::Icon::create(project->model);
    {
      core::ItemLock lock(*icon);
      icon->set_position(lock, rect);
    }
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    auto icons = scene->icons();
    icons.push_back(icon);
    scene->set_icons(icons);
    return icon;
  };
  const auto a = add({100, 100, 200, 100});
  const auto b = add({400, 300, 100, 100});
  project->session->ui_layer()->set_selection(core::ItemSelection::FromItems({a, b}));
  creator->Copy();
  ItemsPasteEvent paste(EVT_ITEMS_PASTE, 0, cv::Point2f(1000, 600));
  Send(paste);
  const auto icons = [&] {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return scene->icons();
  };
  ASSERT_EQ(icons().size(), 4u);
  const auto position = [](const std::shared_ptr<core::Icon>& icon) {
    core::ItemLock lock(*icon);
    return icon->position(lock);
  };
  const auto copy_a = icons()[2];
  const auto copy_b = icons()[3];
  EXPECT_NE(copy_b, b);
  EXPECT_EQ(position(copy_b), (core::Rect2f{950, 550, 100, 100}));
  EXPECT_EQ(position(copy_a), (core::Rect2f{650, 350, 200, 100}));
  EXPECT_EQ(position(b), (core::Rect2f{400, 300, 100, 100})) << "the copied item stays";
  EXPECT_EQ(project->session->ui_layer()->selection(), core::ItemSelection::FromItems({copy_a, copy_b}));
  Pump();
  ASSERT_EQ(executed.size(), 1u) << "one edit for the main window's history";
  executed[0]->Undo();
  EXPECT_EQ(icons().size(), 2u);

  // Paste from the menu puts the copies over their originals; nothing copied, nothing pasted.
  creator->Paste();
  EXPECT_EQ(position(icons()[3]), position(b));
  project->item_clipboard = core::ItemSelection();
  creator->Paste();
  EXPECT_EQ(icons().size(), 4u);
  // Copy with nothing selected keeps the clipboard.
  project->session->ui_layer()->set_selection(core::ItemSelection());
  project->SetClipboard({a});
  creator->Copy();
  EXPECT_EQ(project->item_clipboard, core::ItemSelection(a));
}

TEST_F(CreatorTest, TheStagesCopyTakesItsItemsAndNothingWhenEmpty) {
  auto icon = core::Icon::create(project->model);
  ItemsEvent empty(EVT_ITEMS_COPY, 0, core::ItemSelection());
  Send(empty);
  EXPECT_FALSE(project->item_clipboard.HasItems());
  ItemsEvent copy(EVT_ITEMS_COPY, 0, core::ItemSelection(icon));
  Send(copy);
  EXPECT_EQ(project->item_clipboard, core::ItemSelection(icon));
}

// The two effect windows of the Edit menu: made once over the frame for the song, following the
// edited scene while open.
TEST_F(CreatorTest, TheEffectWindowsFollowTheSongAndTheScene) {
  project->SetFile(L"Tour", L"/songs", L"/songs/Tour.yss", false);
  wxCommandEvent shaders(wxEVT_MENU, kIdShaderSettings);
  Send(shaders);
  wxCommandEvent effects(wxEVT_MENU, kIdVisualEffectDialog);
  Send(effects);
  wxWeakRef<ShaderSettingDialog> shader = creator->shader_settings_dialog;
  wxWeakRef<VisualEffectDialog> effect = creator->effect_dialog;
  ASSERT_TRUE(shader && effect);
  EXPECT_EQ(shader->GetParent(), frame.get());
  EXPECT_TRUE(shader->IsShown());
  EXPECT_EQ(shader->project_title, L"Tour");
  EXPECT_EQ(shader->model, project->model);
  EXPECT_EQ(shader->scene, project->scene);
  EXPECT_EQ(effect->model, project->model);
  EXPECT_EQ(effect->scene, project->scene);
  Send(shaders);
  EXPECT_EQ(creator->shader_settings_dialog.get(), shader.get()) << "one window while it is open";

  creator->SelectScene(scenes[2]);
  EXPECT_EQ(shader->scene, scenes[2]);
  EXPECT_EQ(effect->scene, scenes[2]);
  {
    boost::unique_lock<core::Scene::Mutex> lock(scenes[2]->mutex);
    scenes[2]->visual_effects = {core::VisualEffect::make(project->model)};
    scenes[2]->effects_changed(scenes[2]->visual_effects);
  }
  Pump();
  ASSERT_EQ(effect->panels.size(), 1u);

  // Closed, the window goes; without a song the menu makes none (what a song closed from the
  // File menu leaves in open windows is the main window's test).
  shader->Destroy();
  effect->Destroy();
  Pump();
  EXPECT_FALSE(creator->shader_settings_dialog);
  creator->SetProject(nullptr);
  Send(shaders);
  EXPECT_FALSE(creator->shader_settings_dialog) << "no song, no window";
}

// A timeline of cues of scenes a, b and c, each 16 beats, in the timeline target.
class CreatorTimelineTest : public CreatorTest {
 protected:
  CreatorTimelineTest() {
    timeline = project->model->timeline;
    for (int i = 0; i < 3; ++i) cues.push_back(core::Timeline::Q::create(timeline, scenes[std::size_t(i)]));
    {
      core::ItemLock lock(*timeline);
      timeline->set_cues(lock, cues);
    }
    creator->SetEditTarget(1);
    session = std::dynamic_pointer_cast<core::TimelineSession>(engine.core->GetSession());
    Pump();
  }
  std::vector<std::shared_ptr<core::Timeline::Q>> Cues() const {
    core::ItemLock lock(*timeline);
    return timeline->cues;
  }
  std::int64_t Tick() const {
    core::Session::Lock lock(*session);
    return session->position(lock).tick_data.global_tick;
  }

  std::shared_ptr<core::Timeline> timeline;
  std::vector<std::shared_ptr<core::Timeline::Q>> cues;
  std::shared_ptr<core::TimelineSession> session;
};

// A scene renamed in the scene list: its cue in the timeline shows the new name at once, whether
// the rename ends with Enter or with a press elsewhere in the list.
TEST_F(CreatorTimelineTest, ACueShowsTheNewNameOfItsRenamedScene) {
  TimelineView* view = creator->timeline_editor->timeline_view;
  SceneSelectPanel* list = creator->scene_list;
  // As the main window's layout gives them.
  list->SetSize(wxSize(160, 400));
  creator->timeline_editor->SetSize(wxSize(900, 160));
  Pump();
  const auto labels = [view] {
    std::vector<std::wstring> shown;
    for (const auto& entry : view->entries()) shown.push_back(entry.label);
    return shown;
  };
  const auto open_rename = [list](int row, const wxString& name) {
    yoreva::testing::SendMouse(list, wxEVT_LEFT_DCLICK, list->RowRect(row).GetPosition() + wxPoint(10, 10));
    ASSERT_TRUE(list->name_field->IsShown());
    list->name_field->ChangeValue(name);
  };
  const std::wstring first = scenes[0]->name();
  ASSERT_EQ(labels(), (std::vector<std::wstring>{first, L"b", L"c"}));
  // The strip paints again by itself, with the new name: its last picture changes.
  std::vector<unsigned char> picture = yoreva::testing::LastPicture(view);
  ASSERT_FALSE(picture.empty());
  const auto repainted = [&] {
    if (yoreva::testing::LastPicture(view) == picture) return false;
    picture = yoreva::testing::LastPicture(view);
    return true;
  };

  open_rename(1, "Verse");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, list->name_field->GetId());
  list->name_field->GetEventHandler()->ProcessEvent(enter);
  ASSERT_EQ(scenes[1]->name(), L"Verse");
  EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return labels() == std::vector<std::wstring>{first, L"Verse", L"c"}; }));
  EXPECT_TRUE(yoreva::testing::PumpUntil(repainted, 500));

  open_rename(2, "Chorus");
  // Below the last row, where a press selects nothing.
  yoreva::testing::SendMouse(list, wxEVT_LEFT_DOWN, wxPoint(10, list->RowRect(3).GetBottom() + 20));
  ASSERT_EQ(scenes[2]->name(), L"Chorus");
  EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return labels() == std::vector<std::wstring>{first, L"Verse", L"Chorus"}; }));
  EXPECT_TRUE(yoreva::testing::PumpUntil(repainted, 500));
}

TEST_F(CreatorTimelineTest, CuesPasteBeforeTheInsertionPointAndTheSessionMovesToThem) {
  ASSERT_TRUE(session);
  EXPECT_EQ(creator->timeline_editor->timeline_view->session(), session);
  // The view's selection reaches the project on its way up.
  TimelineSelectEvent chosen(EVT_TIMELINE_SELECT, 0, TimelineSelection::FromQ(cues[0]));
  Send(chosen);
  EXPECT_TRUE(chosen.GetSkipped());
  EXPECT_EQ(project->selected_cues, std::vector<std::shared_ptr<core::Timeline::Q>>{cues[0]});
  creator->Copy();
  ASSERT_EQ(project->cue_clipboard.size(), 1u);
  // At tick 0 the first cue is current: the copy goes before the second.
  ASSERT_EQ(creator->timeline_editor->timeline_view->GetInsertBeforeCue(), cues[1]);
  creator->Paste();
  const auto now = Cues();
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[0], cues[0]);
  EXPECT_EQ(now[2], cues[1]);
  EXPECT_EQ(now[1]->scene, scenes[0]);
  EXPECT_EQ(creator->timeline_editor->selection.items, std::vector<std::shared_ptr<core::Timeline::Q>>{now[1]});
  EXPECT_EQ(Tick(), 16 * core::kTicksPerBeat);

  // The arrow keys step between cues; not while Key Assign has the focus.
  wxKeyEvent right(wxEVT_KEY_DOWN);
  right.m_keyCode = WXK_RIGHT;
  EXPECT_TRUE(creator->HandleKey(right));
  EXPECT_EQ(Tick(), 32 * core::kTicksPerBeat);
  creator->timeline_editor->key_ctrl->SetFocus();
  Pump();
  ASSERT_EQ(wxWindow::FindFocus(), creator->timeline_editor->key_ctrl);
  EXPECT_FALSE(creator->HandleKey(right));
  EXPECT_EQ(Tick(), 32 * core::kTicksPerBeat);
  creator->SetEditTarget(0);
  creator->timeline_editor->timeline_view->SetFocus();
  EXPECT_FALSE(creator->HandleKey(right)) << "the scene target leaves keys to the stage";
}

}  // namespace
}  // namespace yoreva::app
