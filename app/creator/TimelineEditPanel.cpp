#include "app/creator/TimelineEditPanel.h"

#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/TimelineView.h"
#include "app/creator/KeyEventCtrl.h"
#include "app/creator/MidiEventCtrl.h"
#include "common/ui/ywStaticText.h"

#include <wx/intl.h>
#include <wx/sizer.h>

namespace yoreva::app {

namespace {

ui::ywStaticText* CreateLabel(wxWindow* parent, const wxString& text, const wxSize& size, long style) {
  auto* label = new ui::ywStaticText(parent, text, size, style, "statictext");
  label->SetBackgroundColour(parent->GetBackgroundColour());
  label->SetForegroundColour(*wxWHITE);
  return label;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TimelineEditPanel, wxPanel)
  YOREVA_EVT_TIMELINE_SELECT(wxID_ANY, TimelineEditPanel::OnTimelineSelect)
wxEND_EVENT_TABLE()
// clang-format on

TimelineEditPanel::TimelineEditPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel") {
  SetBackgroundColour(colours::kPanelGrey);
  timeline_view = new TimelineView(this, FromDIP(wxSize(-1, 86)), TimelineView::kSelectable | TimelineView::kRemovable,
                                   "timeline");
  bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(-1, 37)), wxFULL_REPAINT_ON_RESIZE, "panel");
  bar->SetBackgroundColour(GetBackgroundColour());
  bar->SetForegroundColour(colours::kAccentBlue);
  key_ctrl = new KeyEventCtrl(bar);
  midi_ctrl = new MidiEventCtrl(bar, "panel");

  const long label_style = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  row->Add(CreateLabel(bar, _("Key Assign"), FromDIP(wxSize(91, 20)), label_style), 0, wxALIGN_CENTER_VERTICAL);
  row->Add(key_ctrl, 0, wxALIGN_CENTER_VERTICAL);
  row->AddSpacer(FromDIP(23));
  row->Add(CreateLabel(bar, _("MIDI Assign"), FromDIP(wxSize(91, 20)), label_style), 0, wxALIGN_CENTER_VERTICAL);
  row->Add(midi_ctrl, 0, wxALIGN_CENTER_VERTICAL);
  row->AddStretchSpacer(1);
  bar->SetSizer(row);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->AddSpacer(FromDIP(9));
  column->Add(CreateLabel(this, _("Timeline"), wxDefaultSize, 0), 0, wxLEFT | wxEXPAND, FromDIP(13));
  column->Add(timeline_view, 0, wxEXPAND);
  column->Add(bar, 0, wxEXPAND);
  SetSizer(column);
}

TimelineEditPanel::~TimelineEditPanel() = default;

void TimelineEditPanel::SetTimeline(const std::shared_ptr<core::TimelineSession>& session) {
  timeline_view->SetTimeline(session);
}

void TimelineEditPanel::SetSelection(const TimelineSelection& shown) {
  selection = shown;
  timeline_view->SetSelection(shown);
}

void TimelineEditPanel::OnTimelineSelect(TimelineSelectEvent& event) {
  SetSelection(event.GetSelection());
  event.Skip();
}

}  // namespace yoreva::app
