/*
 * Drives the phonic and quantize pick-one controls in a real frame, with pointer, keyboard and
 * direct OnSelect calls. The tests give a control a selection, from which it takes its label, and
 * then pick an entry or change the item itself. A pick becomes a command event that the fixture's
 * frame collects, while a changed item comes back to the label through its signal. That second
 * path is posted to the GUI thread, so events must be pumped between a change and the check of a
 * label.
 */
#include "app/Resources.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/PhonicCtrl.h"
#include "app/creator/QuantizeCtrl.h"
#include "common/ui/ywButton.h"
#include "support/WxTestApp.h"
#include "tests/app/creator/CommandTable.h"
#include "tests/app/creator/PanelFixtures.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <thread>
#include <wx/uiaction.h>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
using testing::CommandSong;
using testing::Pattern;

class ChoiceCtrlTest : public ::testing::Test {
 protected:
  ChoiceCtrlTest() : frame(wxSize(400, 600)) {
    testing::SetupProgramResources();
    phonic = new PhonicCtrl;
    quantize = new QuantizeCtrl;
    EXPECT_TRUE(phonic->Create(frame.get()));
    EXPECT_TRUE(quantize->Create(frame.get()));
    phonic->SetSize(40, 500, 120, 20);
    quantize->SetSize(200, 500, 120, 20);
    // The controls are children of the frame, so their command events climb to it. Keeping the
    // shared pointers lets a test count the steps and undo one after its event is gone.
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& event) { recorded.push_back(event.GetCommand()); });
    Pump(100);
  }

  // Presses the left button over a window with the pointer.
  static void PressOn(wxWindow* window) {
    // The simulator moves the real pointer, so the window has to be on screen and uncovered. Each
    // step is pumped before the next, because the press would otherwise come before the window
    // knew of the pointer.
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(wxPoint(window->GetSize().x / 2, window->GetSize().y / 2)));
    Pump(50);
    sim.MouseDown();
    Pump(50);
    sim.MouseUp();
    Pump(100);
  }

  // Members go in reverse order, so the frame outlives the song and the other members. Its windows
  // go with it, which is why the two control pointers are plain and are not deleted here.
  TestFrame frame;
  yoreva::testing::ParkPointer park;
  CommandSong song;
  PhonicCtrl* phonic = nullptr;
  QuantizeCtrl* quantize = nullptr;
  std::vector<std::shared_ptr<ICommand>> recorded;
};

TEST_F(ChoiceCtrlTest, PhonicPopupOpensAboveAndAPressSetsTheMode) {
  EXPECT_EQ(phonic->GetLabel(), "");
  {
    // The braces end the lock before SetItems reads the mode.
    core::ItemLock lock(*song.vertical_block);
    song.vertical_block->set_phonic_mode(lock, core::Mono);
  }
  // A block element shows its block's mode.
  const core::ItemSelection cell(CommandSong::Cells(song.vertical_block)[1]);
  phonic->SetItems(cell, song.scene);
  EXPECT_EQ(phonic->GetLabel(), "Monophonic");

  PressOn(phonic);
  PhonicCtrl::PopupWindow* popup = phonic->popup();
  ASSERT_TRUE(PumpUntil([&] { return popup->IsShownOnScreen(); }));
  const wxRect control = phonic->GetScreenRect();
  // The pop-up's lower edge meets the control's upper edge: its top is the control's y less its
  // own height.
  EXPECT_EQ(popup->GetScreenPosition(), wxPoint(control.x, control.y - popup->GetSize().y));
  EXPECT_EQ(popup->GetSize().x, control.width);
  ASSERT_EQ(popup->entries.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Entry ids run on from 6009, here to 6012, in the order of the modes. Index 1 is the mono
    // mode set above, so it alone is marked.
    EXPECT_EQ(popup->entries[i].button->GetId(), 6009 + static_cast<int>(i));
    EXPECT_EQ(popup->entries[i].button->IsSelected(), i == 1) << i;
  }

  // The button fires on the press.
  wxUIActionSimulator sim;
  ui::ywButton* isolated = popup->entries[2].button;
  sim.MouseMove(isolated->ClientToScreen(wxPoint(10, isolated->GetSize().y / 2)));
  Pump(50);
  sim.MouseDown();
  // This wait stands between the press and the release, so a button that fired only on release
  // would fail here.
  ASSERT_TRUE(PumpUntil([&] { return !recorded.empty(); }));
  sim.MouseUp();
  Pump(50);
  EXPECT_FALSE(popup->IsShown());
  EXPECT_EQ(phonic->GetLabel(), "Isolated");
  {
    core::ItemLock lock(*song.vertical_block);
    EXPECT_EQ(song.vertical_block->phonic_mode(lock), core::Isolated);
  }
  ASSERT_EQ(recorded.size(), 1u);

  // Picking the shown entry records nothing.
  phonic->OnSelect(2);
  // There is no event to wait for when nothing should happen, so a fixed pump gives an unwanted
  // command time to arrive.
  Pump(50);
  EXPECT_EQ(recorded.size(), 1u);

  // An undo reaches the label through the item's signal.
  recorded[0]->Undo();
  ASSERT_TRUE(PumpUntil([&] { return phonic->GetLabel() == "Monophonic"; }));
}

// Escape, a real key, closes either pop-up without a choice, as a click outside does (the
// program's test shows the keys that follow reaching its window).
TEST_F(ChoiceCtrlTest, EscapeClosesAPopupWithoutAChoice) {
  const core::ItemSelection icon(song.picture_icon);
  phonic->SetItems(icon, song.scene);
  quantize->SetItems(icon, song.scene);
  // Both controls and both pop-ups are reached through their base classes, so one loop checks
  // them. The expected label is the picture icon's untouched value, the same before and after.
  const struct {
    ui::ywStaticText* control;
    wxPopupTransientWindow* popup;
    const char* shown;
  } cases[] = {{phonic, phonic->popup(), "Polyphonic"}, {quantize, quantize->popup(), "None"}};
  wxUIActionSimulator sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    PressOn(c.control);
    ASSERT_TRUE(PumpUntil([&] { return c.popup->IsShownOnScreen(); }));
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !c.popup->IsShown(); }));
    EXPECT_EQ(c.control->GetLabel(), c.shown);
    EXPECT_TRUE(recorded.empty());
  }
}

// The item's signals from another thread queue nothing on the controls themselves: the update goes
// through the application and runs only while its control lives, so a control that goes while
// updates are on their way is never touched.
TEST_F(ChoiceCtrlTest, ChangesFromAnotherThreadReachTheLabelsWhileTheyLive) {
  const core::ItemSelection icon(song.picture_icon);
  phonic->SetItems(icon, song.scene);
  quantize->SetItems(icon, song.scene);
  // (The count lives as long as the controls, which would outlive a body that ends early.)
  const auto queued_on_controls = std::make_shared<int>(0);
  for (wxWindow* control : {static_cast<wxWindow*>(phonic), static_cast<wxWindow*>(quantize)}) {
    control->Bind(wxEVT_ASYNC_METHOD_CALL, [queued_on_controls](wxAsyncMethodCallEvent& event) {
      ++*queued_on_controls;
      // Skip passes the event on, so counting a call does not swallow it.
      event.Skip();
    });
  }
  // The join means that the values are stored when this returns, and that the captured references
  // stay valid. Only the update of the labels is still on its way.
  const auto change = [&](core::PhonicMode mode, const core::Quantize& grid) {
    std::thread([&] {
      core::ItemLock lock(*song.picture_icon);
      song.picture_icon->set_phonic_mode(lock, mode);
      song.picture_icon->set_quantize(lock, grid);
    }).join();
  };
  change(core::Mono, Pattern(24, {0}));
  EXPECT_TRUE(PumpUntil([&] { return phonic->GetLabel() == "Monophonic" && quantize->GetLabel() == "1/4"; }));
  EXPECT_EQ(*queued_on_controls, 0);

  change(core::Isolated, Pattern(12, {0}));
  // Nothing is pumped between the change and these calls, so the updates are still queued when the
  // controls go. The pump afterwards runs the queue without them.
  phonic->Destroy();
  quantize->Destroy();
  Pump(50);
}

TEST_F(ChoiceCtrlTest, PhonicWithoutItemsOnlyClosesThePopup) {
  phonic->SetItems(core::ItemSelection(), song.scene);
  PressOn(phonic);
  ASSERT_TRUE(PumpUntil([&] { return phonic->popup()->IsShownOnScreen(); }));
  // With no item there is no current mode, so no entry is marked, not even the first one.
  for (const auto& entry : phonic->popup()->entries) EXPECT_FALSE(entry.button->IsSelected());
  phonic->OnSelect(2);
  Pump(50);
  EXPECT_FALSE(phonic->popup()->IsShown());
  EXPECT_EQ(phonic->GetLabel(), "");
  EXPECT_TRUE(recorded.empty());
}

TEST_F(ChoiceCtrlTest, QuantizeShowsOnlyTheTablesPatterns) {
  const core::ItemSelection icon(song.picture_icon);
  struct Case {
    core::Quantize pattern;
    const char* shown;
  };
  // The cases run in turn on one icon, so each label has to replace the one before. The pattern
  // outside the table must clear "1/16" and not leave it standing.
  const Case cases[] = {
      {core::Quantize{}, "None"},
      {Pattern(12, {0, 6}), "1/16"},
      {Pattern(6, {0}), ""},  // the same ticks as "1/16", but not its pattern
      {Pattern(16, {0}), "1/4  Triplet"},
      {Pattern(12, {3, 9}), "1/32 Backbeat"},
      {Pattern(384, {0}), "4 bars"},
  };
  quantize->SetItems(icon, song.scene);
  for (const Case& c : cases) {
    {
      core::ItemLock lock(*song.picture_icon);
      song.picture_icon->set_quantize(lock, c.pattern);
    }
    EXPECT_TRUE(PumpUntil([&] { return quantize->GetLabel() == c.shown; })) << c.shown;
  }

  PressOn(quantize);
  QuantizePopup* popup = quantize->popup();
  ASSERT_TRUE(PumpUntil([&] { return popup->IsShownOnScreen(); }));
  // Seventeen entries from id 6009 end at 6009 + 16 = 6025.
  ASSERT_EQ(popup->entries.size(), 17u);
  EXPECT_EQ(popup->entries.front().button->GetId(), 6009);
  EXPECT_EQ(popup->entries.back().button->GetId(), 6025);
  EXPECT_TRUE(popup->entries[1].button->IsSelected());  // "4 bars", shown last
  EXPECT_EQ(popup->GetSize().x, 120);

  // "1/4  Backbeat" hands over the 48-tick pattern with only bit 24.
  quantize->OnSelect(13);
  ASSERT_TRUE(PumpUntil([&] { return !recorded.empty(); }));
  // The event carries the command as its base type, and the cast gives access to its entries, one
  // for each changed item.
  auto* command = dynamic_cast<ItemQuantizeCommand*>(recorded[0].get());
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->entries.size(), 1u);
  EXPECT_EQ(command->entries[0].new_value, Pattern(48, {24}));
  EXPECT_EQ(quantize->GetLabel(), "1/4  Backbeat");
}

TEST_F(ChoiceCtrlTest, QuantizeOfABlockElementIsItsBlocks) {
  {
    core::ItemLock lock(*song.horizontal_block);
    // With 24 ticks to a quarter, bit 12 is the eighth between two beats, hence the backbeat
    // label.
    song.horizontal_block->set_quantize(lock, Pattern(24, {12}));
  }
  quantize->SetItems(core::ItemSelection(CommandSong::Cells(song.horizontal_block)[0]), song.scene);
  EXPECT_EQ(quantize->GetLabel(), "1/8  Backbeat");
  // Entry 0 is "None": it stores a pattern without bits, and on the block, although a cell was
  // selected.
  quantize->OnSelect(0);
  ASSERT_TRUE(PumpUntil([&] { return !recorded.empty(); }));
  core::ItemLock lock(*song.horizontal_block);
  EXPECT_TRUE(song.horizontal_block->quantize(lock).bits.empty());
}

}  // namespace
}  // namespace yoreva::app
