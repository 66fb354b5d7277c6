// Editing on the stage: drops, the mouse, the context menu, keys and the wheel, driven through
// the stage's handlers and its drop target's decisions, as a user's input reaches them.
#include "app/component/Player.h"

#include "app/App.h"
#include "tests/app/ProgramApp.h"
#include "app/Config.h"
#include "app/Project.h"
#include "app/component/DragTokens.h"
#include "app/component/Events.h"
#include "app/component/PlayerDropTarget.h"
#include "app/component/StageTestSupport.h"
#include "app/creator/ICommand.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Timeline.h"
#include "core/io/ResourceZip.h"
#include "core/model/yss/yss.h"
#include "core/model/VisualEffect.h"
#include "support/GLTestRenderer.h"
#include "tests/core/effect/EffectPrograms.h"
#include "core/audio/AudioBuffer.h"
#include "tests/app/TimelineFixture.h"
#include "tests/app/component/StageFixtures.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WorkUnderLocks.h"
#include "support/WxTestApp.h"

#include <boost/log/core.hpp>
#include <gtest/gtest.h>
#include <wx/popupwin.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using core::Rect2f;
using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

// Evaluated while the globals are initialised, before any test body runs. TheApp() relies on the
// application object being an App, so this has to stay at namespace scope.
const bool kProgramApp = testing::InstallProgramApp();

// Valid only while the running application is an App: the cast gives null for another type, and
// the result is dereferenced at once.
App& TheApp() { return *dynamic_cast<App*>(wxApp::GetInstance()); }

// A project whose edit target is the scene, or the timeline; its clipboard may be filled.
class EditProject : public Project {
 public:
  // One flag answers all the questions about items, so a test picks between the full menu and the
  // one that offers only Remove by this argument.
  EditProject(std::shared_ptr<core::Core> core, bool scene_target)
      : Project(std::move(core)), scene_target_(scene_target) {}
  void Deactivate() override {}
  bool CanCopyItems() const override { return scene_target_; }
  bool CanPasteItems() const override { return scene_target_; }
  // Asked apart from CanPasteItems: that one decides whether Paste is in the menu, this one
  // whether it is enabled. With a scene target and an empty clipboard the entry shows as
  // "(Paste)".
  bool CanPaste() const override { return clipboard_full; }
  bool CanArrangeItems() const override { return scene_target_; }
  bool CanExportItems() const override { return scene_target_; }
  bool CanImportItems() const override { return scene_target_; }

  // Public so that a test can fill the clipboard after the stage has been given the project, and
  // see the next menu change.
  bool clipboard_full = false;

 private:
  bool scene_target_;
};

// A menu as the replaced popup function saw it: "label" for every entry, "(label)" when disabled.
struct ShownMenu {
  std::vector<std::string> entries;
  // Counts up over all menus, while entries holds only the latest one. A count of 0 is how a test
  // tells that no menu opened at all.
  int shows = 0;
};

// The stage's parent: records the commands and the events that climb to it.
class Recorder : public wxWindow {
 public:
  // Has to be the direct parent of the stage, since the events reach it by climbing the window
  // tree. The handlers do not skip, so an event ends here and is recorded once.
  explicit Recorder(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(960, 540)) {
    Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
    Bind(EVT_ITEMS_COPY, [this](ItemsEvent& e) { copied.push_back(e.items); });
    Bind(EVT_ITEMS_PASTE, [this](ItemsPasteEvent& e) { pasted.push_back(e.position); });
  }
  std::vector<std::shared_ptr<ICommand>> commands;
  std::vector<core::ItemSelection> copied;
  // In stage units, not window pixels, and optional because a paste event may carry no position.
  std::vector<std::optional<cv::Point2f>> pasted;
};

// The stage at 960 x 540 pixels, half the stage's units, over a scene session of the song.
class StageEditTest : public ::testing::Test {
 protected:
  // The stage gets the core before the session is set. The Pump calls in between run the pending
  // events, so a test body starts with the stage already showing the session.
  StageEditTest() : frame_(wxSize(1000, 600)) {
    recorder_ = new Recorder(frame_.get());
    player_ = new Player(recorder_, config_);
    player_->SetSize(0, 0, 960, 540);
    player_->SetCore(song_.core);
    Pump();
    session_ = core::SceneSession::create(song_.core, song_.scene);
    song_.core->setSession(core::ui_thread_tag{}, session_);
    Pump();
  }
  // The engine has to stop here, in the body: renderer_ is declared after song_ and so is
  // destroyed before it, and an engine still running would draw on a renderer that is gone.
  ~StageEditTest() override {
    // The application outlives the test, and the replaced function refers to locals of the test
    // body that no longer exist at this point.
    TheApp().popup_menu_function = nullptr;
    song_.core->setSession(core::ui_thread_tag{}, nullptr);
    // A test that started the engine on the renderer and ended early leaves it running.
    song_.core->stop();
    Pump();
  }

  // Stage units to window pixels, halved and cut to whole pixels. (602, 502) becomes pixel (301,
  // 251), while an odd unit is lost: 105 becomes pixel 52, which is unit 104 again. Tests
  // therefore use even coordinates where the exact result matters.
  static wxPoint At(const cv::Point2f& stage) {
    return wxPoint(static_cast<int>(stage.x / 2), static_cast<int>(stage.y / 2));
  }

  // Delivers the event straight to the stage's handlers, so its effect is there on return. Ctrl
  // belongs to the single event: a gesture with Ctrl has to pass it at each step. Edits posted to
  // the parent still need a Pump before they can be counted.
  void Mouse(wxEventType type, const cv::Point2f& stage, bool ctrl = false) {
    wxMouseEvent event(type);
    event.SetPosition(At(stage));
    event.SetControlDown(ctrl);
    event.SetEventObject(player_);
    player_->GetEventHandler()->ProcessEvent(event);
  }
  // Press, move through the points, release; the recorded commands afterwards.
  void Drag(const cv::Point2f& from, const std::vector<cv::Point2f>& through) {
    Mouse(wxEVT_LEFT_DOWN, from);
    for (const cv::Point2f& p : through) Mouse(wxEVT_MOTION, p);
    // With no points the release falls where the press was, which makes the call a plain click.
    // Otherwise the release repeats the last point, so it adds no motion of its own.
    Mouse(wxEVT_LEFT_UP, through.empty() ? from : through.back());
    Pump();
  }

  // The tests call DragOver, Drop and OnLeave on the target directly, with a format and the raw
  // bytes. This checks the decisions without running a drag through the desktop.
  Player::DropTarget& Target() { return *static_cast<Player::DropTarget*>(player_->GetDropTarget()); }

  // Lets wxWidgets write the list in its own transfer layout, so the stage parses the same bytes
  // as from a real drag of files. The buffer has to be exactly GetDataSize() long, as GetDataHere
  // gets no length.
  static std::string Files(const std::vector<std::wstring>& paths) {
    wxFileDataObject files;
    for (const auto& path : paths) files.AddFile(path);
    std::string bytes(files.GetDataSize(), '\0');
    files.GetDataHere(bytes.data());
    return bytes;
  }
  template <class T>
  static std::string Bytes(const T& value) {
    // The bytes as they lie in memory, padding included, so T has to be trivially copyable. The
    // MIDI tests rely on this when they change single bytes by their offset.
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
  }

  core::ItemSelection Selection() const { return session_->ui_layer()->selection(); }
  void Select(const core::ItemSelection& selection) { session_->ui_layer()->set_selection(selection); }
  // The passing hints of a drag: whether one is going on, the item it would act on, and the place
  // where a cell would be inserted. They are apart from the selection, which a drop may change for
  // good.
  core::UIState Hints() const { return session_->ui_layer()->selection_snapshot(); }

  // Replaces the popup: records the menu and answers `choice` (wxID_NONE to dismiss it).
  void AnswerMenus(ShownMenu& shown, int choice = wxID_NONE) {
    // Holds `shown` by reference, so the ShownMenu has to live as long as menus can open. A second
    // call replaces the first, which is how a test gives each right click its own answer.
    TheApp().popup_menu_function = [&shown, choice](wxWindow*, wxMenu* menu, const wxPoint&) {
      ++shown.shows;
      shown.entries.clear();
      for (wxMenuItem* item : menu->GetMenuItems()) {
        // The label without mnemonics and accelerators, so that tests compare plain words.
        const std::string label = item->GetItemLabelText().utf8_string();
        shown.entries.push_back(item->IsEnabled() ? label : "(" + label + ")");
      }
      return choice;
    };
  }
  // Both halves are needed: the press settles the selection and the release opens the menu. The
  // replaced popup answers at once, so the chosen edit has been made when this returns, and the
  // Pump delivers its command.
  void RightClick(const cv::Point2f& stage, bool ctrl = false) {
    Mouse(wxEVT_RIGHT_DOWN, stage, ctrl);
    Mouse(wxEVT_RIGHT_UP, stage, ctrl);
    Pump();
  }

  // The same with the real pointer (and the real Ctrl key) over the shown stage.
  void PointerRightClick(const cv::Point2f& stage, bool ctrl = false) {
    // Input from the simulator goes to whatever window is under the pointer, so the frame is
    // raised first and each step gets time to arrive. Callers hold a DisplayLock and a
    // ParkPointer, because the pointer is shared by the whole display.
    frame_.get()->Raise();
    Pump(50);
    wxUIActionSimulator sim;
    sim.MouseMove(player_->ClientToScreen(At(stage)));
    Pump(50);
    if (ctrl) sim.KeyDown(WXK_CONTROL);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Pump(100);
    // Released again at once, since a key left down would turn the clicks that follow into Ctrl
    // clicks.
    if (ctrl) sim.KeyUp(WXK_CONTROL);
    Pump(50);
  }

  void SetTempo(float tempo) {
    core::Session::Lock lock(*session_);
    session_->set_tempo(tempo);
  }
  float Tempo() const {
    core::Session::Lock lock(*session_);
    return session_->tempo();
  }

  yoreva::testing::LogCapture quiet_;
  TestFrame frame_;
  Config config_;
  // Declared after config_, which its core is created from, so the configuration is there before
  // the core and is destroyed after it.
  testing::StageSong song_{core::Core::create(config_)};
  // The engine's renderer for the tests that start it: it outlives their bodies.
  yoreva::testing::GLTestRenderer renderer_{64, 48};
  Recorder* recorder_ = nullptr;
  Player* player_ = nullptr;
  std::shared_ptr<core::SceneSession> session_;
};

// ----- drops -----

TEST_F(StageEditTest, AnImageFileOnEmptyStageBecomesASelectedIconCentredOnThePointInOneUndoStep) {
  // The longer side of a dropped picture comes to 200 units: 400 x 100 pixels become 200 x 50.
  // Centred on (960, 540) that starts at (960 - 100, 540 - 25) = (860, 515).
  const std::wstring image = song_.Png("IMG.PNG", 400, 100);
  const std::string files = Files({image});
  const wxDataFormat format(wxDF_FILENAME);
  EXPECT_EQ(Target().DragOver(format, files, At({960, 540})), wxDragCopy);
  EXPECT_TRUE(Hints().dragging);
  // Asked for a move, the target still answers copy: the source keeps its file.
  EXPECT_EQ(Target().Drop(format, files, At({960, 540}), wxDragMove), wxDragCopy);
  Pump();
  const auto icons = song_.Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(song_.RectOf(icons[0]), (Rect2f{860, 515, 200, 50}));
  EXPECT_EQ(Selection(), core::ItemSelection(icons[0]));
  // The hint set by DragOver has to be cleared by the drop itself, as no OnLeave is sent here.
  EXPECT_FALSE(Hints().dragging);
  ASSERT_EQ(recorder_->commands.size(), 1u);
  recorder_->commands[0]->Undo();
  EXPECT_TRUE(song_.Icons().empty());
}

TEST_F(StageEditTest, OnlyTheFirstFileCountsAndItsWholeEndingDecides) {
  const std::wstring image = song_.Png("IMG.PNG", 40, 40);
  const std::wstring text = (song_.dir / "notes.txt").wstring();
  yoreva::testing::write_file(song_.dir / "notes.txt", "text");
  const std::wstring fake = (song_.dir / "x.png.txt").wstring();
  yoreva::testing::write_file(song_.dir / "x.png.txt", "text");
  const wxDataFormat format(wxDF_FILENAME);
  // The first list has ".png" inside a name that ends in ".txt"; the second has a usable picture,
  // but only in second place. DragOver and Drop are both asked, since the drop must not depend on
  // an earlier refusal.
  for (const auto& list : {std::vector<std::wstring>{fake}, std::vector<std::wstring>{text, image}}) {
    EXPECT_EQ(Target().DragOver(format, Files(list), At({500, 500})), wxDragNone);
    EXPECT_EQ(Target().Drop(format, Files(list), At({500, 500}), wxDragCopy), wxDragNone);
  }
  Pump();
  EXPECT_TRUE(song_.Icons().empty());
  EXPECT_TRUE(recorder_->commands.empty());
}

TEST_F(StageEditTest, ASoundOnEmptyStageIsRefusedAndOnAnIconItIsOneUndoStep) {
  const auto icon = song_.AddIcon({100, 100, 200, 200}, song_.Png("a.png", 20, 20));
  const std::string sound = Files({song_.Wav("[kit] Kick.WAV")});
  const wxDataFormat format(wxDF_FILENAME);
  EXPECT_EQ(Target().DragOver(format, sound, At({1500, 900})), wxDragNone);
  EXPECT_EQ(Target().Drop(format, sound, At({1500, 900}), wxDragCopy), wxDragNone);
  Pump();
  EXPECT_TRUE(recorder_->commands.empty());
  EXPECT_EQ(song_.Icons().size(), 1u);

  Select(core::ItemSelection(icon));
  // The answer depends on the item under the point: the same bytes were refused on empty stage
  // just above.
  EXPECT_EQ(Target().DragOver(format, sound, At({200, 200})), wxDragCopy);
  // A drag that hints an item clears the selection while it passes.
  EXPECT_FALSE(Selection().HasItems());
  EXPECT_EQ(std::get<std::shared_ptr<core::Icon>>(Hints().focus), icon);
  EXPECT_EQ(Target().Drop(format, sound, At({200, 200}), wxDragCopy), wxDragCopy);
  Pump();
  ASSERT_EQ(recorder_->commands.size(), 1u);
  {
    // The scope gives the icon's lock back before the selection and the hints are read.
    core::ItemLock lock(*icon);
    EXPECT_EQ(icon->action(lock), core::ActionSound);
  }
  // The drop selects the icon again, after the passing drag had emptied the selection, and takes
  // the hint away.
  EXPECT_EQ(Selection(), core::ItemSelection(icon));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Hints().focus));
}

TEST_F(StageEditTest, APayloadIsTakenOnlyUnderATokenOfThisProcessAndInItsOwnSize) {
  auto source = std::make_shared<ImageSourceData>();
  source->entry = song_.Entry(song_.Png("lib.png", 30, 30));
  ImageSourceDataObject dragged;
  dragged.SetSharedPtr(source);
  // The payload is an 8-byte token that stands for the shared data, not the data itself. The
  // object that handed it out stays in scope until the last drop.
  const std::string token(static_cast<const char*>(dragged.GetData()), dragged.GetSize());
  ASSERT_EQ(token.size(), 8u);
  const wxDataFormat format(ImageSourceDataObject::kFormat);

  std::string forged = token;
  // Flips bits in one byte, so the token is certain to differ while its length stays right. Only
  // its value can be the reason for the refusal.
  forged[0] = static_cast<char>(forged[0] ^ 0x5a);
  // A wrong value, half the length and twice the length. The genuine token is accepted at the end
  // of the test, which shows that these bytes, and not the point or the format, were refused.
  for (const std::string& bad : {forged, token.substr(0, 4), std::string(16, '\x01')}) {
    EXPECT_EQ(Target().DragOver(format, bad, At({300, 300})), wxDragNone);
    EXPECT_EQ(Target().Drop(format, bad, At({300, 300}), wxDragCopy), wxDragNone);
  }
  // The same is true of the other kinds of 8-byte payload.
  for (const char* other : {SoundSourceDataObject::kFormat, BlockElementDataObject::kFormat,
                            VisualEffectDataObject::kFormat}) {
    EXPECT_EQ(Target().Drop(wxDataFormat(other), forged, At({300, 300}), wxDragCopy), wxDragNone) << other;
  }
  Pump();
  EXPECT_TRUE(song_.Icons().empty());
  EXPECT_TRUE(song_.scene->visual_effects.empty());

  EXPECT_EQ(Target().DragOver(format, token, At({300, 300})), wxDragCopy);
  EXPECT_EQ(Target().Drop(format, token, At({300, 300}), wxDragCopy), wxDragCopy);
  EXPECT_EQ(song_.Icons().size(), 1u);
}

// The block keeps its width of 200 and takes the proportions of the 80 x 40 picture, so its height
// becomes 200 * 40 / 80 = 100. It stays centred on y = 500, which moves its top from 400 to 450.
TEST_F(StageEditTest, AnImageOverACellHintsItsBlockAndTheDropGivesTheBlockThePicture) {
  const auto block = song_.AddBlock({400, 400, 200, 200}, 2);
  const std::string files = Files({song_.Png("wide.png", 80, 40)});
  const wxDataFormat format(wxDF_FILENAME);
  EXPECT_EQ(Target().DragOver(format, files, At({500, 450})), wxDragCopy);
  // The point is over the upper cell, yet the hint names the block, because a picture goes to the
  // block as a whole.
  EXPECT_EQ(std::get<std::shared_ptr<core::Block>>(Hints().focus), block);
  EXPECT_EQ(Target().DragOver(format, files, At({1500, 900})), wxDragCopy);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Hints().focus));
  // The last DragOver was over empty stage, so the drop has to find its target from its own point
  // and not from the hint left behind.
  EXPECT_EQ(Target().Drop(format, files, At({500, 450}), wxDragCopy), wxDragCopy);
  Pump();
  EXPECT_EQ(song_.RectOf(block), (Rect2f{400, 450, 200, 100}));
  EXPECT_EQ(recorder_->commands.size(), 1u);
  Target().OnLeave();
  EXPECT_FALSE(Hints().dragging);
}

TEST_F(StageEditTest, ABlockFileOnABlockGivesItTheFilesLookKeepsItsCellsAndRecordsNothing) {
  const auto block = song_.AddBlock({400, 400, 200, 200}, 3);
  core::model::YorevaSoundSet::Block record;
  record.id = "stored";
  record.image = L"look.png";
  record.position = Rect2f{0, 0, 300, 40};
  // One element and a rectangle of 300 x 40, both unlike the block on the stage with its three
  // cells and 200 x 200. A value taken over by mistake would show in the checks below.
  record.elements.resize(1);
  const std::wstring path = (song_.dir / "look.yblc").wstring();
  {
    auto zip = std::make_shared<core::ResourceZip>(path);
    ASSERT_TRUE(zip->add_entry(L"look.png", song_.Entry(song_.Png("look.png", 30, 10))));
    // Returns 0 on success. The picture is added to the archive first, and nothing is on disk
    // until write_out.
    ASSERT_EQ(core::model::yss::save_block(zip, record), 0);
    ASSERT_TRUE(zip->write_out({}));
  }
  const std::string files = Files({path});
  const wxDataFormat format(wxDF_FILENAME);
  EXPECT_EQ(Target().DragOver(format, files, At({500, 450})), wxDragCopy);
  EXPECT_EQ(std::get<std::shared_ptr<core::Block>>(Hints().focus), block);
  // The answer is none although the look has changed, so the result of a drop cannot be read as
  // "nothing happened". The checks below look at the block itself.
  EXPECT_EQ(Target().Drop(format, files, At({500, 450}), wxDragCopy), wxDragNone);
  Pump();
  {
    core::ItemLock lock(*block);
    EXPECT_TRUE(block->image(lock)) << "the block shows the file's picture";
    EXPECT_EQ(block->elements.size(), 3u);
    EXPECT_EQ(block->position(lock), (Rect2f{400, 400, 200, 200}));
  }
  EXPECT_EQ(song_.Blocks().size(), 1u);
  EXPECT_EQ(Selection(), core::ItemSelection(block));
  EXPECT_TRUE(recorder_->commands.empty()) << "the new look is not an edit that can be undone";

  // On empty stage the file is a new block, as one undoable edit.
  EXPECT_EQ(Target().Drop(format, files, At({1500, 900}), wxDragCopy), wxDragCopy);
  Pump();
  ASSERT_EQ(song_.Blocks().size(), 2u);
  // A new block takes its size from the file, 300 x 40, and is centred on the point: 1500 - 150 =
  // 1350 and 900 - 20 = 880.
  EXPECT_EQ(song_.RectOf(song_.Blocks()[1]), (Rect2f{1350, 880, 300, 40}));
  EXPECT_EQ(recorder_->commands.size(), 1u);
}

TEST_F(StageEditTest, AnEffectDroppedAnywhereOnTheStageGoesToTheEndOfTheScenesChain) {
  // The effects' shaders are built by the engine's thread.
  song_.core->setRenderer(&renderer_);
  // Has to run before the first drop. The renderer belongs to the fixture, so it is still there if
  // the test ends early and the fixture stops the engine.
  song_.core->start();
  const std::wstring path = (song_.dir / "tint.yvfx").wstring();
  {
    auto zip = std::make_shared<core::ResourceZip>(path);
    ASSERT_EQ(core::model::yss::save_shader(zip, {L"Tint", yoreva::testing::kTintConf, yoreva::testing::kTintVertex,
                                                  L"", yoreva::testing::kTintFragment}),
              0);
    ASSERT_TRUE(zip->write_out({}));
  }
  const auto icon = song_.AddIcon({100, 100, 200, 200}, song_.Png("a.png", 20, 20));
  const std::string files = Files({path});
  const wxDataFormat format(wxDF_FILENAME);
  const auto chain = [&] {
    // The engine is running, so the chain is copied under the scene's lock and compared afterwards
    // without it.
    boost::shared_lock<core::Scene::Mutex> lock(song_.scene->mutex);
    return song_.scene->visual_effects;
  };
  // Over an icon as over empty stage, the whole stage is the target.
  for (const cv::Point2f& at : {cv::Point2f(200, 200), cv::Point2f(1500, 900)}) {
    EXPECT_EQ(Target().DragOver(format, files, At(at)), wxDragCopy);
    // The hint for the whole stage, a third kind beside an item and none at all. It shows over the
    // icon too, since an effect belongs to the scene.
    EXPECT_TRUE(std::holds_alternative<core::UIState::all>(Hints().focus));
    const auto before = chain();
    EXPECT_EQ(Target().Drop(format, files, At(at), wxDragCopy), wxDragCopy);
    const auto after = chain();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the new effect goes last";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Hints().focus));
  }
  EXPECT_EQ(song_.Icons(), core::Scene::IconList{icon});
  Pump();
  EXPECT_EQ(recorder_->commands.size(), 2u);
  // The session is taken off before the engine stops. The fixture does both again, which covers a
  // test that returns early at an ASSERT.
  song_.core->setSession(core::ui_thread_tag{}, nullptr);
  song_.core->stop();
}

TEST_F(StageEditTest, ACellDroppedBeyondTheLastCentreMovesToTheEndAndOntoItsOwnPlaceChangesNothing) {
  const auto block = song_.AddBlock({0, 0, 100, 300}, 3);  // centres at y 50, 150, 250
  const auto cells = song_.Cells(block);
  BlockElementDataObject dragged;
  dragged.SetSharedPtr(std::make_shared<BlockElementDragData>(cells[0]));
  const std::string token(static_cast<const char*>(dragged.GetData()), dragged.GetSize());
  const wxDataFormat format(BlockElementDataObject::kFormat);

  // Only the height decides while a cell is dragged: x = 1000 is far beside the block, and y = 120
  // lies between the centres at 50 and 150, so the cell would go before the second one.
  EXPECT_EQ(Target().DragOver(format, token, At({1000, 120})), wxDragCopy);
  EXPECT_EQ(Hints().insert_block, block);
  EXPECT_EQ(Hints().insert_element, cells[1]);
  // y = 20 is above the first centre, so the first cell would go before itself. The drop is
  // accepted, but no empty undo step may be recorded.
  EXPECT_EQ(Target().Drop(format, token, At({50, 20}), wxDragCopy), wxDragCopy);
  Pump();
  EXPECT_TRUE(recorder_->commands.empty());
  // y = 280 is past the last centre at 250, so there is no cell to insert before and the dragged
  // one goes to the end.
  EXPECT_EQ(Target().Drop(format, token, At({50, 280}), wxDragCopy), wxDragCopy);
  Pump();
  EXPECT_EQ(song_.Cells(block), (core::Block::ElementList{cells[1], cells[2], cells[0]}));
  EXPECT_EQ(recorder_->commands.size(), 1u);
  EXPECT_EQ(Hints().insert_block, nullptr);
}

// What the drag of a cell shows under the pointer: the cell is pressed at its centre with the
// pointer, the picture that follows the pointer is read back, and Escape ends the drag.
wxImage DragPictureOfCell(Player* player, wxWindow* frame, const wxPoint& centre) {
  // Keeps others off the display for as long as the real pointer is in use; the guard after it
  // looks after the pointer.
  yoreva::testing::DisplayLock display;
  yoreva::testing::ParkPointer park;
  frame->Raise();
  Pump(100);
  wxImage shown;
  wxTimer user;
  int step = 0;
  // The step at which Escape was sent, or 0 before that. It gives the drag one more tick to end
  // before the button is released.
  int ending = 0;
  // The drag runs a loop of its own inside the press, so code after the press would not run until
  // it had ended. A timer still fires in that loop and plays the user: press, three moves, wait
  // for the picture, Escape, release.
  user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxUIActionSimulator sim;
    ++step;
    if (step == 1) {
      sim.MouseDown();
    } else if (step <= 4) {
      sim.MouseMove(centre + wxPoint(40 * step, 30 * step));
    } else if (ending > 0) {
      sim.MouseUp();
      user.Stop();
    } else if (shown.IsOk() || step > 60) {
      // Escape comes before the release, so the cell is not dropped and the block is unchanged for
      // the next name. After step 60, three seconds at 50 ms a step, the wait is given up.
      sim.Char(WXK_ESCAPE);
      ending = step;
    } else {
      for (wxWindow* child : player->GetChildren()) {
        // The picture is a popup window among the stage's children, so it is found by its type and
        // read back once it is on the screen.
        if (dynamic_cast<wxPopupWindow*>(child) && child->IsShownOnScreen()) shown = yoreva::testing::ReadBack(child);
      }
    }
  });
  wxUIActionSimulator().MouseMove(centre);
  Pump(50);
  user.Start(50);
  // Bounded, so a drag that never ends cannot hang the test. If no picture was seen, the image
  // returned is not valid, and the caller has to check IsOk().
  yoreva::testing::PumpUntil([&] { return !user.IsRunning(); }, 6000);
  user.Stop();
  Pump(100);
  return shown;
}

// The label of a cell's drag picture as the user should see it: `text` in white, in the stage's
// font made bold, centred on the height of the 92 x 30 label area, over the picture's black.
wxImage DragLabel(wxWindow* stage, const wxString& text) {
  wxBitmap bitmap(92, 30, 24);
  {
    // The scope ends the device context, which has to let go of the bitmap before it is converted.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Takes the font from the stage itself, so the expected label follows the fonts of the machine
    // the test runs on.
    dc.SetFont(stage->GetFont().Bold());
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(text, wxRect(0, 0, 92, 30), wxALIGN_CENTER_VERTICAL);
  }
  return bitmap.ConvertToImage();
}

// The pixels of `label` that differ clearly from the picture's label area (28, 0, 92 x 30).
int DifferingPixels(const wxImage& picture, const wxImage& label) {
  // White on black has the same value in all three channels, so green alone is enough. The picture
  // has to be at least 28 + 92 = 120 pixels wide and 30 high.
  int differing = 0;
  for (int y = 0; y < label.GetHeight(); ++y) {
    for (int x = 0; x < label.GetWidth(); ++x) {
      const int shown = picture.GetGreen(28 + x, y);
      // A difference of up to 96 of 255 is put down to the smoothing of the letters' edges.
      if (std::abs(shown - label.GetGreen(x, y)) > 96) ++differing;
    }
  }
  return differing;
}

// A sound cell dragged off its block shows the text inside the first brackets of its name, or
// its whole name when it has none.
TEST_F(StageEditTest, ASoundCellsDragPictureShowsTheTextInsideTheFirstBracketsOfItsName) {
  const auto block = song_.AddBlock({0, 0, 200, 200}, 1);
  const auto cell = song_.Cells(block)[0];
  {
    core::ItemLock lock(*cell);
    // The cell gets a sound so that its drag picture carries a label. The sound stays the same for
    // all cases; only the name is changed in the loop.
    cell->set_sound_entry(lock, core::load_sound_entry(song_.model, song_.Entry(song_.Wav("kick.wav"))));
  }
  struct Case {
    const wchar_t* name;
    const char* shown;
  };
  for (const Case& c : {Case{L"[Drums] Kick", "Drums"}, Case{L"Snare [tight] [wet]", "tight"}, Case{L"Kick", "Kick"}}) {
    SCOPED_TRACE(c.shown);
    {
      core::ItemLock lock(*cell);
      cell->set_name(lock, c.name);
    }
    const wxImage picture = DragPictureOfCell(player_, frame_.get(), player_->ClientToScreen(At({100, 100})));
    ASSERT_TRUE(picture.IsOk());
    // Five pixels of the 92 * 30 = 2760 may differ. A wrong text, or the right one at another
    // place, changes far more.
    EXPECT_LE(DifferingPixels(picture, DragLabel(player_, c.shown)), 5);
  }
}

// A real drag with the pointer, pressed on a cell's centre and let go past the centre of the
// block's last cell: the cell goes to the end of its block as one undo step, and the drag's
// token is gone once the drag has ended.
TEST_F(StageEditTest, ACellDraggedFromItsCentreWithThePointerGoesToTheEndOfItsBlock) {
  yoreva::testing::DisplayLock display;
  yoreva::testing::ParkPointer park;
  const auto block = song_.AddBlock({0, 0, 100, 300}, 3);  // centres at y 50, 150, 250
  const auto cells = song_.Cells(block);
  frame_.get()->Raise();
  Pump(100);
  // The path leads from the first cell's centre to y = 290, past the last centre at 250, which is
  // the place behind all the others.
  const wxPoint from = player_->ClientToScreen(At({50, 50}));
  const wxPoint to = player_->ClientToScreen(At({50, 290}));
  // The press starts the drag at once, so the pointer is walked from a timer that runs inside
  // the drag's own loop.
  wxTimer walker;
  int step = 0;
  walker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxUIActionSimulator sim;
    ++step;
    if (step == 1) {
      sim.MouseDown();
    } else if (step <= 11) {
      // Steps 2 to 11 walk a tenth of the way each. The way is 120 pixels down, so each step is 12
      // pixels, and step 11 stands on the target. Step 12 does nothing, which lets the last move
      // arrive before the release.
      sim.MouseMove(from + (to - from) * (step - 1) / 10);
    } else if (step == 13) {
      sim.MouseUp();
    } else if (!recorder_->commands.empty()) {
      walker.Stop();  // dropped
    } else if (step > 90) {
      // A way out when no drop was recorded after 90 steps, 2.7 seconds: Escape ends the drag's
      // loop, and the checks below then fail instead of hanging.
      sim.Char(WXK_ESCAPE);
      walker.Stop();
    }
  });
  wxUIActionSimulator().MouseMove(from);
  Pump(50);
  walker.Start(30);
  EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return !recorder_->commands.empty(); }, 5000));
  walker.Stop();
  Pump(50);
  EXPECT_EQ(song_.Cells(block), (core::Block::ElementList{cells[1], cells[2], cells[0]}));
  EXPECT_EQ(Selection(), core::ItemSelection(cells[0]));
  EXPECT_EQ(recorder_->commands.size(), 1u);
  // The count covers the whole process, so a token left over from this drag would show here.
  EXPECT_EQ(DragObjectCount(), 0u);
}

TEST_F(StageEditTest, MidiPayloadsGoToTheItemOrBlockUnderThePointInTheirOwnSize) {
  const auto block = song_.AddBlock({400, 400, 200, 200}, 1);
  core::MidiMessage note;
  note.kind = core::MidiMessage::NoteOn;
  note.number = 64;
  note.value = 90;
  const wxDataFormat midi(MidiSourceDataObject::kFormat);
  // Cut to 12 of its 16 bytes. The next line sends the whole message to empty stage, where there
  // is no item to take it.
  EXPECT_EQ(Target().Drop(midi, Bytes(note).substr(0, 12), At({500, 500}), wxDragCopy), wxDragNone);
  EXPECT_EQ(Target().Drop(midi, Bytes(note), At({100, 100}), wxDragCopy), wxDragNone);
  EXPECT_EQ(Target().Drop(midi, Bytes(note), At({500, 500}), wxDragCopy), wxDragCopy);
  {
    const auto cell = song_.Cells(block)[0];
    core::ItemLock lock(*cell);
    EXPECT_EQ(cell->midi_message(lock), note);
  }
  const ControlChangeBlock range{0, 7, 1, 3};
  const wxDataFormat cc(MidiSourceDataCCBlockObject::kFormat);
  EXPECT_EQ(Target().DragOver(cc, Bytes(range), At({500, 500})), wxDragCopy);
  EXPECT_EQ(Target().Drop(cc, Bytes(range), At({500, 500}), wxDragCopy), wxDragCopy);
  Pump();
  // The range covers the values 1, 2 and 3. The block ends with three cells, not four, so the cell
  // it had before is used for one of them.
  EXPECT_EQ(song_.Cells(block).size(), 3u);
  EXPECT_EQ(Selection(), core::ItemSelection(block));
  EXPECT_EQ(recorder_->commands.size(), 2u);
}

// The MIDI payloads may come from another program: a payload of another size, or with a kind,
// channel, number, value or note duration out of its range, is refused over the stage and at the
// drop; the padding bytes of a message are not read.
TEST_F(StageEditTest, MidiPayloadsOfAnotherSizeOrWithAFieldOutOfItsRangeAreRefused) {
  const auto block = song_.AddBlock({400, 400, 200, 200}, 2);
  const auto cells = song_.Cells(block);
  core::MidiMessage note;
  note.kind = core::MidiMessage::NoteOn;
  note.channel = 2;
  note.number = 64;
  note.value = 90;
  // The lowest duration that is accepted: the last drop of this test carries it, while -2 is
  // refused.
  note.duration = -1;
  const std::string message = Bytes(note);
  const std::string range = Bytes(ControlChangeBlock{3, 7, 1, 3});
  // Returns a copy with one byte replaced, so each case differs from a valid payload in a single
  // field.
  const auto with = [](std::string bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value);
    return bytes;
  };
  const wxDataFormat midi(MidiSourceDataObject::kFormat);
  const wxDataFormat cc(MidiSourceDataCCBlockObject::kFormat);
  struct Case {
    const char* what;
    const wxDataFormat& format;
    std::string payload;
  };
  // The offsets follow the layout of a message: kind in bytes 0 to 3, channel at 4, number at 8,
  // value at 9, duration from 12, low byte first. A duration of -1 is FF FF FF FF, so FE in byte
  // 12 makes it -2.
  const Case cases[] = {
      {"no message", midi, ""},
      {"a message of 15 bytes", midi, message.substr(0, 15)},
      {"a message of 17 bytes", midi, message + '\0'},
      {"kind 0", midi, with(message, 0, 0)},
      {"kind 3", midi, with(message, 0, 3)},
      {"a kind with its high byte set", midi, with(message, 3, 1)},
      {"channel 16", midi, with(message, 4, 16)},
      {"note 128", midi, with(message, 8, 128)},
      {"velocity 255", midi, with(message, 9, 255)},
      {"a note of duration -2", midi, with(message, 12, 0xFE)},
      {"a range of 3 bytes", cc, range.substr(0, 3)},
      {"a range of 5 bytes", cc, range + '\0'},
      {"range channel 16", cc, with(range, 0, 16)},
      {"controller 128", cc, with(range, 1, 128)},
      {"first value 128", cc, with(range, 2, 128)},
      {"last value 200", cc, with(range, 3, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Target().DragOver(c.format, c.payload, At({500, 500})), wxDragNone);
    EXPECT_EQ(Target().Drop(c.format, c.payload, At({500, 500}), wxDragCopy), wxDragNone);
  }
  Pump();
  // Neither the cells nor their messages may have changed: a refusal has to come before anything
  // is written.
  EXPECT_EQ(song_.Cells(block), cells);
  for (const auto& cell : cells) {
    core::ItemLock lock(*cell);
    EXPECT_EQ(cell->midi_message(lock), core::MidiMessage());
  }
  EXPECT_TRUE(recorder_->commands.empty());

  std::string padded = message;
  // Bytes 5 to 7 and 10 to 11 lie between the fields. Filled with other values they must neither
  // cause a refusal nor show up in the message that is stored.
  for (const std::size_t at : {5, 6, 7, 10, 11}) padded[at] = '\x5a';
  EXPECT_EQ(Target().Drop(midi, padded, At({500, 450}), wxDragCopy), wxDragCopy);
  core::ItemLock lock(*cells[0]);
  EXPECT_EQ(cells[0]->midi_message(lock), note);
}

TEST_F(StageEditTest, WithoutASessionNothingIsTaken) {
  // Takes away the session that the fixture has set; the song and its scene are still there, so
  // only the missing session can be the reason for the refusals.
  song_.core->setSession(core::ui_thread_tag{}, nullptr);
  const std::string files = Files({song_.Png("IMG.PNG", 40, 40)});
  EXPECT_EQ(Target().DragOver(wxDataFormat(wxDF_FILENAME), files, At({500, 500})), wxDragNone);
  EXPECT_EQ(Target().Drop(wxDataFormat(wxDF_FILENAME), files, At({500, 500}), wxDragCopy), wxDragNone);
  EXPECT_TRUE(song_.Icons().empty());
}

// ----- the mouse -----

TEST_F(StageEditTest, AClickWithoutMotionSelectsAndRecordsNothing) {
  const auto icon = song_.AddIcon({100, 100, 200, 200}, song_.Png("a.png", 20, 20));
  Drag({200, 200}, {});
  EXPECT_EQ(Selection(), core::ItemSelection(icon));
  EXPECT_TRUE(recorder_->commands.empty());
  // The press takes the mouse, and a release without motion has to give it back as well.
  EXPECT_FALSE(player_->HasCapture());
  // On empty stage the selection empties.
  Drag({1500, 900}, {});
  EXPECT_FALSE(Selection().HasItems());
}

TEST_F(StageEditTest, AGroupDraggedRightStopsAtTheStagesEdgeAsOneUndoStep) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({100, 400, 100, 100}, picture);
  const auto b = song_.AddIcon({300, 500, 100, 100}, picture);  // the group is 300 wide
  core::ItemSelection both(a);
  both.AddIcon(b);
  Select(both);
  // The group reaches from 100 to 400, so it can move right by 1920 - 400 = 1520 at most. The
  // second motion asks for 4850 and is cut to that for both icons, which keeps their distance of
  // 200.
  Drag({150, 450}, {{600, 450}, {5000, 450}});
  EXPECT_EQ(song_.RectOf(b), (Rect2f{1820, 500, 100, 100}));
  EXPECT_EQ(song_.RectOf(a), (Rect2f{1620, 400, 100, 100}));
  ASSERT_EQ(recorder_->commands.size(), 1u);
  recorder_->commands[0]->Undo();
  EXPECT_EQ(song_.RectOf(a), (Rect2f{100, 400, 100, 100}));
  EXPECT_EQ(song_.RectOf(b), (Rect2f{300, 500, 100, 100}));
}

TEST_F(StageEditTest, OfThreeSelectedIconsAClickOnOneLeavesItAloneAndADragMovesAll) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({0, 0, 100, 100}, picture);
  const auto b = song_.AddIcon({200, 0, 100, 100}, picture);
  const auto c = song_.AddIcon({400, 0, 100, 100}, picture);
  core::ItemSelection all(a);
  all.AddIcon(b);
  all.AddIcon(c);
  Select(all);
  // The press on one of the three must not narrow the selection at once, or the drag would move
  // that icon alone. Narrowing waits for a release without motion, as in the second Drag.
  Drag({250, 50}, {{260, 60}});
  EXPECT_EQ(Selection().items.size(), 3u);
  EXPECT_EQ(song_.RectOf(c), (Rect2f{410, 10, 100, 100}));
  Drag({260, 60}, {});
  EXPECT_EQ(Selection(), core::ItemSelection(b));
}

TEST_F(StageEditTest, TheBottomRightCornerOfAWideIconResizesItAlongItsWidth) {
  const auto icon = song_.AddIcon({400, 400, 200, 100}, song_.Png("wide.png", 40, 20));
  // The handles work on the selected item, so the icon is selected before its corner is pressed.
  Select(core::ItemSelection(icon));
  // The handles are three window pixels, six units, around each corner.
  Drag({602, 502}, {{700, 502}});
  // The new width is measured from the fixed left edge to the pointer, 700 - 400 = 300, not from
  // the way travelled, which is only 98. The height follows by the same factor of 1.5.
  EXPECT_EQ(song_.RectOf(icon), (Rect2f{400, 400, 300, 150}));
  EXPECT_EQ(recorder_->commands.size(), 1u);

  // A picture higher than wide: only the vertical motion counts.
  const auto tall = song_.AddIcon({1000, 100, 100, 200}, song_.Png("tall.png", 20, 40));
  Select(core::ItemSelection(tall));
  // The height becomes 400 - 100 = 300, a factor of 1.5, and the width 150. The 400 units to the
  // right have no effect.
  Drag({1100, 300}, {{1500, 400}});
  EXPECT_EQ(song_.RectOf(tall), (Rect2f{1000, 100, 150, 300}));
}

// A press on a corner reads the size of what the item shows under the item's lock and makes no
// frame of its picture there (the audio thread fires the items under their locks): the resize
// still follows the picture's longer side, an icon's frame's as a block's picture's.
TEST_F(StageEditTest, ACornerPressReadsThePicturesSizeWithoutMakingAFrameUnderTheLock) {
  const auto icon = song_.AddIcon({400, 400, 100, 200}, song_.Png("tall.png", 20, 40));
  const auto block = song_.AddBlock({1000, 100, 200, 100}, 1);
  {
    const auto wide = core::ImageResource::make(song_.Entry(song_.Png("wide.png", 40, 20)));
    std::vector<std::uint8_t> work;
    // Loaded before the lock is taken, so the block's lock is held only for the assignment.
    ASSERT_TRUE(wide->load(work, song_.core->getShared()));
    core::ItemLock lock(*block);
    block->set_image(lock, wide);
  }
  const struct {
    core::ItemSelection selection;
    std::shared_ptr<core::IPositionItem> item;
    cv::Point2f corner, to;
    Rect2f resized;
  } cases[] = {{core::ItemSelection(icon), icon, {500, 600}, {900, 700}, {400, 400, 150, 300}},
               {core::ItemSelection(block), block, {1200, 200}, {1400, 900}, {1000, 100, 400, 200}}};
  for (const auto& c : cases) {
    Select(c.selection);
    // Only the press runs inside the check. The motion and the release after it show that the size
    // read there was the right one.
    EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { Mouse(wxEVT_LEFT_DOWN, c.corner); }), "");
    Mouse(wxEVT_MOTION, c.to);
    Mouse(wxEVT_LEFT_UP, c.to);
    Pump();
    EXPECT_EQ(song_.RectOf(c.item), c.resized);
  }
}

TEST_F(StageEditTest, CtrlClickTogglesTheSelectionWithoutMovingAnything) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({0, 0, 100, 100}, picture);
  const auto b = song_.AddIcon({200, 0, 100, 100}, picture);
  Select(core::ItemSelection(a));
  Mouse(wxEVT_LEFT_DOWN, {250, 50}, true);
  // A motion of 200 units that would move the icon without Ctrl. Its rectangle is compared at the
  // end.
  Mouse(wxEVT_MOTION, {450, 250}, true);
  Mouse(wxEVT_LEFT_UP, {450, 250}, true);
  core::ItemSelection both(a);
  both.AddIcon(b);
  EXPECT_EQ(Selection(), both);
  // The second click on a selected icon takes it out again and leaves the other one selected.
  Mouse(wxEVT_LEFT_DOWN, {50, 50}, true);
  Mouse(wxEVT_LEFT_UP, {50, 50}, true);
  EXPECT_EQ(Selection(), core::ItemSelection(b));
  Pump();
  EXPECT_EQ(song_.RectOf(b), (Rect2f{200, 0, 100, 100}));
  EXPECT_TRUE(recorder_->commands.empty());
}

TEST_F(StageEditTest, ALostCaptureLeavesTheItemsWhereTheyAreAsOneUndoStep) {
  const auto icon = song_.AddIcon({100, 100, 100, 100}, song_.Png("a.png", 20, 20));
  Mouse(wxEVT_LEFT_DOWN, {150, 150});
  Mouse(wxEVT_MOTION, {350, 150});
  wxMouseCaptureLostEvent lost(player_->GetId());
  // wxWidgets sends this event when another window takes the mouse, and no release follows it. The
  // edit so far, 200 units to the right, has to be recorded here or it could not be undone.
  player_->GetEventHandler()->ProcessEvent(lost);
  Mouse(wxEVT_MOTION, {750, 150});  // nothing is pending any more
  Pump();
  EXPECT_EQ(song_.RectOf(icon), (Rect2f{300, 100, 100, 100}));
  ASSERT_EQ(recorder_->commands.size(), 1u);
  recorder_->commands[0]->Undo();
  EXPECT_EQ(song_.RectOf(icon), (Rect2f{100, 100, 100, 100}));
}

TEST_F(StageEditTest, AStoppedTimelineSessionTakesNoEdits) {
  const auto icon = song_.AddIcon({100, 100, 100, 100}, song_.Png("a.png", 20, 20));
  auto timeline = core::TimelineSession::create(song_.core, song_.model);
  // Replaces the scene session of the fixture. The icon is still in the scene and under the
  // pointer, so only the stopped timeline keeps it from being moved or selected.
  song_.core->setSession(core::ui_thread_tag{}, timeline);
  Pump();
  Drag({150, 150}, {{550, 150}});
  EXPECT_EQ(song_.RectOf(icon), (Rect2f{100, 100, 100, 100}));
  EXPECT_FALSE(timeline->ui_layer()->selection().HasItems());
}

// ----- the context menu -----

TEST_F(StageEditTest, TheMenuOfAnIconOffersItsEditsAndAnimationFramesOnlyWhenAskedFor) {
  const auto icon = song_.AddIcon({100, 100, 200, 200}, song_.Png("a.png", 20, 20));
  player_->project = std::make_shared<EditProject>(song_.core, true);
  ShownMenu shown;
  // Without a choice the menu is dismissed, so the test can read the entries several times without
  // changing the scene.
  AnswerMenus(shown);
  RightClick({200, 200});
  EXPECT_EQ(Selection(), core::ItemSelection(icon));
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"Copy", "Convert to Block", "Bring to Front", "Send to Back",
                                                     "Export", "Remove"}));
  // Set after the stage was made: the setting is read each time the menu is built, so the next
  // right click shows the entry.
  config_.experimental_animation_frames = true;
  RightClick({200, 200});
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"Copy", "Convert to Block", "Bring to Front", "Send to Back",
                                                     "Animation frames", "Export", "Remove"}));
  // The timeline as the edit target leaves only Remove.
  player_->project = std::make_shared<EditProject>(song_.core, false);
  RightClick({200, 200});
  EXPECT_EQ(shown.entries, std::vector<std::string>{"Remove"});
}

TEST_F(StageEditTest, TheChosenEntriesActOnWhatWasUnderThePointer) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({100, 100, 200, 200}, picture);
  const auto b = song_.AddIcon({1000, 100, 200, 200}, picture);
  player_->project = std::make_shared<EditProject>(song_.core, true);
  ShownMenu shown;
  AnswerMenus(shown, Player::kIdCopy);
  RightClick({200, 200});
  ASSERT_EQ(recorder_->copied.size(), 1u);
  EXPECT_EQ(recorder_->copied[0], core::ItemSelection(a));

  AnswerMenus(shown, Player::kIdBringToFront);
  RightClick({200, 200});
  // The list runs from back to front, so the icon brought to the front is now last.
  EXPECT_EQ(song_.Icons(), (core::Scene::IconList{b, a}));

  AnswerMenus(shown, Player::kIdConvertToBlock);
  RightClick({1100, 200});
  ASSERT_EQ(song_.Blocks().size(), 1u);
  EXPECT_EQ(song_.Icons(), core::Scene::IconList{a});
  // The new block has one cell, and the conversion selects that cell, not the block.
  EXPECT_EQ(Selection(), core::ItemSelection(song_.Cells(song_.Blocks()[0])[0]));

  AnswerMenus(shown, Player::kIdRemove);
  // The click hits the block's only cell. With its last cell gone the block goes too.
  RightClick({1100, 200});
  EXPECT_TRUE(song_.Blocks().empty());
  EXPECT_FALSE(Selection().HasItems());
  Pump();
  // Bring to Front, Convert to Block and Remove. Copy changes nothing in the scene and arrives as
  // an event of its own kind, not as a command.
  EXPECT_EQ(recorder_->commands.size(), 3u);
}

TEST_F(StageEditTest, TheMenuOfACellOffersItsEditsAndBringToFrontRaisesItsWholeBlock) {
  const auto block = song_.AddBlock({400, 400, 200, 200}, 2);
  const auto other = song_.AddBlock({1200, 400, 200, 200}, 2);
  player_->project = std::make_shared<EditProject>(song_.core, true);
  yoreva::testing::DisplayLock display;
  yoreva::testing::ParkPointer park;
  ShownMenu shown;
  AnswerMenus(shown, Player::kIdBringToFront);
  PointerRightClick({500, 450});
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"Copy", "Bring to Front", "Send to Back", "Export", "Remove"}));
  // Blocks are listed from back to front as well. The one clicked was first and is now last,
  // although it is its cell that is selected.
  EXPECT_EQ(song_.Blocks(), (core::Scene::BlockList{other, block}));
  EXPECT_EQ(Selection(), core::ItemSelection(song_.Cells(block)[0]));
  Pump();
  EXPECT_EQ(recorder_->commands.size(), 1u);
}

TEST_F(StageEditTest, WithTwoIconsSelectedTheMenuOffersOnlyCopyAndRemoveAndRemoveTakesBoth) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({100, 100, 200, 200}, picture);
  const auto b = song_.AddIcon({1000, 100, 200, 200}, picture);
  player_->project = std::make_shared<EditProject>(song_.core, true);
  yoreva::testing::DisplayLock display;
  yoreva::testing::ParkPointer park;
  ShownMenu shown;
  AnswerMenus(shown);
  // This first click only selects the icon, and its menu is dismissed. The second one then meets a
  // selection of one icon to add to.
  PointerRightClick({200, 200});
  AnswerMenus(shown, Player::kIdRemove);
  PointerRightClick({1100, 200}, true);  // Ctrl held at the press adds the second icon
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"Copy", "Remove"}));
  EXPECT_TRUE(song_.Icons().empty());
  EXPECT_FALSE(Selection().HasItems());
  Pump();
  ASSERT_EQ(recorder_->commands.size(), 1u);
  recorder_->commands[0]->Undo();
  // The undo brings back the order too, not only the icons.
  EXPECT_EQ(song_.Icons(), (core::Scene::IconList{a, b}));
}

TEST_F(StageEditTest, ARightReleaseDuringAMoveRecordsTheMoveBeforeTheMenuOpens) {
  const auto icon = song_.AddIcon({100, 100, 200, 200}, song_.Png("a.png", 20, 20));
  player_->project = std::make_shared<EditProject>(song_.core, true);
  int menus = 0;
  std::size_t recorded_at_menu = 0;
  Rect2f at_menu;
  // A menu's own loop handles the events already posted, the recorded edits among them.
  TheApp().popup_menu_function = [&](wxWindow*, wxMenu*, const wxPoint&) {
    ++menus;
    // Without this the command posted by the move would wait until after the menu, and the count
    // taken next could not tell whether it was recorded in time.
    wxTheApp->ProcessPendingEvents();
    recorded_at_menu = recorder_->commands.size();
    at_menu = song_.RectOf(icon);
    return wxID_NONE;
  };
  // The real pointer: the left button held on the icon, moved, the right button pressed and
  // released before the left one.
  yoreva::testing::DisplayLock display;
  yoreva::testing::ParkPointer park;
  frame_.get()->Raise();
  Pump(100);
  wxUIActionSimulator sim;
  sim.MouseMove(player_->ClientToScreen(At({200, 200})));
  Pump(50);
  sim.MouseDown(wxMOUSE_BTN_LEFT);
  Pump(50);
  for (int i = 1; i <= 10; ++i) {
    // Ten steps of (20, 10) add up to (200, 100), which takes the icon from (100, 100) to (300,
    // 200).
    sim.MouseMove(player_->ClientToScreen(At({200.0f + 20 * i, 200.0f + 10 * i})));
    Pump(20);
  }
  sim.MouseDown(wxMOUSE_BTN_RIGHT);
  Pump(50);
  sim.MouseUp(wxMOUSE_BTN_RIGHT);
  Pump(50);
  // The left release comes last, after the move has been recorded. It must not record it a second
  // time.
  sim.MouseUp(wxMOUSE_BTN_LEFT);
  Pump(100);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(at_menu, (Rect2f{300, 200, 200, 200}));
  EXPECT_EQ(recorded_at_menu, 1u) << "the move is recorded before the menu opens";
  ASSERT_EQ(recorder_->commands.size(), 1u) << "the move is one edit, recorded once";
  recorder_->commands[0]->Undo();
  EXPECT_EQ(song_.RectOf(icon), (Rect2f{100, 100, 200, 200}));
}

TEST_F(StageEditTest, EmptyStageWhileStoppedOffersPasteAndImport) {
  auto project = std::make_shared<EditProject>(song_.core, true);
  player_->project = project;
  ShownMenu shown;
  AnswerMenus(shown);
  RightClick({800, 600});
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"(Paste)", "Import"}));
  project->clipboard_full = true;
  AnswerMenus(shown, Player::kIdPaste);
  RightClick({800, 600});
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"Paste", "Import"}));
  ASSERT_EQ(recorder_->pasted.size(), 1u);
  // The position is the point of the click in stage units, the same numbers that were given to
  // RightClick and not the window pixel (400, 300).
  EXPECT_EQ(recorder_->pasted[0], cv::Point2f(800, 600));

  // Import adds the chosen picture at the point; a sound adds nothing.
  std::vector<std::wstring> chosen{song_.Wav("loop.wav"), song_.Png("pick.png", 50, 100)};
  // Stands in for the file dialog. Each call takes the next path from its own copy of the list, so
  // the sound and the picture serve exactly the two imports below.
  player_->import_image_path = [chosen](wxWindow*) mutable {
    std::wstring path = chosen.front();
    chosen.erase(chosen.begin());
    return path;
  };
  AnswerMenus(shown, Player::kIdImport);
  RightClick({800, 600});
  EXPECT_TRUE(song_.Icons().empty());
  RightClick({800, 600});
  ASSERT_EQ(song_.Icons().size(), 1u);
  // 50 x 100 pixels become 100 x 200, the longer side again 200, centred on the point: 800 - 50 =
  // 750 and 600 - 100 = 500.
  EXPECT_EQ(song_.RectOf(song_.Icons()[0]), (Rect2f{750, 500, 100, 200}));
}

TEST_F(StageEditTest, EmptyStageWhilePlayingOpensNoMenuButAMouseTakeThatTheNextLeftClickEnds) {
  // Comes before the session is made anew: the one from the fixture was created without the maker,
  // and this test needs a session that has an audio recording.
  core::install_audio_recording_maker();
  session_ = core::SceneSession::create(song_.core, song_.scene);
  song_.core->setSession(core::ui_thread_tag{}, session_);
  auto recording = std::dynamic_pointer_cast<core::AudioRecording>(session_->audio_recording());
  ASSERT_TRUE(recording);
  const core::AudioInfo format(2, 2, 48000, 48000);
  // The recording is told the format before the take is asked for; the same format goes with the
  // input below.
  recording->on_audio_info(format);
  {
    core::Session::Lock lock(*session_);
    // The lock is needed for the command and ends with the scope. The check after it makes sure
    // that the session plays, since a stopped one would open the paste menu instead.
    session_->command(lock, 3);
  }
  ASSERT_EQ(session_->GetStatus(), core::Status::Play);
  player_->project = std::make_shared<EditProject>(song_.core, true);
  ShownMenu shown;
  AnswerMenus(shown);
  RightClick({800, 600});
  EXPECT_EQ(shown.shows, 0);
  const auto actions = recording->actions();
  ASSERT_EQ(actions.size(), 1u);
  const auto take = actions[0];
  EXPECT_EQ(take->x, 800);
  EXPECT_EQ(take->y, 600);
  // Through the gathering to the take being recorded.
  for (int i = 0; i < 200 && take->state != core::AudioRecordingAction::Armed; ++i) {
    core::DrawQueue queue;
    recording->process(queue);
  }
  ASSERT_EQ(take->state, core::AudioRecordingAction::Armed);
  core::AudioInterleavedBuffer input;
  input.Resize(2, 480);
  recording->on_audio_input(format, input);
  core::DrawQueue queue;
  // Input alone does not change the state: the armed take becomes a recording one when the queue
  // is processed after the input.
  recording->process(queue);
  ASSERT_EQ(take->state, core::AudioRecordingAction::Recording);
  // The click is far from the take's own point at (800, 600), since a left click anywhere on the
  // stage ends it.
  Mouse(wxEVT_LEFT_DOWN, {100, 100});
  Mouse(wxEVT_LEFT_UP, {100, 100});
  EXPECT_EQ(take->state, core::AudioRecordingAction::Writing);
  {
    core::Session::Lock lock(*session_);
    session_->command(lock, 0);
  }
}

// ----- keys and the wheel -----

TEST_F(StageEditTest, OneWheelNotchOrMoreChangesTheTempoByOneAndLessChangesNothing) {
  SetTempo(120);
  struct Case {
    int rotation;
    // The cases build on each other, starting at 120. A rotation of 240 adds 1 and not 2, and -480
    // takes away 1: past a full notch only the direction counts.
    float tempo;
  } cases[] = {{120, 121}, {60, 121}, {240, 122}, {-60, 122}, {-120, 121}, {-480, 120}};
  for (const Case& c : cases) {
    yoreva::testing::SendMouse(player_, wxEVT_MOUSEWHEEL, wxPoint(10, 10), c.rotation, 120);
    EXPECT_EQ(Tempo(), c.tempo) << c.rotation;
  }
}

TEST_F(StageEditTest, TheArrowKeysChangeTheTempoAndTheRightArrowSkipsToTheNextCue) {
  SetTempo(100);
  wxKeyEvent up(wxEVT_KEY_DOWN);
  up.m_keyCode = WXK_UP;
  // Called directly, not through the event handler, with a key-down event.
  player_->HandleKey(up);
  EXPECT_EQ(Tempo(), 101);
  wxKeyEvent down(wxEVT_KEY_DOWN);
  down.m_keyCode = WXK_DOWN;
  player_->HandleKey(down);
  player_->HandleKey(down);
  EXPECT_EQ(Tempo(), 99);

  yoreva::testing::TimelineFixture song;
  const auto scene = song.AddScene(L"a");
  song.SetCues({song.MakeCue(scene), song.MakeCue(scene)});
  // Declared after the song, so it is destroyed before the engine it has been given.
  Player stage(recorder_, config_);
  stage.SetCore(song.engine);
  auto timeline = song.MakeSession();
  song.engine->setSession(core::ui_thread_tag{}, timeline);
  song.Seek(timeline, 0);
  wxKeyEvent right(wxEVT_KEY_DOWN);
  right.m_keyCode = WXK_RIGHT;
  stage.HandleKey(right);
  {
    core::Session::Lock lock(*timeline);
    // The right arrow takes effect at once: the second cue is the current one, not merely pending.
    EXPECT_EQ(timeline->current(lock).index, 1);
  }
  // The session is taken off while the stage and the timeline both still exist.
  song.engine->setSession(core::ui_thread_tag{}, nullptr);
}

TEST_F(StageEditTest, CtrlAndAKeyTriggerAnotherCueThanTheKeyAlone) {
  yoreva::testing::TimelineFixture song;
  const auto scene = song.AddScene(L"a");
  // Cues 1 and 2 share the key '1' and differ only in the modifier, so a modifier that was ignored
  // would pick the same cue both times.
  song.SetCues({song.MakeCue(scene), song.MakeCue(scene, 1, core::KeyEvent{'1', 0}),
                song.MakeCue(scene, 1, core::KeyEvent{'1', core::KeyEvent::Ctrl})});
  Player stage(recorder_, config_);
  stage.SetCore(song.engine);
  auto timeline = song.MakeSession();
  song.engine->setSession(core::ui_thread_tag{}, timeline);
  song.Seek(timeline, 0);
  // Reads the cue that waits for its turn. The lock is held for this one read, so HandleKey can
  // take it in between.
  const auto pending = [&] {
    core::Session::Lock lock(*timeline);
    return timeline->pending(lock).index;
  };
  wxKeyEvent ctrl_one(wxEVT_KEY_DOWN);
  ctrl_one.m_keyCode = '1';
  ctrl_one.SetControlDown(true);
  stage.HandleKey(ctrl_one);
  EXPECT_EQ(pending(), 2);
  wxKeyEvent one(wxEVT_KEY_DOWN);
  one.m_keyCode = '1';
  stage.HandleKey(one);
  EXPECT_EQ(pending(), 1);
  // Ctrl alone triggers nothing.
  wxKeyEvent ctrl(wxEVT_KEY_DOWN);
  ctrl.m_keyCode = WXK_CONTROL;
  ctrl.SetControlDown(true);
  stage.HandleKey(ctrl);
  EXPECT_EQ(pending(), 1);
  song.engine->setSession(core::ui_thread_tag{}, nullptr);
}

TEST_F(StageEditTest, TabWalksTheItemsBothWaysAndWrapsAndDeleteRemovesInOneUndoStep) {
  const std::wstring picture = song_.Png("a.png", 20, 20);
  const auto a = song_.AddIcon({0, 0, 100, 100}, picture);
  const auto b = song_.AddIcon({200, 0, 100, 100}, picture);
  const auto c = song_.AddIcon({400, 0, 100, 100}, picture);
  // Goes through the event handler as a character event, while the tempo and cue keys above go to
  // HandleKey as key-down events.
  const auto Char = [this](int code, bool shift = false) {
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = code;
    key.SetShiftDown(shift);
    key.SetEventObject(player_);
    player_->GetEventHandler()->ProcessEvent(key);
  };
  Select(core::ItemSelection(b));
  Char(WXK_TAB);
  EXPECT_EQ(Selection(), core::ItemSelection(c));
  // From the last icon Tab goes on to the first one; with Shift, two lines below, it goes from the
  // first back to the last.
  Char(WXK_TAB);
  EXPECT_EQ(Selection(), core::ItemSelection(a));
  Char(WXK_TAB, true);
  EXPECT_EQ(Selection(), core::ItemSelection(c));

  Char(WXK_DELETE);
  Pump();
  EXPECT_EQ(song_.Icons(), (core::Scene::IconList{a, b}));
  EXPECT_FALSE(Selection().HasItems());
  ASSERT_EQ(recorder_->commands.size(), 1u);
  // With nothing selected Delete records nothing.
  Char(WXK_DELETE);
  Pump();
  EXPECT_EQ(recorder_->commands.size(), 1u);
  recorder_->commands[0]->Undo();
  // The removed icon returns to its old place at the end of the list, which is also the order Tab
  // walks.
  EXPECT_EQ(song_.Icons(), (core::Scene::IconList{a, b, c}));
}

}  // namespace
}  // namespace yoreva::app
