/*
 * Builds a palette of three MIDI items that are edited in place and dragged out. Each item's
 * fields keep their values in handlers, which bring typed numbers into MIDI range. A left press
 * runs in a fixed order: the item's TransferDataFromWindow copies the handler values into its
 * message or block, the drag picture is drawn, then StartDrag wraps the data and runs the drag.
 * Painting goes through a Cairo renderer and also settles the hover state that the mouse handler
 * compares with.
 */
#include "app/creator/MidiSourcePanel.h"

#include "app/Images.h"
#include "common/ui/ywDropSource.h"
#include "common/ui/ywStaticText.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace yoreva::app {

namespace {

// Also fills the text fields, so they stand out against the lighter item around them.
const wxColour kPaletteBackground(25, 25, 26);
const wxColour kItemBackground(72, 72, 74);
const wxColour kHoverFill(81, 81, 85);
const wxColour kGrip(49, 50, 51);
const wxColour kMidiLabelBackground(49, 49, 51);
// Widths here are in DIP and pass through FromDIP before use.
constexpr int kFieldWidth = 33;
constexpr int kLabelWidth = 80;
// Ties the check box to its entry in the event table of MidiNoteOnItem; both must use the same id.
constexpr int kDurationCheckId = 6000;
// What a Control Change item's message holds in its duration bytes: the palette never sets them.
constexpr int kNoDuration = -1;


}  // namespace

// Users count channels from 1 while the stored value counts from 0, so typed "10" becomes 9. Text
// that the base class refuses leaves here before the shift.
bool MidiChHandler::Parse(const wxString& text, int& out) {
  if (!ywTextCtrlHandler<int>::Parse(text, out)) return false;
  // The lowest int stays as it is (it would overflow); the clamp gives channel 0 either way.
  if (out != std::numeric_limits<int>::min()) out -= 1;
  return true;
}

// Corrects instead of refusing: typed "20" arrives as 19 and becomes 15, which shows as "16";
// typed "0" arrives as -1 and becomes 0, shown as "1".
bool MidiChHandler::Verify(int& value) {
  value = std::clamp(value, 0, 15);
  return true;
}

// Undoes the shift made in Parse; the two must change together, or a channel would move each time
// its text is read back.
wxString MidiChHandler::GetText() { return wxString::Format("%d", GetValue() + 1); }

// Pulls the value to the nearer limit, so with limits 0 and 127 an entry of 200 becomes 127.
bool MidiValueHandler::Verify(int& value) {
  value = std::clamp(value, min_, max_);
  return true;
}

// Zero and negative entries all become 0, which keeps a typed duration apart from the -1 that
// marks no duration.
bool MidiDurationHandler::Verify(int& value) {
  if (value < 1) value = 0;
  return true;
}

// clang-format off
wxBEGIN_EVENT_TABLE(MidiItemBase, wxPanel)
  EVT_PAINT(MidiItemBase::OnPaint)
  EVT_MOUSE_EVENTS(MidiItemBase::OnMouse)
  EVT_MAGNIFY(MidiItemBase::OnMouse)
  EVT_LEFT_DOWN(MidiItemBase::OnLeftDown)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(MidiNoteOnItem, MidiItemBase)
  EVT_CHECKBOX(kDurationCheckId, MidiNoteOnItem::OnCheck)
wxEND_EVENT_TABLE()
// clang-format on

MidiItemBase::MidiItemBase(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      name_(name) {
  // The kind stays None until a press fills the message in.
  message_.kind = core::MidiMessage::None;
  message_.channel = 0;
  message_.duration = kNoDuration;
  // OnPaint covers the whole area itself, so the system need not erase the background first, which
  // would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
}

MidiItemBase::~MidiItemBase() = default;

ui::ywStaticText* MidiItemBase::CreateLabel(wxWindow* item, const wxString& text, const wxSize& size) {
  // FromDIP leaves a -1 in the size alone, so the label still picks its own height.
  auto* label = new ui::ywStaticText(item, text, item->FromDIP(size), wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL,
                                     "statictext");
  label->SetBackgroundColour(kMidiLabelBackground);
  label->SetForegroundColour(*wxWHITE);
  return label;
}

ui::ywTextCtrl* MidiItemBase::CreateField(wxWindow* item, const wxSize& size) {
  auto* field = new ui::ywTextCtrl();
  field->Create(item, wxID_ANY, wxEmptyString, wxDefaultPosition, item->FromDIP(size),
                wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, "textctrl");
  field->SetBackgroundColour(kPaletteBackground);
  field->SetForegroundColour(*wxWHITE);
  return field;
}

// The field shares the handler with the item, which later reads the value from the handler and not
// from the text.
ui::ywTextCtrl* MidiItemBase::HandledField(std::shared_ptr<ui::ywTextCtrlHandlerInterface> handler) {
  ui::ywTextCtrl* field = CreateField(this, wxSize(kFieldWidth, -1));
  field->SetHandler(std::move(handler));
  return field;
}

// Returns the sizer so that a caller can append to the row, as the duration check box and the
// second value of the block do.
wxBoxSizer* MidiItemBase::Row(wxWindow* item, const wxString& label, ui::ywTextCtrl* field) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(CreateLabel(item, label, wxSize(kLabelWidth, -1)), 0, wxEXPAND);
  row->Add(field, 0, wxEXPAND);
  return row;
}

void MidiItemBase::LayOut(wxSizer* column) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // Room for the grip: its bars end 6 DIP from the left edge, while the column starts at 12 + 14 =
  // 26.
  sizer->AddSpacer(FromDIP(12));
  sizer->Add(column, 0, wxEXPAND | wxALL, FromDIP(14));
  SetSizer(sizer);
}

void MidiItemBase::StartDrag() {
  // The data can live on the stack because DoDragDrop returns only once the drag has ended.
  MidiSourceDataObject data;
  data.SetMessage(message_);
  ui::ywDropSource drag(data, this);
  drag.SetBitmap(drag_image_);
  drag.DoDragDrop(wxDrag_AllowMove);
}

void MidiItemBase::OnPaint(wxPaintEvent&) {
  // A paint handler must create its paint DC even when it then draws nothing; otherwise the system
  // may keep sending paint events.
  wxPaintDC dc(this);
  const wxSize size = dc.GetSize();
  if (size.x <= 0 || size.y <= 0) return;
  renderer_.Resize(size.x, size.y, 1.0);
  if (!renderer_.context()) return;
  Draw(renderer_.context(), size.x, size.y);
  const wxBitmap bitmap = renderer_.GetBitmap();
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0, false);
}

void MidiItemBase::Draw(cairo_t* context, int width, int height) {
  // The hover state is taken from the real mouse position at paint time, and this is the one place
  // that updates it.
  hovered_ = wxRect(GetScreenPosition(), GetSize()).Contains(wxGetMousePosition());
  ui::SetSourceColour(context, hovered_ ? kHoverFill : GetBackgroundColour());
  cairo_rectangle(context, 0, 0, width, height);
  cairo_fill(context);
  const int d = FromDIP(1);
  const int e = FromDIP(16);
  ui::SetSourceColour(context, kGrip);
  // Three upright bars, one unit wide with one unit between them, centred in height: at 100% scale
  // in an item 100 high they stand at x 1, 3 and 5 and run from y 42 to 58.
  for (int x : {d, 3 * d, 5 * d}) cairo_rectangle(context, x, (height - e) / 2, d, e);
  cairo_fill(context);
}

// Asks for a repaint only when the pointer has crossed the edge since the last paint; Draw then
// brings the state up to date.
void MidiItemBase::OnMouse(wxMouseEvent& event) {
  const bool inside = wxRect(GetSize()).Contains(event.GetPosition());
  if (inside != hovered_) Refresh();
  // This handler also receives the left press; without Skip the search would end here and
  // OnLeftDown would not run.
  event.Skip();
}

void MidiItemBase::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  // Reads the fields before anything else, so the drag carries what they hold at this press.
  if (!TransferDataFromWindow()) return;
  const double scale = GetContentScaleFactor();
  // The bitmap is sized in physical pixels: at a scale of 1.5 it is 153 by 45. The renderer below
  // takes the logical size and the scale separately.
  wxBitmap image(static_cast<int>(std::lround(102 * scale)), static_cast<int>(std::lround(30 * scale)));
  {
    wxMemoryDC dc(image);
    ui::CairoRenderer renderer;
    renderer.Resize(102, 30, scale);
    if (cairo_t* cr = renderer.context()) {
      // Save and restore confine the offset to the icon.
      cairo_save(cr);
      cairo_translate(cr, 6, 7);
      res::drawMidiTab(cr);
      cairo_restore(cr);
      dc.DrawBitmap(renderer.GetBitmap(), 0, 0, false);
    }
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(GetFont().Bold());
    // The name starts right of the icon and fills the rest of the width, 26 + 76 = 102.
    dc.DrawLabel(name_, wxRect(FromDIP(26), 0, FromDIP(76), FromDIP(30)), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    // Lets go of the bitmap before it is copied and handed to the drag.
    dc.SelectObject(wxNullBitmap);
  }
  // Must be set before StartDrag, which passes it to the drop source.
  drag_image_ = image;
  StartDrag();
}

MidiNoteOnItem::MidiNoteOnItem(wxWindow* parent) : MidiItemBase(parent, "Midi NoteOn") {
  SetBackgroundColour(kItemBackground);
  channel_handler = std::make_shared<MidiChHandler>();
  note_handler = std::make_shared<MidiValueHandler>(0, 127);
  velocity_handler = std::make_shared<MidiValueHandler>(0, 127);
  duration_handler = std::make_shared<MidiDurationHandler>();
  channel_field = HandledField(channel_handler);
  note_field = HandledField(note_handler);
  velocity_field = HandledField(velocity_handler);
  duration_field = HandledField(duration_handler);
  duration_check = new wxCheckBox(this, kDurationCheckId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "check");

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Row(this, _("Ch."), channel_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  column->Add(Row(this, _("Note"), note_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  column->Add(Row(this, _("Velocity"), velocity_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  wxBoxSizer* duration_row = Row(this, _("Duration"), duration_field);
  duration_row->AddSpacer(FromDIP(8));
  duration_row->Add(duration_check, 0);
  column->Add(duration_row, 0, wxEXPAND);
  LayOut(column);

  // SetValue sends no check box event, so OnCheck does not run and the field has to be disabled by
  // hand.
  duration_check->SetValue(false);
  duration_field->Enable(false);
}

// Fills the message afresh from the handlers at each press. The channel goes out counted from 0,
// so a field showing 10 sends 9.
bool MidiNoteOnItem::TransferDataFromWindow() {
  wxPanel::TransferDataFromWindow();
  message_.kind = core::MidiMessage::NoteOn;
  message_.channel = channel_handler->GetValue() & 0xff;
  message_.number = static_cast<std::uint8_t>(note_handler->GetValue());
  message_.value = static_cast<std::uint8_t>(velocity_handler->GetValue());
  // An unticked box sends -1 whatever the disabled field still holds; a ticked one can send 0 or
  // more.
  message_.duration = duration_check->GetValue() ? duration_handler->GetValue() : kNoDuration;
  return true;
}

// Only switches the field; the message picks up the box's state at the next press.
void MidiNoteOnItem::OnCheck(wxCommandEvent& event) { duration_field->Enable(event.IsChecked()); }

MidiCCItem::MidiCCItem(wxWindow* parent) : MidiItemBase(parent, "MIDI CC") {
  SetBackgroundColour(kItemBackground);
  channel_handler = std::make_shared<MidiChHandler>();
  number_handler = std::make_shared<MidiValueHandler>(0, 127);
  value_handler = std::make_shared<MidiValueHandler>(0, 127);
  channel_field = HandledField(channel_handler);
  number_field = HandledField(number_handler);
  value_field = HandledField(value_handler);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Row(this, _("Ch."), channel_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  column->Add(Row(this, _("Number"), number_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  column->Add(Row(this, _("Value"), value_field), 0, wxEXPAND);
  LayOut(column);
}

// Leaves the duration at the -1 set by the base constructor.
bool MidiCCItem::TransferDataFromWindow() {
  wxPanel::TransferDataFromWindow();
  message_.kind = core::MidiMessage::ControlChange;
  message_.channel = channel_handler->GetValue() & 0xff;
  message_.number = static_cast<std::uint8_t>(number_handler->GetValue());
  message_.value = static_cast<std::uint8_t>(value_handler->GetValue());
  return true;
}

MidiCCBlockItem::MidiCCBlockItem(wxWindow* parent) : MidiItemBase(parent, "Midi CC Block") {
  SetBackgroundColour(kItemBackground);
  channel_handler = std::make_shared<MidiChHandler>();
  number_handler = std::make_shared<MidiValueHandler>(0, 127);
  value_from_handler = std::make_shared<MidiValueHandler>(0, 127);
  value_to_handler = std::make_shared<MidiValueHandler>(0, 127);
  channel_field = HandledField(channel_handler);
  number_field = HandledField(number_handler);
  value_from_field = HandledField(value_from_handler);
  value_to_field = HandledField(value_to_handler);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Row(this, _("Ch."), channel_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  column->Add(Row(this, _("Number"), number_field), 0, wxEXPAND);
  column->AddSpacer(FromDIP(7));
  wxBoxSizer* value_row = Row(this, _("Value"), value_from_field);
  // A narrow dash label turns the row into a range, "from - to".
  value_row->Add(CreateLabel(this, "-", wxSize(10, -1)), 0, wxEXPAND);
  value_row->Add(value_to_field, 0, wxEXPAND);
  column->Add(value_row, 0, wxEXPAND);
  LayOut(column);

  // The range starts out covering every controller value, 0 to 127.
  value_from_handler->UpdateValue(0);
  value_to_handler->UpdateValue(127);
}

// Fills the block in place of the base class's message, which keeps its kind None here.
bool MidiCCBlockItem::TransferDataFromWindow() {
  wxPanel::TransferDataFromWindow();
  // The order is channel, number, from, to. The two ends are passed on as entered, so a falling
  // range such as 127 to 0 stays falling.
  block_ = {static_cast<std::uint8_t>(channel_handler->GetValue()),
            static_cast<std::uint8_t>(number_handler->GetValue()),
            static_cast<std::uint8_t>(value_from_handler->GetValue()),
            static_cast<std::uint8_t>(value_to_handler->GetValue())};
  return true;
}

// Same steps as the base version, but with the data object for a block, so a drop target can tell
// it from a single message.
void MidiCCBlockItem::StartDrag() {
  MidiSourceDataCCBlockObject data;
  data.SetBlock(block_);
  ui::ywDropSource drag(data, this);
  drag.SetBitmap(drag_image_);
  drag.DoDragDrop(wxDrag_AllowMove);
}

MidiSourcePanel::MidiSourcePanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel") {
  SetBackgroundColour(kPaletteBackground);
  // The items are child windows, so the panel destroys them along with itself.
  note_on_item = new MidiNoteOnItem(this);
  cc_item = new MidiCCItem(this);
  cc_block_item = new MidiCCBlockItem(this);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->AddSpacer(FromDIP(14));
  column->Add(CreateLabel(this, _("Note On")), 0, wxEXPAND);
  column->Add(note_on_item, 0, wxEXPAND);
  column->AddSpacer(FromDIP(22));
  column->Add(CreateLabel(this, _("Control Change")), 0, wxEXPAND);
  column->Add(cc_item, 0, wxEXPAND);
  column->AddSpacer(FromDIP(22));
  column->Add(CreateLabel(this, _("Control Change Block")), 0, wxEXPAND);
  column->Add(cc_block_item, 0, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->AddSpacer(FromDIP(14));
  // The column takes all the width left between the two margins, and its headings and items
  // stretch with it.
  sizer->Add(column, 1, wxEXPAND);
  sizer->AddSpacer(FromDIP(14));
  SetSizer(sizer);
}

MidiSourcePanel::~MidiSourcePanel() = default;

// Makes the section headings, which blend into the palette, unlike the boxed, right-aligned labels
// inside the items.
ui::ywStaticText* MidiSourcePanel::CreateLabel(wxWindow* parent, const wxString& text) {
  auto* label = new ui::ywStaticText(parent, text, wxDefaultSize, 0, "statictext");
  label->SetBackgroundColour(kPaletteBackground);
  label->SetForegroundColour(*wxWHITE);
  return label;
}

}  // namespace yoreva::app
