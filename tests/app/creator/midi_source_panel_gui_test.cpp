/*
 * Drives the MIDI source panel with a simulated pointer and checks what its items hand to a drop
 * target. The fixture lays the panel out beside a window whose drop target appends received notes,
 * control changes and blocks to two vectors. A drag is a press followed by timer ticks that move,
 * release and, if needed, cancel, while the test pumps events until a vector grows. The remaining
 * tests leave dragging aside and check typed values, the duration box and the hover fill.
 */
#include "app/creator/MidiSourcePanel.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dnd.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <optional>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

// Takes both MIDI formats and keeps what each drop carried.
class MidiTarget : public wxDropTarget {
 public:
  // The composite owns both data objects and the drop target owns the composite, so the raw
  // pointers stay valid as long as the target does and must not be deleted here.
  MidiTarget(std::vector<core::MidiMessage>& messages, std::vector<ControlChangeBlock>& blocks)
      : messages_(messages), blocks_(blocks) {
    auto* all = new wxDataObjectComposite;
    note_ = new MidiSourceDataObject;
    block_ = new MidiSourceDataCCBlockObject;
    all->Add(note_, true);
    all->Add(block_);
    composite_ = all;
    SetDataObject(all);
  }
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult result) override {
    // GetData has to come first: it fills the composite, and only then does GetReceivedFormat tell
    // which of the two objects holds the drop.
    if (!GetData()) return wxDragNone;
    if (composite_->GetReceivedFormat() == wxDataFormat(MidiSourceDataObject::kFormat)) {
      // A payload that yields no message is not recorded, so the drag then fails by timing out in
      // DragOnto.
      if (auto message = note_->GetMessage()) messages_.push_back(*message);
    } else if (auto block = block_->GetBlock()) {
      blocks_.push_back(*block);
    }
    return result;
  }

 private:
  std::vector<core::MidiMessage>& messages_;
  std::vector<ControlChangeBlock>& blocks_;
  wxDataObjectComposite* composite_ = nullptr;
  MidiSourceDataObject* note_ = nullptr;
  MidiSourceDataCCBlockObject* block_ = nullptr;
};

class MidiPaletteTest : public ::testing::Test {
 protected:
  MidiPaletteTest() : frame(wxSize(600, 600)) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    palette = new MidiSourcePanel(frame.get());
    target = new wxWindow(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(200, 200));
    // The window takes ownership of the drop target, which refers to the fixture's vectors.
    target->SetDropTarget(new MidiTarget(messages, blocks));
    sizer->Add(palette, 0, wxEXPAND);
    sizer->Add(target, 0);
    frame.get()->SetSizer(sizer);
    frame.get()->Layout();
    // The steps send through the fixture's one simulator: making one takes longer than a step (see
    // support/PointerDrag.h).
    timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // One tick comes every 30 ms. Ticks 1 to 10 move in tenths, so tick 5 is halfway and tick 10
      // lands exactly on the target point; multiplying before dividing keeps the integer steps
      // even. Tick 11 releases, and ticks 12 to 60 only wait for the drop.
      ++step;
      if (step <= 10) {
        sim.MouseMove(from + (to - from) * step / 10);
      } else if (step == 11) {
        sim.MouseUp();
      } else if (step > 60) {
        sim.Char(WXK_ESCAPE);  // never hang: give up the drag
        timer.Stop();
      }
    });
    Pump(100);
  }
  ~MidiPaletteTest() override { timer.Stop(); }

  // Presses on the item's grip with the pointer and drags it onto the target.
  void DragOnto(MidiItemBase* item) {
    // Either vector may grow, so the sum works for notes and blocks alike.
    const std::size_t before = messages.size() + blocks.size();
    from = item->ClientToScreen(wxPoint(4, item->GetSize().y / 2));
    to = target->ClientToScreen(wxPoint(100, 100));
    sim.MouseMove(from);
    Pump(100);
    // The count is reset and the timer started before the press, because a drag can run its own
    // event loop and the moves must keep coming from inside it.
    step = 0;
    timer.Start(30);
    sim.MouseDown();
    // This is an EXPECT so that the timer is still stopped after a timeout. The limit of 5000 ms
    // leaves room for the Escape sent at tick 61, after about 1.8 s.
    EXPECT_TRUE(PumpUntil([&] { return messages.size() + blocks.size() > before; }, 5000));
    timer.Stop();
    Pump(100);
  }

  // Commits through the handler instead of sending keys, then shows the handler's own text, so a
  // clamped or refused entry is visible in the field.
  static void Type(ui::ywTextCtrl* field, const wxString& text) {
    field->handler()->Commit(text);
    field->SetText(field->handler()->GetText());
  }

  TestFrame frame;
  yoreva::testing::ParkPointer park;
  wxUIActionSimulator sim;
  MidiSourcePanel* palette = nullptr;
  wxWindow* target = nullptr;
  std::vector<core::MidiMessage> messages;
  std::vector<ControlChangeBlock> blocks;
  wxTimer timer;
  // The end points and the tick count are set by DragOnto and read by the timer callback.
  wxPoint from;
  wxPoint to;
  int step = 0;
};

TEST_F(MidiPaletteTest, DraggedItemsCarryTheirMessagesByValue) {
  MidiNoteOnItem* note = palette->note_on_item;
  DragOnto(note);
  ASSERT_EQ(messages.size(), 1u);
  core::MidiMessage expected;
  expected.kind = core::MidiMessage::NoteOn;
  // A duration of -1 is what the message carries while the duration box is off.
  expected.duration = -1;
  EXPECT_EQ(messages[0], expected);
  EXPECT_TRUE(note->drag_image().IsOk());
  EXPECT_EQ(note->drag_image().GetSize(), wxSize(102, 30));

  // The block starts at 0 and 127; its two values travel in the order typed.
  MidiCCBlockItem* block = palette->cc_block_item;
  EXPECT_EQ(block->value_from_field->text(), "0");
  EXPECT_EQ(block->value_to_field->text(), "127");
  Type(block->channel_field, "3");
  Type(block->number_field, "7");
  Type(block->value_from_field, "90");
  Type(block->value_to_field, "30");
  DragOnto(block);
  // Channel 3 as typed travels as 2, and the values stay 90 then 30 although they descend.
  EXPECT_EQ(blocks, (std::vector<ControlChangeBlock>{{2, 7, 90, 30}}));

  // A control change: type 2, and the duration bytes hold their fixed start value.
  Type(palette->cc_item->channel_field, "16");
  Type(palette->cc_item->number_field, "1");
  Type(palette->cc_item->value_field, "64");
  DragOnto(palette->cc_item);
  // The block went into the other vector, so this is the second message.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].kind, core::MidiMessage::ControlChange);
  EXPECT_EQ(messages[1].channel, 15);
  EXPECT_EQ(messages[1].number, 1);
  EXPECT_EQ(messages[1].value, 64);
  EXPECT_EQ(messages[1].duration, -1);
}

TEST_F(MidiPaletteTest, FieldsClampWhatIsTyped) {
  MidiNoteOnItem* note = palette->note_on_item;
  struct Case {
    ui::ywTextCtrl* field;
    const char* typed;
    int stored;
    const char* shown;
  };
  // The cases run in order on shared fields: "abc" keeps the 64 typed just before it. Channels are
  // shown one higher than stored, so 17 is clamped to 15 and shown as 16. The smallest 32-bit int
  // is included because subtracting 1 from it before clamping would overflow.
  const Case cases[] = {
      {note->channel_field, "17", 15, "16"}, {note->channel_field, "0", 0, "1"},
      {note->channel_field, "16", 15, "16"}, {note->channel_field, "-2147483648", 0, "1"},
      {note->velocity_field, "200", 127, "127"}, {note->note_field, "-3", 0, "0"},
      {note->duration_field, "-5", 0, "0"},  {note->duration_field, "100000", 100000, "100000"},
      {note->note_field, "64", 64, "64"},    {note->note_field, "abc", 64, "64"},
  };
  for (const Case& c : cases) {
    Type(c.field, c.typed);
    auto* handler = dynamic_cast<ui::ywTextCtrlHandler<int>*>(c.field->handler().get());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetValue(), c.stored) << c.typed;
    EXPECT_EQ(c.field->text(), c.shown) << c.typed;
  }
}

TEST_F(MidiPaletteTest, TheBoxSwitchesTheDurationOnAndOff) {
  MidiNoteOnItem* note = palette->note_on_item;
  EXPECT_FALSE(note->duration_field->IsEnabled());
  auto toggle = [&](bool on) {
    // SetValue sends no event, so the checkbox event is built and processed by hand.
    note->duration_check->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, note->duration_check->GetId());
    event.SetInt(on ? 1 : 0);
    event.SetEventObject(note->duration_check);
    note->duration_check->GetEventHandler()->ProcessEvent(event);
  };
  toggle(true);
  EXPECT_TRUE(note->duration_field->IsEnabled());
  ASSERT_TRUE(note->TransferDataFromWindow());
  // Switching on without typing gives 0, not -1.
  EXPECT_EQ(note->message().duration, 0);
  Type(note->duration_field, "10");
  ASSERT_TRUE(note->TransferDataFromWindow());
  EXPECT_EQ(note->message().duration, 10);
  toggle(false);
  EXPECT_FALSE(note->duration_field->IsEnabled());
  ASSERT_TRUE(note->TransferDataFromWindow());
  // The 10 typed earlier no longer counts once the box is off.
  EXPECT_EQ(note->message().duration, -1);
}

TEST_F(MidiPaletteTest, HoverRepaintsWithTheHoverFill) {
  MidiCCItem* item = palette->cc_item;
  const wxPoint grip(8, 4);
  // Forces a full repaint before reading one pixel, so the colour reflects the present hover
  // state.
  auto fill = [&] {
    item->Refresh();
    item->Update();
    Pump(50);
    return yoreva::testing::PixelAt(yoreva::testing::ReadBack(item), grip.x, grip.y);
  };
  EXPECT_EQ(fill(), wxColour(72, 72, 74));
  sim.MouseMove(item->ClientToScreen(grip));
  // The pointer move arrives as an event some time later, so the colour is polled.
  ASSERT_TRUE(PumpUntil([&] { return fill() == wxColour(81, 81, 85); }));
  EXPECT_TRUE(item->hovered());
  sim.MouseMove(target->ClientToScreen(wxPoint(100, 100)));
  ASSERT_TRUE(PumpUntil([&] { return fill() == wxColour(72, 72, 74); }));
}

}  // namespace
}  // namespace yoreva::app
