// The window of the scene's visual effects, shown and worked with the pointer and keys: numbers
// typed into a parameter's field, files dropped on it, "+" with a picked file, "X".
#include "app/App.h"
#include "app/creator/ICommand.h"
#include "app/creator/VisualEffectDialog.h"
#include "support/ManagedDisplay.h"
#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "tests/app/creator/EffectFixtures.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dnd.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
using Bytes = std::vector<std::uint8_t>;

// Another program that drags the files as a file manager does (tests/helpers/drag_files): its
// yellow window at the screen's top left starts the drag when the button goes down on it; it
// prints the drag's result and ends. The pointer presses there, walks onto `to` and lets go.
// The drag's result; -1 when the program did not end.
int DragFilesOnto(const std::vector<std::string>& files, const wxPoint& to, const fs::path& dir) {
  // The helper program is looked for beside the running test binary, which Linux gives through
  // /proc/self/exe.
  std::vector<std::string> args = {(fs::read_symlink("/proc/self/exe").parent_path() / "drag_files").string()};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<std::string> env;
  // The whole environment is copied for the child, so that it finds the same display as the test.
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  yoreva::testing::Process drag(args, env, dir / "drag.txt", dir / "drag-err.txt");
  if (!drag.started()) return -1;
  const wxPoint from(80, 60);
  const auto yellow = [&] {
    // The grab is 81 by 61 pixels, which makes its last pixel the one at (80, 60), exactly where
    // the button will go down.
    const std::vector<std::uint32_t> screen = yoreva::testing::ScreenPixels(0, from.x + 1, from.y + 1);
    return !screen.empty() && screen.back() == 0xFFFF00u;
  };
  // Pressing before the yellow window is drawn would hit whatever lies there and start no drag.
  if (!PumpUntil(yellow, 5000)) return -1;
  Pump(200);
  wxUIActionSimulator sim;
  sim.MouseMove(from);
  Pump(100);
  sim.MouseDown();
  Pump(200);
  for (int i = 1; i <= 10; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target. For a distance
    // of 325, step 1 moves 32 and step 10 moves 325; dividing first would stop at 320.
    sim.MouseMove(from + (to - from) * i / 10);
    Pump(60);
  }
  Pump(200);
  sim.MouseUp();
  // Stays -1 if the program has not ended after the wait, so a timeout and a failing exit code
  // both return -1.
  int code = -1;
  PumpUntil([&] { return drag.ended(code); }, 5000);
  if (code != 0) return -1;
  const std::string out = yoreva::testing::read_file(dir / "drag.txt");
  const auto at = out.find("drag result ");
  // The searched text is 12 characters long, so the number starts 12 past its position: "drag
  // result 2" gives 2, which is wxDragCopy.
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 12);
}

// The windows are placed to keep clear of each other and of the drag helper at the top left: the
// frame starts at y 400 and is 280 wide, and the dialog starts at x 300, while the drag begins at
// (80, 60).
class EffectDialogTest : public ::testing::Test {
 protected:
  EffectDialogTest() {
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent&) { ++history; });
    dialog = new VisualEffectDialog(frame.get());
    dialog->SetPosition(wxPoint(300, 0));
    dialog->SetModel(engine.model);
    dialog->SetScene(engine.scene);
    dialog->Show();
    PumpUntil([this] { return dialog->IsShownOnScreen(); });
    Pump(100);
  }
  ~EffectDialogTest() override {
    // The application object outlives the test, and a replaced function may hold references to the
    // test's locals, so the former one is put back here.
    GetApp().open_visual_effect_function = before_;
    dialog->Destroy();
    // wxWidgets puts off deleting a top-level window until events are processed. Pumping here lets
    // the dialog go while the engine and the frame, members destroyed after this body, still
    // exist.
    Pump(5);
  }

  // The pointer clicks the window's centre.
  void Click(wxWindow* window) {
    sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    Pump(50);
    sim.MouseClick();
    Pump(100);
  }

  // Waits for the panel to appear, as it may come later than the change to the chain. Returns null
  // unless there is exactly one, so callers assert on the result before using it.
  VisualEffectConfigPanel* OnlyPanel() {
    PumpUntil([this] { return dialog->panels.size() == 1; });
    return dialog->panels.size() == 1 ? dialog->panels[0] : nullptr;
  }

  TestFrame frame{wxSize(280, 300), wxPoint(0, 400)};
  yoreva::testing::ParkPointer park;
  yoreva::testing::EffectEngine engine;
  VisualEffectDialog* dialog = nullptr;
  wxUIActionSimulator sim;
  int history = 0;

 private:
  // Read while the members are initialised, before a test can replace the function.
  PathFunction before_ = GetApp().open_visual_effect_function;
};

TEST_F(EffectDialogTest, PlusAddsTheEffectCompiledAtItsDefaultsSoThatItIsDrawnAndXTakesItOutWithoutUndo) {
  const std::wstring path = engine.EffectPath("pair.yvfx", yoreva::testing::PairRecord());
  std::vector<wxWindow*> asked_with;
  // Stands in for the file picker, so no modal window opens, and records which window was given as
  // its parent.
  GetApp().open_visual_effect_function = [&](wxWindow* parent) {
    asked_with.push_back(parent);
    return path;
  };
  Click(dialog->add_button);
  ASSERT_EQ(asked_with, std::vector<wxWindow*>{dialog});
  ASSERT_EQ(engine.Chain().size(), 1u);
  const auto effect = engine.Chain()[0];
  EXPECT_EQ(engine.Params(effect), (Bytes{10, 200}));
  // Drawn: the white half of the camera picture tinted by 10 / 255.
  const cv::Mat4b frame_drawn = engine.Paint(effect);
  // The index is row, then column. Of the white pixel's four channels two stay at 255 and two drop
  // to 255 - 10 = 245.
  EXPECT_EQ(frame_drawn(24, 8), cv::Vec4b(255, 245, 245, 255));

  VisualEffectConfigPanel* panel = OnlyPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->rows.size(), 2u);
  EXPECT_EQ(panel->rows[0].field->GetValue(), "10");
  EXPECT_EQ(panel->rows[1].slider->GetValue(), 200);

  Click(panel->remove_button);
  EXPECT_TRUE(engine.Chain().empty());
  // The chain is empty right after the click, but the panel's removal is waited for. The panel
  // pointer is not used from here on.
  EXPECT_TRUE(PumpUntil([this] { return dialog->panels.empty(); }));
  // Gives a late history event time to arrive before the count is read.
  Pump(100);
  EXPECT_EQ(history, 0) << "the dialog's edits leave no undo entry";
}

TEST_F(EffectDialogTest, NumbersTypedIntoAFieldAreTruncatedAndClampedAndLettersBringTheSliderBack) {
  dialog->AddVisualEffect(engine.EffectPath("pair.yvfx", yoreva::testing::PairRecord()));
  VisualEffectConfigPanel* panel = OnlyPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->rows.size(), 2u);
  const auto effect = panel->effect;
  wxTextCtrl* field = panel->rows[0].field;
  struct Case {
    const char* typed;
    int value;
    const char* shown;
  };
  // The order matters: "abc" holds no number, so the field returns to the slider's value, the 12
  // left by "12.9" just before. 300 and -4 are clamped to the ends, 255 and 0.
  for (const Case& c : {Case{"300", 255, "255"}, Case{"-4", 0, "0"}, Case{"12.9", 12, "12"}, Case{"abc", 12, "12"}}) {
    SCOPED_TRACE(c.typed);
    Click(field);
    // Selects the old text so that the typed characters replace it; otherwise they would be added
    // to it.
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(c.typed);
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return field->GetValue() == c.shown; })) << field->GetValue();
    EXPECT_EQ(panel->rows[0].slider->GetValue(), c.value);
    // The second parameter must stay at 200 while the first is edited.
    EXPECT_EQ(engine.Params(effect), (Bytes{static_cast<std::uint8_t>(c.value), 200}));
  }
  EXPECT_EQ(history, 0);
}

TEST_F(EffectDialogTest, DroppedFilesAddTheirEffectsInOrderAndAFolderOrOtherFileAloneIsTakenButAddsNothing) {
  // The record is named "A", but its declaration is still the one that says 'Pair', and the effect
  // is expected to carry the declared name.
  const std::string a = fs::path(to_utf8(engine.EffectPath("A.yvfx", {L"A", yoreva::testing::PairConf(),
                                                                       yoreva::testing::kTintVertex, L"",
                                                                       yoreva::testing::kTintFragment})))
                            .string();
  auto b_record = yoreva::testing::PairRecord();
  // The replaced text is 12 characters long, quotes included. If the declaration stopped
  // containing it, find() would give npos and replace() would throw.
  b_record.conf.replace(b_record.conf.find(L"name: 'Pair'"), 12, L"name: 'B'");
  const std::string b = fs::path(to_utf8(engine.EffectPath("B.yvfx", b_record))).string();
  yoreva::testing::write_file(engine.dir / "notes.txt", "notes");
  fs::create_directory(engine.dir / "folder");

  const auto drop = [&](const std::vector<std::string>& files) {
    return DragFilesOnto(files, dialog->scrolled->GetScreenRect().GetPosition() + wxPoint(100, 100), engine.dir.path());
  };

  // The copy cursor over the window for a folder alone: its drop is taken.
  EXPECT_EQ(drop({(engine.dir / "folder").string()}), wxDragCopy);
  EXPECT_TRUE(engine.Chain().empty());
  EXPECT_EQ(drop({(engine.dir / "notes.txt").string()}), wxDragCopy) << "the names come with the drop";
  EXPECT_TRUE(engine.Chain().empty());

  // The text file between the two effects is skipped without stopping the drop, and the effects
  // keep the order of the files.
  EXPECT_EQ(drop({a, (engine.dir / "notes.txt").string(), b}), wxDragCopy);
  const auto chain = engine.Chain();
  ASSERT_EQ(chain.size(), 2u);
  std::vector<std::wstring> names;
  for (const auto& effect : chain) {
    // The effect's mutex is held while its shader pointer is read.
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    ASSERT_TRUE(effect->shader);
    names.push_back(effect->shader->name);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Pair", L"B"}));
  EXPECT_TRUE(PumpUntil([this] { return dialog->panels.size() == 2; }));
}

TEST_F(EffectDialogTest, TheOnBoxAndTheSliderChangeTheEffectAtOnceAndPanelsStayAcrossARebuild) {
  dialog->AddVisualEffect(engine.EffectPath("pair.yvfx", yoreva::testing::PairRecord()));
  VisualEffectConfigPanel* panel = OnlyPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->rows.size(), 2u);
  const auto effect = panel->effect;
  EXPECT_TRUE(panel->on_box->GetValue());

  Click(panel->on_box);
  EXPECT_TRUE(PumpUntil([&] {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    return !effect->on;
  }));

  // A key on the slider moves it one step: the field and the effect follow at once.
  Click(panel->rows[1].slider);
  // The click itself may move the slider, so the value is read back rather than taken to be the
  // default 200, and the key's step is measured from it.
  const int clicked = panel->rows[1].slider->GetValue();
  EXPECT_EQ(panel->rows[1].field->GetValue(), wxString::Format("%d", clicked));
  sim.Char(WXK_LEFT);
  EXPECT_TRUE(PumpUntil([&] { return panel->rows[1].slider->GetValue() == clicked - 1; }));
  EXPECT_EQ(panel->rows[1].field->GetValue(), wxString::Format("%d", clicked - 1));
  EXPECT_EQ(engine.Params(effect), (Bytes{10, static_cast<std::uint8_t>(clicked - 1)}));

  // Setting the same scene again makes the dialog rebuild its list. The panel must be the same
  // object, with its box still off.
  dialog->SetScene(engine.scene);
  ASSERT_EQ(dialog->panels.size(), 1u);
  EXPECT_EQ(dialog->panels[0], panel) << "the same effect keeps its panel";
  EXPECT_FALSE(panel->on_box->GetValue());
  EXPECT_EQ(history, 0);
}

TEST_F(EffectDialogTest, PlusIsOffWithoutASongOrAScene) {
  const std::wstring path = engine.EffectPath("pair.yvfx", yoreva::testing::PairRecord());
  int asked = 0;
  GetApp().open_visual_effect_function = [&](wxWindow*) {
    ++asked;
    return path;
  };
  // The button's state is waited for, here and in the loop, as it may follow a change of model or
  // scene only after events are processed.
  EXPECT_TRUE(PumpUntil([this] { return dialog->add_button->IsEnabled(); }));
  for (int without = 0; without < 2; ++without) {
    SCOPED_TRACE(without == 0 ? "no scene" : "no song");
    // The first round keeps the model and drops the scene; the second drops the model and keeps
    // the scene. Either one missing must be enough.
    dialog->SetModel(without == 0 ? engine.model : nullptr);
    dialog->SetScene(without == 0 ? nullptr : engine.scene);
    EXPECT_TRUE(PumpUntil([this] { return !dialog->add_button->IsEnabled(); }));
    Click(dialog->add_button);
    // Called directly as well, since the disabled button only proves that a click does nothing.
    // The chain must stay empty on this way in too.
    dialog->AddVisualEffect(path);
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(engine.Chain().empty());
}

}  // namespace
}  // namespace yoreva::app
