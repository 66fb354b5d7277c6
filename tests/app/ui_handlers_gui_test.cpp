#include "app/CreatorUI.h"
#include "app/FileDialogs.h"
#include "app/PlayerUI.h"
#include "app/creator/ICommand.h"

#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Icon.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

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

}  // namespace
}  // namespace yoreva::app
