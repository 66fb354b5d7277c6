/*
 * Tests song and setlist projects against a running engine: their sessions, transport, undo lists,
 * clipboards, loading, saving and recent-file lists. A song project gains a session once both an
 * edit target and a scene or timeline call for one, while a setlist starts on an idle session and
 * swaps it when a song is chosen. The tests drive the project and then look at what it shares with
 * others: the engine's current session, the model's modified flag, the files on disk and the
 * recent lists. Commands that write to a journal show which undo and redo steps really ran. The
 * final test checks the arithmetic that maps steps to progress percentages and needs no engine.
 */
#include "app/Project.h"

#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "support/DiskFaults.h"
#include "tests/app/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace yoreva::app {
namespace {

using core::Status;
using testing::JournalCommand;
using testing::RunningEngine;
using testing::wide;
using yoreva::testing::read_file;
using Journal = std::vector<std::string>;

// Names keep the order of the model's scene list, so comparing the result checks the order as well
// as the names.
std::vector<std::wstring> SceneNames(const core::Model& model) {
  std::vector<std::wstring> names;
  for (const auto& scene : model.scenes) names.push_back(scene->name());
  return names;
}

// The read-only flag is folded into the string, so one comparison covers path, flag and order. A
// song loaded read-only from song.yss gives "song.yss (read-only)" after its folder.
std::vector<std::wstring> RecentPaths(const RecentFiles& list) {
  std::vector<std::wstring> paths;
  for (const auto& f : list.files_copy()) paths.push_back(f.path + (f.readonly ? L" (read-only)" : L""));
  return paths;
}

// Takes the base session pointer, so a timeline session held by its own type can be passed too; it
// converts implicitly.
Status StatusOf(const std::shared_ptr<core::Session>& session) { return session->GetStatus(); }

// GoogleTest builds a new fixture object for each test, so no engine is carried from one test to
// the next. The recent lists live outside the fixture, and the tests compare them exactly, so they
// count on starting with empty lists.
class ProjectTest : public ::testing::Test {
 protected:
  // Projects are locals of the test bodies and are destroyed before this member, so the engine
  // outlives each project that was given it.
  RunningEngine engine;
};

TEST_F(ProjectTest, ANewSongIsUntitledWithOneUnmodifiedSceneAndPlaysOnlyOnceAnEditTargetIsSet) {
  auto project = CreatorProject::New(engine.core);
  EXPECT_EQ(project->GetName(), L"Untitled");
  EXPECT_EQ(project->GetPath(), L"");
  EXPECT_FALSE(project->IsReadonly());
  ASSERT_TRUE(project->model);
  // The name has three spaces before the number, and the comparison is exact.
  EXPECT_EQ(SceneNames(*project->model), std::vector<std::wstring>{L"Scene   1"});
  EXPECT_FALSE(project->IsModified());
  EXPECT_FALSE(project->session);
  EXPECT_FALSE(project->CanUndo());
  EXPECT_FALSE(project->CanCopy());

  project->SetEditTarget(CreatorProject::kScene);
  EXPECT_FALSE(project->session) << "scene mode without a scene has no session";
  const auto scene = project->model->scenes.front();
  // Here the target is set first and the scene second; other tests do it the other way round. The
  // session appears with whichever of the two comes last.
  project->SetScene(scene);
  ASSERT_TRUE(std::dynamic_pointer_cast<core::SceneSession>(project->session));
  EXPECT_EQ(engine.core->GetSession(), project->session);
  EXPECT_EQ(project->session->GetScene(), scene);

  project->SetEditTarget(CreatorProject::kTimeline);
  EXPECT_TRUE(std::dynamic_pointer_cast<core::TimelineSession>(project->session));
  EXPECT_EQ(engine.core->GetSession(), project->session);

  // The check asks the engine, not the project: after this call the engine must no longer hold the
  // project's session.
  project->Deactivate();
  EXPECT_FALSE(engine.core->GetSession());
}

TEST_F(ProjectTest, ANewSetlistIsUntitledAndHandsItsIdleSessionToTheEngine) {
  auto project = PlayerProject::New(engine.core);
  EXPECT_EQ(project->GetName(), L"Untitled");
  ASSERT_TRUE(project->playlist);
  EXPECT_TRUE(project->playlist->songs.empty());
  EXPECT_FALSE(project->IsModified());
  ASSERT_TRUE(project->idle_session);
  // Both pointers must name the same object, so later tests can tell "no song chosen" by comparing
  // them.
  EXPECT_EQ(project->session, project->idle_session);
  EXPECT_EQ(engine.core->GetSession(), project->idle_session);
  EXPECT_FALSE(project->CanUndo());
  EXPECT_FALSE(project->CanRedo());
  EXPECT_FALSE(project->CanCopy());
  EXPECT_FALSE(project->CanPaste());
}

TEST_F(ProjectTest, SwitchingTheEditTargetCarriesThePlayStateAndTheSameValueChangesNothing) {
  auto project = CreatorProject::New(engine.core);
  project->SetScene(project->model->scenes.front());
  project->SetEditTarget(CreatorProject::kScene);
  // Keeps the scene session alive by a copy of the pointer, so its status can still be read after
  // the project has moved on to another session.
  const auto scene_session = project->session;
  project->SetEditTarget(CreatorProject::kScene);
  project->SetScene(project->model->scenes.front());
  EXPECT_EQ(project->session, scene_session) << "the current target or scene again keeps the session";

  project->Start();
  ASSERT_EQ(StatusOf(project->session), Status::Play);
  project->Start();
  EXPECT_EQ(StatusOf(project->session), Status::Play) << "start while playing does nothing";
  // The playing state moves across: the new session must be playing and the one left behind
  // stopped, so that two sessions never play at once here.
  project->SetEditTarget(CreatorProject::kTimeline);
  EXPECT_NE(project->session, scene_session);
  EXPECT_EQ(StatusOf(project->session), Status::Play);
  EXPECT_EQ(StatusOf(scene_session), Status::Stop);

  // The state carried over is the current one. After a stop, the switch must not bring back the
  // earlier playing state.
  project->Stop();
  project->SetEditTarget(CreatorProject::kScene);
  EXPECT_EQ(StatusOf(project->session), Status::Stop);
}

// The steps walk the table in order: stop keeps Stop, pause turns Stop into Ready, pause keeps
// Ready, start turns Ready into Play, pause turns Play into Ready, and stop turns Ready into Stop.
TEST_F(ProjectTest, TransportFollowsTheStatusTable) {
  auto project = CreatorProject::New(engine.core);
  project->Start();  // without a session: nothing
  project->SetScene(project->model->scenes.front());
  project->SetEditTarget(CreatorProject::kScene);
  // A reference to the project's own member, not a copy, so each check reads whichever session the
  // project holds at that moment.
  const auto& s = project->session;
  project->Stop();
  EXPECT_EQ(StatusOf(s), Status::Stop) << "stop while stopped does nothing";
  project->Pause();
  EXPECT_EQ(StatusOf(s), Status::Ready);
  project->Pause();
  EXPECT_EQ(StatusOf(s), Status::Ready) << "pause while ready does nothing";
  project->Start();
  EXPECT_EQ(StatusOf(s), Status::Play);
  project->Pause();
  EXPECT_EQ(StatusOf(s), Status::Ready);
  project->Stop();
  EXPECT_EQ(StatusOf(s), Status::Stop);
}

TEST_F(ProjectTest, StopTakesASceneSessionBackToItsStart) {
  auto project = CreatorProject::New(engine.core);
  project->SetScene(project->model->scenes.front());
  project->SetEditTarget(CreatorProject::kScene);
  {
    // The lock ends with the inner block, so Start and Stop run without this thread still holding
    // the session.
    core::Session::Lock lock(*project->session);
    // Any position other than 0 would do. It has to be moved first, or the final check for tick 0
    // would pass even if Stop never rewound.
    project->session->seek(lock, 96);
    ASSERT_EQ(project->session->position(lock).tick_data.global_tick, 96);
  }
  project->Start();
  project->Stop();
  core::Session::Lock lock(*project->session);
  EXPECT_EQ(project->session->position(lock).tick_data.global_tick, 0);
}

// Which command on top of the list may be undone, by edit target, the command's kind and scenes.
TEST_F(ProjectTest, UndoAndRedoApplyOnlyInTheirEditTarget) {
  auto project = CreatorProject::New(engine.core);
  const auto a = project->model->scenes.front();
  const auto b = core::Model::add_new_scene(project->model, nullptr, L"B");
  // The first scene goes into the command's context and the second to the command itself. Scene
  // commands are judged by the former, item commands by the latter.
  struct Case {
    std::int32_t target;
    std::int32_t kind;
    std::shared_ptr<core::Scene> context_scene;
    std::shared_ptr<core::Scene> model;
    bool undoable;
  };
  // With scene A being edited, a scene command passes if its context scene is null or A, and an
  // item command only if its own scene is A. In timeline mode only the timeline kind passes. Kind
  // 5 is refused even though its scene is A, and without an edit target the scene command is
  // refused too.
  const Case cases[] = {
      {CreatorProject::kTimeline, CommandContext::kTimeline, nullptr, nullptr, true},
      {CreatorProject::kTimeline, CommandContext::kScene, nullptr, nullptr, false},
      {CreatorProject::kTimeline, CommandContext::kItem, nullptr, a, false},
      {CreatorProject::kScene, CommandContext::kTimeline, nullptr, nullptr, false},
      {CreatorProject::kScene, CommandContext::kScene, nullptr, nullptr, true},
      {CreatorProject::kScene, CommandContext::kScene, a, nullptr, true},
      {CreatorProject::kScene, CommandContext::kScene, b, nullptr, false},
      {CreatorProject::kScene, CommandContext::kItem, nullptr, a, true},
      {CreatorProject::kScene, CommandContext::kItem, nullptr, b, false},
      {CreatorProject::kScene, 5, nullptr, a, false},
      {CreatorProject::kNone, CommandContext::kScene, nullptr, nullptr, false},
  };
  Journal journal;
  // Set once for all rows: the scene choice survives the changes of edit target in the loop.
  project->SetScene(a);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "target " << c.target << ", kind " << c.kind);
    project->SetEditTarget(c.target);
    // Both lists are emptied so that the command recorded next is the only one the answers can
    // depend on.
    project->undo_list.clear();
    project->redo_list.clear();
    auto command = std::make_shared<JournalCommand>(journal, "c", CommandContext{c.kind, c.context_scene}, c.model);
    project->RecordCommand(command);
    EXPECT_EQ(project->CanUndo(), c.undoable);
    EXPECT_FALSE(project->CanRedo());
    // Puts the command into the redo list directly. This tests the redo rule by itself and also
    // covers the rows whose command may not be undone.
    project->redo_list = {command};
    project->undo_list.clear();
    EXPECT_EQ(project->CanRedo(), c.undoable);
  }

  // An item command of scene B waits until B is edited again.
  project->SetEditTarget(CreatorProject::kScene);
  project->redo_list.clear();
  project->undo_list = {std::make_shared<JournalCommand>(journal, "b", CommandContext{}, b)};
  EXPECT_FALSE(project->CanUndo());
  project->SetScene(b);
  EXPECT_TRUE(project->CanUndo());
  project->SetScene(a);
  EXPECT_FALSE(project->CanUndo());
}

// The lists work as stacks with the newest command at the back. Undo and Redo return the command
// they applied, or null when their list is empty.
TEST_F(ProjectTest, TwoUndosAndTwoRedosApplyInOrderAndANewCommandEmptiesTheRedoList) {
  auto project = CreatorProject::New(engine.core);
  Journal journal;
  auto first = std::make_shared<JournalCommand>(journal, "first");
  auto second = std::make_shared<JournalCommand>(journal, "second");
  project->RecordCommand(first);
  project->RecordCommand(second);
  EXPECT_EQ(project->Undo(), second);
  EXPECT_EQ(project->Undo(), first);
  EXPECT_EQ(project->Undo(), nullptr);
  EXPECT_EQ(project->Redo(), first);
  EXPECT_EQ(project->Redo(), second);
  EXPECT_EQ(project->Redo(), nullptr);
  // The journal proves that the commands ran, not merely that they were returned. The two calls
  // that returned null leave no entry.
  EXPECT_EQ(journal, (Journal{"undo second", "undo first", "redo first", "redo second"}));
  EXPECT_EQ(project->undo_list, (Project::CommandList{first, second}));

  // Undoing "second" leaves undo {first} and redo {second}. Recording "third" then gives undo
  // {first, third} and an empty redo list, so "second" can no longer be redone.
  project->Undo();
  ASSERT_EQ(project->redo_list.size(), 1u);
  auto third = std::make_shared<JournalCommand>(journal, "third");
  project->RecordCommand(third);
  EXPECT_TRUE(project->redo_list.empty());
  EXPECT_EQ(project->undo_list, (Project::CommandList{first, third}));
}

TEST_F(ProjectTest, UndoAndRedoSelectTheCommandsTarget) {
  auto project = CreatorProject::New(engine.core);
  project->SetScene(project->model->scenes.front());
  project->SetEditTarget(CreatorProject::kScene);
  // The selection belongs to the session's layer, which is why a scene and an edit target are set
  // before anything else.
  auto layer = project->session->ui_layer();
  ASSERT_TRUE(layer);
  auto icon = core::Icon::create(project->model);
  auto other = core::Icon::create(project->model);
  auto block = core::Block::create(project->model);
  {
    // Changing the element count needs the block's lock. The block gets elements here so that one
    // of them can be selected later.
    core::ItemLock lock(*block);
    block->set_element_count(lock, 2);
  }
  const auto element = block->elements.front();
  Journal journal;
  auto command = std::make_shared<JournalCommand>(journal, "c");
  project->RecordCommand(command);

  // Undo with no target clears the selection.
  layer->set_selection(core::ItemSelection(other));
  project->Undo();
  EXPECT_FALSE(layer->selection().HasItems());
  // Redo without target or clear flag leaves it; with the flag it clears it.
  layer->set_selection(core::ItemSelection(other));
  project->Redo();
  EXPECT_EQ(layer->selection(), core::ItemSelection(other));
  command->clear_on_redo = true;
  // Moves the command back to the undo side's counterpart so it can be redone. This undo has no
  // target and clears the selection, so an item must be selected again before the redo.
  project->Undo();
  layer->set_selection(core::ItemSelection(other));
  project->Redo();
  EXPECT_FALSE(layer->selection().HasItems());
  // A target is selected alone, unless it is the last selected item already or the block of
  // the selected element.
  command->clear_on_redo = false;
  // The selection is {other, icon} and the target is the icon, which was added last, so undo
  // leaves both selected instead of reducing it to the icon.
  command->undo_target = icon;
  core::ItemSelection two(other);
  two.AddIcon(icon);
  layer->set_selection(two);
  project->Undo();
  EXPECT_EQ(layer->selection(), two);
  // The selected element belongs to the target block, so redo keeps the element selected and does
  // not widen the selection to its block.
  command->redo_target = block;
  layer->set_selection(core::ItemSelection(element));
  project->Redo();
  EXPECT_EQ(layer->selection(), core::ItemSelection(element));
  // Neither exception applies now: the selected element has nothing to do with this target, so
  // undo replaces the selection with the target alone.
  command->undo_target = other;
  project->Undo();
  EXPECT_EQ(layer->selection(), core::ItemSelection(other));
}

TEST_F(ProjectTest, CopyAndPasteFollowTheEditTarget) {
  auto project = CreatorProject::New(engine.core);
  EXPECT_FALSE(project->CanCopyItems());
  project->SetScene(project->model->scenes.front());
  project->SetEditTarget(CreatorProject::kScene);
  EXPECT_TRUE(project->CanCopyItems());
  EXPECT_TRUE(project->CanPasteItems());
  EXPECT_TRUE(project->CanArrangeItems());
  EXPECT_TRUE(project->CanExportItems());
  EXPECT_TRUE(project->CanImportItems());
  // The mode permits copying items, but nothing is selected yet, so there is nothing to copy.
  EXPECT_FALSE(project->CanCopy());
  project->SetClipboard({});
  EXPECT_FALSE(project->CanPaste()) << "an empty copy gives nothing to paste";

  auto icon = core::Icon::create(project->model);
  project->session->ui_layer()->set_selection(core::ItemSelection(icon));
  EXPECT_TRUE(project->CanCopy());
  project->SetClipboard({icon});
  EXPECT_TRUE(project->CanPaste());

  // The cue is made before a timeline session follows the timeline.
  auto timeline = project->model->timeline;
  const auto scene = project->model->scenes.front();
  auto cue = core::Timeline::Q::create(timeline, scene);
  {
    core::ItemLock lock(*cue);
    cue->set_repeat(3);
    cue->set_key_event(lock, core::KeyEvent{'A', core::KeyEvent::Ctrl});
    cue->set_midi_event(lock, 0x9040);
  }
  // Clears whatever the set-up did to the flag, so the last check of this test speaks only for the
  // steps from here on.
  project->model->modified = false;
  project->SetEditTarget(CreatorProject::kTimeline);
  EXPECT_FALSE(project->CanCopyItems());
  EXPECT_FALSE(project->CanCopy());
  // The icon put on the clipboard in scene mode does not count here; timeline mode pastes from the
  // separate cue clipboard, which is still empty.
  EXPECT_FALSE(project->CanPaste());
  project->selected_cues = {cue};
  EXPECT_TRUE(project->CanCopy());
  project->CopyCues();
  ASSERT_EQ(project->cue_clipboard.size(), 1u);
  const auto copy = project->cue_clipboard.front();
  // The clipboard must hold a cue of its own, not the selected one, though both refer to the same
  // timeline and scene.
  EXPECT_NE(copy, cue);
  core::ItemLock lock(*copy);
  EXPECT_EQ(copy->timeline.lock(), timeline);
  EXPECT_EQ(copy->scene, scene);
  EXPECT_EQ(copy->repeat, 3);
  EXPECT_EQ(copy->key_event(lock).key, 'A');
  EXPECT_EQ(copy->key_event(lock).modifiers, core::KeyEvent::Ctrl);
  EXPECT_EQ(copy->midi_event(lock), 0x9040);
  // The test never sets a tempo, so this is the value the cue had from its creation.
  EXPECT_EQ(copy->loop_data.tempo, 120.0f);
  EXPECT_TRUE(project->CanPaste());
  EXPECT_FALSE(project->IsModified()) << "copying changes nothing in the song";
}

TEST_F(ProjectTest, ASongLoadsWithProgressFromThirtyToAtMostNinetyAndJoinsTheRecentList) {
  const std::wstring path = engine.song_file("song.yss", {L"one", L"two"});
  std::vector<int> progress;
  std::mutex mutex;
  // The callback locks a mutex so it may be called from more than one thread. The checks below
  // read the list without it, which relies on no report arriving after Load has returned.
  auto project = CreatorProject::Load(engine.core, L"song", wide(engine.dir.path()), path, true, [&](int percent) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(percent);
  });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 30);
  for (int p : progress) EXPECT_TRUE(p >= 30 && p <= 90) << p;
  EXPECT_EQ(SceneNames(*project->model), (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_EQ(project->GetName(), L"song");
  EXPECT_EQ(project->GetPath(), path);
  EXPECT_TRUE(project->IsReadonly());
  EXPECT_FALSE(project->IsModified());
  // A loaded song has no session until the caller picks an edit target, just like a new one.
  EXPECT_EQ(project->edit_target, CreatorProject::kNone);
  EXPECT_FALSE(project->session);
  EXPECT_EQ(RecentPaths(creator_recent_files), std::vector<std::wstring>{path + L" (read-only)"});
}

TEST_F(ProjectTest, LoadingSomethingThatIsNoSongFailsBeforeAnyProgressAndLeavesTheRecentList) {
  const auto text_file = engine.dir / "notes.txt";
  yoreva::testing::write_file(text_file, "just some notes");
  const auto empty_folder = engine.dir / "folder.yss";
  boost::filesystem::create_directories(empty_folder);
  const auto archive = engine.dir / "empty.yss";
  {
    auto zip = std::make_shared<core::ResourceZip>(wide(archive));
    zip->add_entry(L"readme.txt", std::make_unique<std::istringstream>("no song here"));
    // The archive is written and its object released within this block, before any load opens the
    // file.
    ASSERT_TRUE(zip->write_out(nullptr));
  }
  struct Case {
    std::wstring path;
    bool progress;  // the container opens: only the song set is missing
  };
  // The missing file and the text file stop before the first report. The folder and the archive
  // open as containers, report 30, and only then turn out to hold no song.
  const Case cases[] = {{wide(engine.dir / "missing.yss"), false}, {wide(text_file), false},
                        {wide(empty_folder), true}, {wide(archive), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.path));
    std::vector<int> progress;
    try {
      CreatorProject::Load(engine.core, L"x", L"", c.path, false, [&](int p) { progress.push_back(p); });
      // Reached only if Load returned. It records the failure without throwing, so the catch below
      // does not hide it.
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failed to load file");
    }
    EXPECT_EQ(progress, c.progress ? std::vector<int>{30} : std::vector<int>{});
    try {
      // The same paths go to the setlist loader, where the flag decides the outcome: containers
      // open as an empty setlist and the other two throw. The null callback shows that progress is
      // optional.
      PlayerProject::Load(engine.core, L"x", L"", c.path, false, nullptr);
      EXPECT_TRUE(c.progress) << "a setlist container without a list opens empty";
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.progress);
      EXPECT_STREQ(e.what(), "failed to load file");
    }
  }
  EXPECT_TRUE(creator_recent_files.files_copy().empty());
}

TEST_F(ProjectTest, SavingAReadOnlySongClearsTheFlagRenamesTheProjectAndReadsBackFromTheFile) {
  const std::wstring path = engine.song_file("song.yss", {L"one"});
  auto project = CreatorProject::Load(engine.core, L"song", wide(engine.dir.path()), path, true, nullptr);
  // Adding a scene marks the song as modified, which gives the save something to clear and the
  // later reload something to find.
  core::Model::add_new_scene(project->model, nullptr, L"two");
  ASSERT_TRUE(project->IsModified());
  const std::wstring target = wide(engine.dir / "copy.yss");
  std::vector<int> progress;
  project->Save(target, [&](int p) { progress.push_back(p); });
  ASSERT_FALSE(progress.empty());
  for (int p : progress) EXPECT_TRUE(p >= 0 && p <= 80) << p;
  // Saving a song ends its reports at 80, unlike saving a setlist, which goes on to 100.
  EXPECT_EQ(progress.back(), 80);
  EXPECT_FALSE(project->IsModified());
  EXPECT_EQ(project->GetName(), L"copy");
  EXPECT_EQ(project->GetFolder(), wide(engine.dir.path()));
  EXPECT_EQ(project->GetPath(), target);
  EXPECT_FALSE(project->IsReadonly());
  // The newest entry comes first. The file the song was loaded from keeps its own entry and its
  // read-only mark; only the project's flag is cleared.
  EXPECT_EQ(RecentPaths(creator_recent_files), (std::vector<std::wstring>{target, path + L" (read-only)"}));
  // The model's resource must follow to the new file too, not just the project's name and path.
  EXPECT_EQ(project->model->resource->location().path, target);

  auto again = CreatorProject::Load(engine.core, L"copy", L"", target, false, nullptr);
  EXPECT_EQ(SceneNames(*again->model), (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(ProjectTest, AFailedSaveLeavesTheFileTheProjectAndTheRecentListAsTheyWere) {
  const std::wstring path = engine.song_file("song.yss", {L"one"});
  const std::string before = read_file(to_utf8(path));
  auto project = CreatorProject::Load(engine.core, L"song", wide(engine.dir.path()), path, true, nullptr);
  core::Model::add_new_scene(project->model, nullptr, L"two");
  const auto recent = RecentPaths(creator_recent_files);
  {
    // Half the size of the original file is too little for the same song with another scene, so
    // the save must throw. The limit lasts only for this block, and the file is compared after it
    // ends.
    yoreva::testing::FileSizeLimit full_disk(before.size() / 2);
    EXPECT_THROW(project->Save(path, nullptr), std::runtime_error);
  }
  EXPECT_EQ(read_file(to_utf8(path)), before);
  EXPECT_TRUE(project->IsModified());
  EXPECT_TRUE(project->IsReadonly());
  EXPECT_EQ(project->GetName(), L"song");
  EXPECT_EQ(RecentPaths(creator_recent_files), recent);

  auto setlist = PlayerProject::New(engine.core);
  // Set by hand because nothing was edited; otherwise the flag still being set after the failed
  // save could not be checked.
  setlist->playlist->modified = true;
  {
    yoreva::testing::FileSizeLimit full_disk(10);
    EXPECT_THROW(setlist->Save(wide(engine.dir / "set.ypl"), nullptr), std::runtime_error);
  }
  // No file stood at this path before, so leaving things as they were means that no partial file
  // remains.
  EXPECT_FALSE(boost::filesystem::exists(engine.dir / "set.ypl"));
  EXPECT_TRUE(setlist->IsModified());
  EXPECT_EQ(setlist->GetName(), L"Untitled");
}

TEST_F(ProjectTest, ASetlistLoadsEverySongEndsAtAHundredAndSavesWithItsSongs) {
  const std::wstring a = engine.song_file("a.yss", {L"a"});
  const std::wstring b = engine.song_file("b.yss", {L"b1", L"b2"});
  const std::wstring list = engine.setlist_file("list.ypl", {a, b});
  std::vector<int> progress;
  std::mutex mutex;
  auto project = PlayerProject::Load(engine.core, L"list", wide(engine.dir.path()), list, false, [&](int p) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.push_back(p);
  });
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 30);
  EXPECT_EQ(progress.back(), 100);
  ASSERT_EQ(project->playlist->songs.size(), 2u);
  EXPECT_EQ(SceneNames(*project->playlist->songs[1]->model), (std::vector<std::wstring>{L"b1", L"b2"}));
  EXPECT_FALSE(project->IsModified());
  // Loading a setlist chooses no song, so the project stays on its idle session.
  EXPECT_EQ(project->session, project->idle_session);
  EXPECT_EQ(RecentPaths(player_recent_files), std::vector<std::wstring>{list});

  project->playlist->modified = true;
  const std::wstring target = wide(engine.dir / "saved.ypl");
  // Drops the reports from loading, so the checks below see only those made by Save.
  progress.clear();
  project->Save(target, [&](int p) { progress.push_back(p); });
  EXPECT_EQ(progress.back(), 100);
  for (int p : progress) EXPECT_TRUE(p >= 0 && p <= 100) << p;
  EXPECT_FALSE(project->IsModified());
  EXPECT_EQ(project->GetName(), L"saved");
  EXPECT_EQ(RecentPaths(player_recent_files), (std::vector<std::wstring>{target, list}));
  auto again = PlayerProject::Load(engine.core, L"saved", L"", target, false, nullptr);
  EXPECT_EQ(again->playlist->songs.size(), 2u);
}

TEST_F(ProjectTest, ChoosingASongGivesItsTimelineAndRestartsAPlayingPerformance) {
  const std::wstring a = engine.song_file("a.yss", {L"a"});
  const std::wstring b = engine.song_file("b.yss", {L"b"});
  auto project = PlayerProject::Load(engine.core, L"list", L"", engine.setlist_file("list.ypl", {a, b}), false, nullptr);
  const auto first = project->playlist->songs[0];
  project->SetSong(first);
  // Held by its own pointer so that its status can be checked once another song has replaced it in
  // the project.
  auto session = std::dynamic_pointer_cast<core::TimelineSession>(project->session);
  ASSERT_TRUE(session);
  EXPECT_NE(project->session, project->idle_session);
  EXPECT_EQ(engine.core->GetSession(), project->session);
  EXPECT_EQ(session->owner().lock(), first->model);

  project->Start();
  project->SetSong(project->playlist->songs[1]);
  EXPECT_NE(project->session, session);
  EXPECT_EQ(StatusOf(project->session), Status::Play);
  EXPECT_EQ(StatusOf(session), Status::Stop);
  // A null song returns the project to the idle session, and the playing state moves there as it
  // does between songs.
  project->SetSong(nullptr);
  EXPECT_EQ(project->session, project->idle_session);
  EXPECT_EQ(StatusOf(project->session), Status::Play);
}

// The share runs from 30 to 90: 5 of 10 gives 30 + 60 * 5 / 10 = 60, and 1 of 3 gives 50. 20 of 10
// would give 150 and is held at 90; -30 of 10 would give -150 and is held at 0, not at 30. A total
// of zero or less skips the division and gives 90.
TEST(StepProgress, MapsAStepIntoItsShareAndAStepWithoutStepsToItsUpperBound) {
  struct Case {
    int done, total, expected;
  };
  const Case cases[] = {{0, 10, 30}, {5, 10, 60}, {10, 10, 90}, {20, 10, 90}, {-30, 10, 0},
                        {0, 0, 90},  {3, 0, 90},  {0, -1, 90}, {1, 3, 50}};
  for (const Case& c : cases) {
    // No row expects -1, so a callback that is never called shows up as a mismatch.
    int got = -1;
    StepProgress([&](int p) { got = p; }, 0, 30, 90)(c.done, c.total);
    EXPECT_EQ(got, c.expected) << c.done << " of " << c.total;
  }
  // Without a report function the result is itself empty, so callers can test it the same way as a
  // callback they were given.
  EXPECT_FALSE(StepProgress(nullptr, 0, 0, 40));
}

}  // namespace
}  // namespace yoreva::app
