#pragma once
// The creator's timeline editor above the stage in the timeline view: the song's cues in a
// timeline view that selects, re-orders, removes and takes dropped scenes, and below it a summary
// of the selected range ("Start  1(0:00.00) End  5(0:08.00) Length  4(0:08.00)") with the
// "Repeat", "Key Assign" and "MIDI Assign" controls of the selected cue, bound only while exactly
// one cue is selected. It shows every selection that the view reports and lets the report go on
// up to the main window. GUI thread only; the timeline's change signal may fire on any thread and
// only posts a rewrite of the summary.
#include "app/component/TimelineSelection.h"

#include <boost/signals2/connection.hpp>
#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <string>

namespace yoreva::core {
class TimelineSession;
}

namespace yoreva::ui {
class ywStaticText;
}

namespace yoreva::app {

class KeyEventCtrl;
class MidiEventCtrl;
class NumRepeatCtrl;
class TimelineSelectEvent;
class TimelineView;

// A time from the start of the timeline as "m:ss.hh"; the hundredths are cut, not rounded.
std::wstring FormatTimelineTime(std::int64_t nanoseconds);

class TimelineEditPanel : public wxPanel {
 public:
  explicit TimelineEditPanel(wxWindow* parent);
  ~TimelineEditPanel() override;

  // Binds the view to a timeline session (may be empty).
  void SetTimeline(const std::shared_ptr<core::TimelineSession>& session);
  // Shows a selection in the view (nothing is sent) and binds the controls to its one cue.
  void SetSelection(const TimelineSelection& shown);
  // Rewrites the range summary from the selection.
  void UpdateRangeText();

  TimelineView* timeline_view = nullptr;
  NumRepeatCtrl* repeat_ctrl = nullptr;
  KeyEventCtrl* key_ctrl = nullptr;
  MidiEventCtrl* midi_ctrl = nullptr;
  ui::ywStaticText* range_text = nullptr;
  wxPanel* bar = nullptr;
  TimelineSelection selection;
  boost::signals2::scoped_connection timeline_connection;

 private:
  void OnTimelineSelect(TimelineSelectEvent& event);

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
