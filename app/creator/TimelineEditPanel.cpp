/*
 * Lays out the timeline view above a bar of controls and keeps both on one selection. A selection
 * made in the view arrives in OnTimelineSelect and goes through SetSelection, which stores it,
 * passes it to the view, rewrites the summary and binds the controls. SetTimeline swaps the
 * session and moves the change connection to its timeline. When that timeline changes, the summary
 * alone is rewritten, from the stored selection, by a call posted to the GUI thread.
 */
#include "app/creator/TimelineEditPanel.h"

#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/GuiPost.h"
#include "app/component/KeyEventCtrl.h"
#include "app/component/MidiEventCtrl.h"
#include "app/component/NumRepeatCtrl.h"
#include "app/component/TimelineView.h"
#include "common/ui/ywStaticText.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Model.h"

#include <wx/intl.h>
#include <wx/sizer.h>

#include <cstdio>

namespace yoreva::app {

namespace {

// Copies the parent's background at the time of the call, so the parent needs its colour before
// its labels are made.
ui::ywStaticText* CreateLabel(wxWindow* parent, const wxString& text, const wxSize& size, long style) {
  auto* label = new ui::ywStaticText(parent, text, size, style, "statictext");
  label->SetBackgroundColour(parent->GetBackgroundColour());
  label->SetForegroundColour(*wxWHITE);
  return label;
}

}  // namespace

std::wstring FormatTimelineTime(std::int64_t nanoseconds) {
  // Single precision throughout, truncated: 61.5 s reads 1:01.49.
  const float seconds = static_cast<float>(nanoseconds) * 1e-9f;
  const auto whole = static_cast<int>(seconds);
  // Takes the whole seconds off the truncated count of hundredths: when `seconds` is 8.25 this is
  // 825 - 800 = 25, printed as 0:08.25.
  const int hundredths = static_cast<int>(seconds * 100.0f) - 100 * whole;
  wchar_t buffer[32];
  // swprintf wants the size in characters, not bytes, hence the division.
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%d:%02d.%02d", whole / 60, whole % 60, hundredths);
  return buffer;
}

// clang-format off
wxBEGIN_EVENT_TABLE(TimelineEditPanel, wxPanel)
  YOREVA_EVT_TIMELINE_SELECT(wxID_ANY, TimelineEditPanel::OnTimelineSelect)
wxEND_EVENT_TABLE()
// clang-format on

TimelineEditPanel::TimelineEditPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel") {
  // Comes first because the bar and the labels below copy this colour.
  SetBackgroundColour(colours::kPanelGrey);
  timeline_view = new TimelineView(this, FromDIP(wxSize(-1, 86)), TimelineView::kSelectable | TimelineView::kRemovable,
                                   "timeline");
  bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(-1, 37)), wxFULL_REPAINT_ON_RESIZE, "panel");
  bar->SetBackgroundColour(GetBackgroundColour());
  bar->SetForegroundColour(colours::kAccentBlue);
  bar->Refresh();
  range_text = new ui::ywStaticText(bar, wxString(), FromDIP(wxSize(100, 20)), 0, "statictext");
  range_text->SetBackgroundColour(bar->GetBackgroundColour());
  range_text->SetForegroundColour(*wxWHITE);
  repeat_ctrl = new NumRepeatCtrl(bar);
  repeat_ctrl->SetInitialSize(FromDIP(wxSize(50, 20)));
  key_ctrl = new KeyEventCtrl(bar);
  key_ctrl->SetInitialSize(FromDIP(wxSize(91, 20)));
  midi_ctrl = new MidiEventCtrl(bar, "panel");
  midi_ctrl->SetInitialSize(FromDIP(wxSize(91, 20)));

  const long label_style = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddSpacer(FromDIP(16));
  row->Add(range_text, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(CreateLabel(bar, _("Repeat"), FromDIP(wxSize(101, 20)), label_style), 0, wxALIGN_CENTER_VERTICAL);
  row->Add(repeat_ctrl, 0, wxALIGN_CENTER_VERTICAL);
  row->AddSpacer(FromDIP(23));
  row->Add(CreateLabel(bar, _("Key Assign"), FromDIP(wxSize(91, 20)), label_style), 0, wxALIGN_CENTER_VERTICAL);
  row->Add(key_ctrl, 0, wxALIGN_CENTER_VERTICAL);
  row->AddSpacer(FromDIP(23));
  row->Add(CreateLabel(bar, _("MIDI Assign"), FromDIP(wxSize(91, 20)), label_style), 0, wxALIGN_CENTER_VERTICAL);
  row->Add(midi_ctrl, 0, wxALIGN_CENTER_VERTICAL);
  // This spacer and the range text both have proportion 1 and share the spare width, while the
  // controls between them keep theirs.
  row->AddStretchSpacer(1);
  bar->SetSizer(row);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->AddSpacer(FromDIP(9));
  column->Add(CreateLabel(this, _("Timeline"), wxDefaultSize, 0), 0, wxLEFT | wxEXPAND, FromDIP(13));
  column->Add(timeline_view, 1, wxEXPAND);
  column->Add(bar, 0, wxEXPAND);
  SetSizer(column);
}

TimelineEditPanel::~TimelineEditPanel() = default;

void TimelineEditPanel::SetTimeline(const std::shared_ptr<core::TimelineSession>& session) {
  // Cut before anything else, so that the old timeline no longer triggers rewrites; with an empty
  // session or a model that is gone, it stays cut.
  timeline_connection.disconnect();
  timeline_view->SetTimeline(session);
  const std::shared_ptr<core::Model> model = session ? session->owner().lock() : nullptr;
  if (model && model->timeline) {
    timeline_connection = model->timeline->connect_changed(
        [this, token = std::weak_ptr<bool>(alive_)](core::ui_thread_tag, const std::shared_ptr<core::Timeline>&) {
          // The slot may run off the GUI thread, so it posts instead of touching the window. The
          // token is weak: it expires with `alive_` when the panel is destroyed, which lets a late
          // call be told from one to a living panel.
          PostWhileAlive(token, [this] { UpdateRangeText(); });
        });
  }
}

void TimelineEditPanel::SetSelection(const TimelineSelection& shown) {
  // Stored before UpdateRangeText runs, as that reads the member.
  selection = shown;
  timeline_view->SetSelection(shown);
  UpdateRangeText();
  // With no cue or with several, the controls get null and are bound to nothing.
  const std::shared_ptr<core::Timeline::Q> one = selection.items.size() == 1 ? selection.items.front() : nullptr;
  repeat_ctrl->SetQ(one);
  key_ctrl->SetQ(one);
  midi_ctrl->SetQ(one);
}

// Takes the start from the front item and the end from the back one, so the items must be in
// timeline order. Unselected cues between them count towards the length. An empty selection clears
// the text.
void TimelineEditPanel::UpdateRangeText() {
  wxString summary;
  if (!selection.items.empty()) {
    core::Timeline::Q::Position first;
    core::Timeline::Q::Position last;
    {
      // The position is copied under the cue's lock and the lock released at once, so two cue
      // locks are not held together and the formatting runs without one.
      core::ItemLock lock(*selection.items.front());
      first = selection.items.front()->position;
    }
    {
      core::ItemLock lock(*selection.items.back());
      last = selection.items.back()->position;
    }
    // Bars count from 0 and are shown from 1, but the length is a plain difference: first_bar 2
    // and end_bar 6 read Start 3, End 7, Length 4.
    summary.Printf(L"%ls %2d(%ls) %ls %2d(%ls) %ls %2d(%ls)", L"Start", first.first_bar + 1,
                   FormatTimelineTime(first.start_time), L"End", last.end_bar + 1, FormatTimelineTime(last.end_time),
                   L"Length", last.end_bar - first.first_bar, FormatTimelineTime(last.end_time - first.start_time));
  }
  range_text->SetLabel(summary);
  range_text->Refresh();
  // Paints now instead of waiting for the next paint event.
  range_text->Update();
}

void TimelineEditPanel::OnTimelineSelect(TimelineSelectEvent& event) {
  SetSelection(event.GetSelection());
  event.Skip();
}

}  // namespace yoreva::app
