#pragma once
// The creator's timeline editor above the stage in the timeline view: the song's cues in a
// timeline view that selects, re-orders, removes and takes dropped scenes, and below it the
// "Key Assign" and "MIDI Assign" controls of the selected cue. It shows every selection that the
// view reports and lets the report go on up to the main window. The range summary and the repeat
// count come with the full editor. GUI thread only.
#include "app/component/TimelineSelection.h"

#include <wx/panel.h>

#include <memory>

namespace yoreva::core {
class TimelineSession;
}

namespace yoreva::app {

class KeyEventCtrl;
class MidiEventCtrl;
class TimelineSelectEvent;
class TimelineView;

class TimelineEditPanel : public wxPanel {
 public:
  explicit TimelineEditPanel(wxWindow* parent);
  ~TimelineEditPanel() override;

  // Binds the view to a timeline session (may be empty).
  void SetTimeline(const std::shared_ptr<core::TimelineSession>& session);
  // Shows a selection in the view; nothing is sent.
  void SetSelection(const TimelineSelection& shown);

  TimelineView* timeline_view = nullptr;
  KeyEventCtrl* key_ctrl = nullptr;
  MidiEventCtrl* midi_ctrl = nullptr;
  wxPanel* bar = nullptr;
  TimelineSelection selection;

 private:
  void OnTimelineSelect(TimelineSelectEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
