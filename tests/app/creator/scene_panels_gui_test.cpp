/*
 * The tests drive two scene list windows inside a real test frame with hand-made mouse, button and
 * drop events, then read back the song's scene order, the panels' own fields and the pixels drawn.
 * Each fixture builds a song, puts a panel into the frame and fills its rows by hand, and the
 * layout call must follow every refilling. Selection and command events from the scene list end up
 * in vectors of its fixture through handlers on the frame, so a test pumps the event loop before
 * it reads them. The last test shows both panels together, saves their picture and checks its
 * pixels.
 */
#include "app/creator/SceneSelectPanel.h"
#include "app/creator/SceneSourcePanel.h"

#include "app/App.h"
#include "tests/app/ProgramApp.h"
#include "app/FedDropTarget.h"
#include "app/TimelineFixture.h"
#include "app/component/Events.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/ICommand.h"
#include "common/ui/ywButton.h"

#include "support/Artefacts.h"
#include "support/CairoPicture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/log/core.hpp>
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::PictureAt;
using yoreva::testing::Pump;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;
using ScenePtr = std::shared_ptr<core::Scene>;
using Scenes = std::vector<ScenePtr>;

// Initialising this constant runs the install call during static initialisation, ahead of the test
// bodies.
const bool kProgramApp = testing::InstallProgramApp();

// The cast is unchecked, so wxTheApp must already be set and must really be an App.
App& TheApp() { return *static_cast<App*>(wxTheApp); }

// Pixels are compared with these values exactly, without a tolerance, so a change of the panel's
// palette has to be repeated here.
const wxColour kSelected(39, 179, 238);
const wxColour kRow(25, 25, 26);
const wxColour kHover(147, 147, 153);
const wxColour kPlaceholder(99, 99, 99);
const wxColour kGrey(72, 72, 74);

// Tests hand this target its data through Feed and call OnDragOver and OnData themselves, so no
// real drag with its blocking loop is needed.
class FedSceneTarget : public yoreva::testing::FedDropTarget<SceneSelectPanel::DropTarget> {
 public:
  using yoreva::testing::FedDropTarget<SceneSelectPanel::DropTarget>::FedDropTarget;
};

// A scene list of 160 x 400 over scenes A, B, C, D, A current: rows from y = 52, 34 high with 2
// between, the current one 144 wide and the others 125.
class SceneSelectPanelTest : public ::testing::Test {
 protected:
  SceneSelectPanelTest() : frame(wxSize(400, 500)) {
    // The handlers sit on the frame, not on the panel, so the vectors also prove that the events
    // reach the parent window.
    frame->Bind(EVT_SCENE_SELECT, [this](SceneEvent& e) { selected.push_back(e.scene); });
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
    for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) scenes.push_back(song.AddScene(name));
    // Cleared after the scenes are added, so that a flag found set later comes from the action
    // under test.
    song.model->modified = false;
    panel = new SceneSelectPanel(frame.get(), wxSize(160, 400), "panel");
    panel->SetSize(wxSize(160, 400));
    panel->model = song.model;
    Rebuild();
    // Selecting from code must not announce itself: the press test later expects `selected` to
    // hold its own scene alone.
    panel->SetSelection(scenes[0]);
    Pump();
  }
  // The app object outlives the test, while the menu test's lambda refers to that test's local
  // variables, so the hook must not stay behind.
  ~SceneSelectPanelTest() override { TheApp().popup_menu_function = nullptr; }

  // What the creator's handler does after a change of the scene list.
  void Rebuild() {
    // Rows do not follow the model by themselves. They are refilled in song order with empty
    // rectangles, and the layout then works from them.
    panel->rows.clear();
    for (const ScenePtr& scene : song.model->scenes) panel->rows.push_back({scene, wxRect()});
    panel->UpdateLayout();
  }
  Scenes Order() { return song.model->scenes; }
  void SetOrder(const Scenes& order) {
    // The lock is held through the rebuild too. It is recursive, so code called from here may take
    // it again on this thread.
    std::lock_guard<std::recursive_mutex> hold(song.model->mutex);
    song.model->set_scenes(order);
    song.model->modified = false;
    Rebuild();
  }
  // The middle of row i in window coordinates.
  static wxPoint Row(int i) { return wxPoint(60, 52 + 36 * i + 17); }
  void Paint() {
    // Refresh only marks the window as stale and Update repaints it at once; the short pump lets
    // pending events through before pixels are read.
    panel->Refresh();
    panel->Update();
    Pump(5);
  }

  // Members are destroyed in reverse order, so the frame declared below goes before the song that
  // its panel shows.
  yoreva::testing::TimelineFixture song;
  TestFrame frame;
  SceneSelectPanel* panel = nullptr;
  Scenes scenes;
  Scenes selected;
  std::vector<std::shared_ptr<ICommand>> commands;
};

TEST_F(SceneSelectPanelTest, DropsReorderTheModelDirectlyAndMarkTheSongModified) {
  FedSceneTarget target(panel);
  const auto& [a, b, c, d] = std::tie(scenes[0], scenes[1], scenes[2], scenes[3]);
  // A scene dragged down lands behind the row it is dropped on, one dragged up lands before it: B
  // onto C gives A, C, B, D, while D onto A gives D, A, B, C.
  struct Case {
    ScenePtr dragged;
    int onto;
    Scenes expected;
    wxDragResult result;
  } const cases[] = {
      {b, 2, {a, c, b, d}, wxDragMove},
      {d, 0, {d, a, b, c}, wxDragMove},
      {b, 1, {a, b, c, d}, wxDragNone},  // onto its own row
  };
  for (const Case& k : cases) {
    // Each case starts again from A, B, C, D with a clear modified flag, so no result depends on
    // the case before.
    SetOrder(scenes);
    SharedPtrDataObject<core::Scene> payload("SceneDataObject");
    payload.SetSharedPtr(k.dragged);
    target.Feed("SceneDataObject", payload);
    // The answer is a move although a copy is suggested, and it is a move over the scene's own row
    // as well; only the drop tells that case apart.
    EXPECT_EQ(target.OnDragOver(60, Row(k.onto).y, wxDragCopy), wxDragMove);
    EXPECT_EQ(panel->dragged, k.dragged);
    EXPECT_EQ(target.OnData(60, Row(k.onto).y, wxDragCopy), k.result);
    EXPECT_EQ(Order(), k.expected) << k.onto;
    EXPECT_EQ(song.model->modified, k.result == wxDragMove);
    // The drag state set by OnDragOver has to be gone after the drop even when nothing moved, or
    // the list would go on drawing a placeholder.
    EXPECT_EQ(panel->dragged, nullptr);
    EXPECT_EQ(panel->insert_before, nullptr);
  }
  // A command event still in the queue would be delivered here, which gives the empty check its
  // meaning.
  Pump();
  EXPECT_TRUE(commands.empty()) << "a re-order is no undoable command";
}

TEST_F(SceneSelectPanelTest, PayloadsOfTheWrongSizeOrOfNoRunningDragAreRefused) {
  FedSceneTarget target(panel);
  SharedPtrDataObject<core::Scene> live("SceneDataObject");
  live.SetSharedPtr(scenes[1]);
  DragToken token = 0;
  // The payload's bytes hold a token, not the scene itself. Copying them out avoids reading
  // through a pointer of the wrong type or alignment.
  std::memcpy(&token, live.GetData(), sizeof token);
  const std::string four(4, '\x01');
  std::string sixteen(16, '\0');
  std::memcpy(&sixteen[0], &token, sizeof token);  // a live token, but 16 bytes
  // This one has the right size but belongs to no data object made here, so it must be refused for
  // its value, not its length.
  const DragToken stale = token + 1000;
  for (const std::string& bytes :
       {four, sixteen, std::string(reinterpret_cast<const char*>(&stale), sizeof stale)}) {
    target.Feed("SceneDataObject", bytes.data(), bytes.size());
    EXPECT_EQ(target.OnDragOver(60, Row(0).y, wxDragCopy), wxDragNone) << bytes.size();
    EXPECT_EQ(target.OnData(60, Row(0).y, wxDragCopy), wxDragNone) << bytes.size();
  }
  // A scene of another song is shown over the list but not dropped.
  yoreva::testing::TimelineFixture other;
  SharedPtrDataObject<core::Scene> foreign("SceneDataObject");
  foreign.SetSharedPtr(other.AddScene(L"X"));
  target.Feed("SceneDataObject", foreign);
  // The song is compared only at the drop: hovering still answers with a move, then OnData refuses
  // and leaves order and flag as they were.
  EXPECT_EQ(target.OnDragOver(60, Row(0).y, wxDragCopy), wxDragMove);
  EXPECT_EQ(target.OnData(60, Row(0).y, wxDragCopy), wxDragNone);
  EXPECT_EQ(Order(), scenes);
  EXPECT_FALSE(song.model->modified);
}

TEST_F(SceneSelectPanelTest, RowsAreDrawnInTheirPlacesAndColours) {
  panel->hovered = scenes[2];
  Paint();
  // Rectangles are in content coordinates, without the 52 pixels above the list. Row 1 starts at
  // 34 + 2 = 36 there and at 52 + 36 = 88 in the window.
  EXPECT_EQ(panel->rows[0].rect, wxRect(0, 0, 144, 34));
  EXPECT_EQ(panel->rows[1].rect, wxRect(0, 36, 125, 34));
  // At x = 140 only the 144 wide current row is filled; a 125 wide row would show the grey behind
  // it, as x = 130 does in row 1.
  EXPECT_EQ(PictureAt(panel, 140, Row(0).y), kSelected);
  EXPECT_EQ(PictureAt(panel, 120, Row(1).y), kRow);
  EXPECT_EQ(PictureAt(panel, 130, Row(1).y), kGrey);
  EXPECT_EQ(PictureAt(panel, 120, Row(2).y), kHover);
  // While B is dragged over D's row: B's slot closes, a placeholder opens above D.
  panel->dragged = scenes[1];
  // The slots now read A, C, placeholder, D. One slot closes and one opens above D, so D stays in
  // slot 3, and C takes its hover colour along to slot 1.
  panel->insert_before = scenes[3];
  Paint();
  EXPECT_EQ(PictureAt(panel, 120, Row(1).y), kHover);  // C moved up
  EXPECT_EQ(PictureAt(panel, 120, Row(2).y), kPlaceholder);
  EXPECT_EQ(PictureAt(panel, 120, Row(3).y), kRow);
  panel->dragged = nullptr;
  panel->insert_before = nullptr;
}

TEST_F(SceneSelectPanelTest, PressesSelectAndTheButtonsRunUndoableSceneCommands) {
  SendMouse(panel, wxEVT_LEFT_DOWN, Row(2));
  SendMouse(panel, wxEVT_LEFT_UP, Row(2));
  Pump();
  // The vector must hold exactly one entry, so a press and its release together announce the
  // selection once.
  EXPECT_EQ(selected, Scenes{scenes[2]});
  EXPECT_EQ(panel->selected, scenes[2]);
  EXPECT_EQ(panel->rows[2].rect.width, 144);

  wxCommandEvent add(wxEVT_BUTTON, wxID_ADD);
  panel->GetEventHandler()->ProcessEvent(add);
  Pump();
  ASSERT_EQ(Order().size(), 5u);
  // C at index 2 was current, so the new scene goes to index 3 and D moves on to 4.
  EXPECT_EQ(Order()[3], panel->selected) << "the new scene follows the current one and is current";
  EXPECT_EQ(Order()[3]->name(), L"Scene   5");
  EXPECT_EQ(commands.size(), 1u);
  Rebuild();

  // With one scene left, Remove is disabled and the current row does not drag.
  SetOrder({scenes[0]});
  panel->SetSelection(scenes[0]);
  // The event is sent by hand because the handler's answer is stored in the event itself, where
  // the test can read it.
  wxUpdateUIEvent update(wxID_REMOVE);
  update.SetEventObject(panel->remove_button);
  panel->GetEventHandler()->ProcessEvent(update);
  EXPECT_FALSE(update.GetEnabled());
  SendMouse(panel, wxEVT_LEFT_DOWN, Row(0));
  wxMouseEvent drag(wxEVT_MOTION);
  drag.SetPosition(Row(0) + wxPoint(0, 8));
  drag.SetLeftDown(true);
  panel->GetEventHandler()->ProcessEvent(drag);  // a drag would run its loop here and clear `selected`
  EXPECT_EQ(panel->selected, scenes[0]);
  // The press is still remembered after the motion, which shows that the drag branch was not
  // taken.
  EXPECT_EQ(panel->pressed, scenes[0]);
}

TEST_F(SceneSelectPanelTest, TheMenuOfTheCurrentRowDuplicatesAndRemoves) {
  // Each opened menu adds one entry, so the vector's size also counts how often a menu appeared.
  std::vector<bool> remove_enabled;
  int choice = wxID_DUPLICATE;
  // Stands in for the modal menu and returns the id as if the user had picked it. `choice` is
  // captured by reference, so changing it later changes the next answer.
  TheApp().popup_menu_function = [&](wxWindow*, wxMenu* menu, const wxPoint&) {
    remove_enabled.push_back(menu->IsEnabled(wxID_REMOVE));
    return choice;
  };
  // A right click on another row selects it; the menu comes on the release.
  SendMouse(panel, wxEVT_RIGHT_DOWN, Row(1));
  EXPECT_EQ(panel->selected, scenes[1]);
  EXPECT_TRUE(remove_enabled.empty());
  SendMouse(panel, wxEVT_RIGHT_UP, Row(1));
  Pump();
  ASSERT_EQ(Order().size(), 5u);
  EXPECT_EQ(Order()[2]->name(), L"B");
  EXPECT_EQ(panel->selected, Order()[2]);
  Rebuild();
  choice = wxID_REMOVE;
  // The copy in row 2 is already current, so a release alone opens the menu. Removing the copy
  // restores the original order.
  SendMouse(panel, wxEVT_RIGHT_UP, Row(2));
  Pump();
  EXPECT_EQ(Order(), scenes);
  EXPECT_EQ(remove_enabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(commands.size(), 2u);
  // Over a row that is not current, no menu.
  SendMouse(panel, wxEVT_RIGHT_UP, Row(3));
  EXPECT_EQ(remove_enabled.size(), 2u);
}

TEST_F(SceneSelectPanelTest, ADoubleClickRenamesInPlaceWithoutACommand) {
  SendMouse(panel, wxEVT_LEFT_DCLICK, Row(1));
  ASSERT_TRUE(panel->name_field->IsShown());
  EXPECT_EQ(panel->rename_scene, scenes[1]);
  EXPECT_EQ(panel->name_field->GetValue(), "B");
  // The field sits one pixel inside row 1, which starts at y = 88, so it begins at (1, 89) and is
  // 125 - 2 = 123 wide.
  EXPECT_EQ(panel->name_field->GetPosition(), wxPoint(1, 52 + 36 + 1));
  EXPECT_EQ(panel->name_field->GetSize().x, 123);
  // ChangeValue sends no text event, so nothing is renamed until the Enter event below.
  panel->name_field->ChangeValue("Chorus");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, panel->name_field->GetId());
  panel->name_field->GetEventHandler()->ProcessEvent(enter);
  EXPECT_EQ(scenes[1]->name(), L"Chorus");
  EXPECT_TRUE(song.model->modified);
  EXPECT_FALSE(panel->name_field->IsShown());
  EXPECT_EQ(panel->rename_scene, nullptr);
  Pump();
  EXPECT_TRUE(commands.empty());

  // A row partly scrolled out of the view opens no field.
  panel->SetSize(wxSize(160, 52 + 36 + 20 + 20));
  Pump();
  // Row 1 spans y = 88 to 122 and the panel is now 128 high; the click at 98 hits the part of the
  // row still in view.
  SendMouse(panel, wxEVT_LEFT_DCLICK, wxPoint(60, 52 + 36 + 10));
  EXPECT_FALSE(panel->name_field->IsShown());
  EXPECT_EQ(panel->rename_scene, nullptr);
}

// A scene palette of 189 x 300 over scenes A, B, C.
class SceneSourcePanelTest : public ::testing::Test {
 protected:
  // This panel gets no model and no selection: its rows are all it needs for these tests.
  SceneSourcePanelTest() : frame(wxSize(400, 400)) {
    for (const wchar_t* name : {L"A", L"B", L"C"}) scenes.push_back(song.AddScene(name));
    panel = new SceneSourcePanel(frame.get(), wxSize(189, 300), "panel");
    panel->SetSize(wxSize(189, 300));
    for (const ScenePtr& scene : scenes) panel->rows.push_back({scene, wxRect()});
    panel->UpdateLayout();
    Pump();
  }

  yoreva::testing::TimelineFixture song;
  TestFrame frame;
  SceneSourcePanel* panel = nullptr;
  Scenes scenes;
};

TEST_F(SceneSourcePanelTest, RowsAreOutlinedWithAGripAtTheirRightEdge) {
  panel->hovered = scenes[1];
  panel->Refresh();
  panel->Update();
  Pump(5);
  // Rows are 22 narrower than the panel, which makes 167, and start every 36 pixels, so row 2 is
  // at 72.
  EXPECT_EQ(panel->rows[0].rect, wxRect(0, 0, 189 - 22, 34));
  EXPECT_EQ(panel->rows[2].rect, wxRect(0, 72, 189 - 22, 34));
  // Window x = 3 + content x; rows from y = 34.
  const int right = 3 + 167;  // the row's right edge
  // Five pixels below the row's top is past the outline, so this reads the fill; the next check
  // reads the lighter fill of the hovered row.
  EXPECT_EQ(PictureAt(panel, 3 + 100, 34 + 5), wxColour(18, 83, 110));
  EXPECT_EQ(PictureAt(panel, 3 + 100, 34 + 36 + 5), wxColour(44, 113, 142));
  EXPECT_EQ(PictureAt(panel, 3 + 100, 34), wxColour(31, 141, 187));  // outline
  EXPECT_EQ(PictureAt(panel, right - 4, 34 + 17), wxColour(13, 63, 84));
  EXPECT_EQ(PictureAt(panel, right - 8, 34 + 17), wxColour(13, 63, 84));
  // The pixel between two bars must show the fill again, or the grip would be one solid block.
  EXPECT_EQ(PictureAt(panel, right - 5, 34 + 17), wxColour(18, 83, 110));
}

TEST_F(SceneSourcePanelTest, APressOffTheRowsStartsNoDrag) {
  // Below the rows and in the gap between two: no drag loop runs (it would block until released).
  for (const int y : {34 + 34, 34 + 200}) SendMouse(panel, wxEVT_LEFT_DOWN, wxPoint(60, y));
  // The presses at y = 68 and 234 hit the gap right below row 0, which ends at 68, and the space
  // under the last row, which ends at 140.
  EXPECT_EQ(DragObjectCount(), 0u);
}

// Both lists as the screen shows them, kept as a test artefact: the scene list with A current, B
// hovered and D dragged over C's row, and the palette with B hovered.
TEST(ScenePanelsPicture, TheScreenShowsTheRowsInTheirColours) {
  yoreva::testing::TimelineFixture song;
  Scenes scenes;
  for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) scenes.push_back(song.AddScene(name));
  TestFrame frame(wxSize(400, 450));
  auto* list = new SceneSelectPanel(frame.get(), wxSize(160, 400), "panel");
  list->SetSize(wxRect(0, 0, 160, 400));
  auto* palette = new SceneSourcePanel(frame.get(), wxSize(189, 300), "panel");
  palette->SetSize(wxRect(170, 0, 189, 300));
  list->model = song.model;
  for (const ScenePtr& scene : scenes) {
    list->rows.push_back({scene, wxRect()});
    palette->rows.push_back({scene, wxRect()});
  }
  list->SetSelection(scenes[0]);
  list->hovered = scenes[1];
  // D's own slot closes and one opens above C, so the slots read A, B, placeholder, C. The check
  // of slot 3 below therefore reads C, not D.
  list->dragged = scenes[3];
  list->insert_before = scenes[2];
  list->UpdateLayout();
  palette->hovered = scenes[1];
  palette->UpdateLayout();
  Pump(100);
  const wxImage shown_list = yoreva::testing::Grab(list);
  const wxImage shown_palette = yoreva::testing::Grab(palette);

  // The picture is 359 wide and starts white, so the gap between the panels and the area below the
  // shorter palette stay white.
  cv::Mat4b picture(400, 160 + 10 + 189, cv::Vec4b(255, 255, 255, 255));
  // Pixels are stored as red, green, blue, alpha. Nothing is clipped, so `left` plus the image's
  // width must fit into the picture.
  const auto copy = [&picture](const wxImage& image, int left) {
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        picture(y, left + x) = cv::Vec4b(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y), 255);
  };
  copy(shown_list, 0);
  copy(shown_palette, 170);
  // Written before the pixel checks, so the picture is there to look at when one of them fails.
  EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("scene_panels.png"), picture));

  using yoreva::testing::PixelAt;
  const auto row = [](int i) { return 52 + 36 * i + 17; };
  // The current row over the view width (144), the others 19 narrower.
  EXPECT_EQ(PixelAt(shown_list, 143, row(0)), kSelected);
  EXPECT_EQ(PixelAt(shown_list, 124, row(1)), kHover);
  EXPECT_EQ(PixelAt(shown_list, 126, row(1)), kGrey);
  EXPECT_EQ(PixelAt(shown_list, 124, row(2)), kPlaceholder);
  EXPECT_EQ(PixelAt(shown_list, 100, row(3)), kRow);
  EXPECT_EQ(PixelAt(shown_list, 126, row(3)), kGrey);
  // Palette rows from (3, 34), 167 wide: filled, outlined, the grip's bars 4, 6 and 8 from the right.
  const int right = 3 + 167;
  EXPECT_EQ(PixelAt(shown_palette, 100, 34 + 5), wxColour(18, 83, 110));
  EXPECT_EQ(PixelAt(shown_palette, 100, 34 + 36 + 5), wxColour(44, 113, 142));
  EXPECT_EQ(PixelAt(shown_palette, 3, 34 + 17), wxColour(31, 141, 187));
  for (const int bar : {4, 6, 8}) EXPECT_EQ(PixelAt(shown_palette, right - bar, 34 + 17), wxColour(13, 63, 84)) << bar;
  EXPECT_EQ(PixelAt(shown_palette, right - 5, 34 + 17), wxColour(18, 83, 110));
}

}  // namespace
}  // namespace yoreva::app
