#pragma once
// The strip that shows a song's timeline: its cues side by side in playing order, each as wide as
// the beats it plays, with the scene's name, the key trigger, the play-head of the bound timeline
// session and a red line where a trigger has queued a cue. Zoomed and scrolled horizontally
// through the drawn scroll bar below the strip. Everything is drawn in device-independent
// pixels; the base keeps its rectangles and scroll offset in window pixels.
//
// Style bits: 0x1, a left click selects (Shift for a range), a selected cue can be dragged to
// reorder the selection, the right button selects; 0x2, the right button offers "Remove" over a
// selected cue. Without them (the player) a click only moves the play position. In both a left
// click inside the strip seeks the session to the clicked beat. Scenes dropped from the scene list
// add cues.
//
// Threads: everything on the GUI thread except the tick slot, which the thread that advances the
// session calls, the audio thread among them; it only stores the position in atomics, and the
// 30 ms timer repaints. The view disconnects it under the session's mutex, with which the session
// emits, before it binds another session or goes. The song's change slot, on whichever thread
// changed the song, only posts the labels' re-read.
#include "app/component/GuiPost.h"
#include "app/component/TimelineSelection.h"
#include "common/ui/ScalableScrolledWindow.h"
#include "core/engine/TimelineSession.h"
#include "core/model/KeyEvent.h"

#include <boost/signals2/connection.hpp>
#include <wx/dnd.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

template <class T>
class SharedPtrDataObject;

// The words joined with "+" between them; empty for none.
std::string ConcatStrings(const std::vector<std::string>& words);

class TimelineView : public ui::ScalableScrolledWindow {
 public:
  using Cue = std::shared_ptr<core::Timeline::Q>;
  using CueList = core::Timeline::CueList;
  class DropTarget;

  enum Style : long {
    kSelectable = 0x1,  // selection, drag and the right button's selection
    kRemovable = 0x2,   // the "Remove" menu
  };

  // One cue as drawn and hit-tested; rebuilt from the timeline on every change.
  struct TimelineEntry {
    Cue cue;
    std::wstring label;             // the scene's name
    std::uint64_t passLength = 0;   // beats of one pass: bars × beats per bar
    std::int32_t repeat = 0;
    core::KeyEvent key;             // all zero without a key trigger
    std::int32_t start = 0;         // beats
    std::int32_t end = 0;           // beats: start + passLength × max(repeat, 1)
    bool selected = false;
  };

  // The window id is not used: the view always takes a new one.
  TimelineView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);
  TimelineView(wxWindow* parent, const wxSize& size, long style, const wxString& name);
  ~TimelineView() override;

  // Binds the view to a session and its song's timeline (or to none) and selects the first cue.
  void SetTimeline(std::shared_ptr<core::TimelineSession> session);
  // Shows a selection without telling anyone; nothing when it equals the current one.
  void SetSelection(const TimelineSelection& selection);
  // SetSelection, then always queues an EVT_TIMELINE_SELECT with the selection on the view.
  void SetSelectionAndNotify(const TimelineSelection& selection);
  // The creator's keys: Delete, Left and Right (with Shift for the range). True when consumed.
  bool HandleKey(const wxKeyEvent& event);
  // The cue before which new cues go so that they follow the current cue; empty for the end.
  Cue GetInsertBeforeCue();
  // The cue of the first entry that ends after `beat`; empty past the last and for negative beats.
  Cue CueAt(int beat) const;
  // Removes the cues as one undoable edit and empties the selection.
  void RemoveCues(const CueList& cues);
  // The drop position shown while dragging: absent for none, an empty cue for the end. Repaints
  // only when it changed.
  void SetInsertMarker(const std::optional<Cue>& marker);
  // The content rectangle in DIP.
  wxRect GetContentRect() const;

  // A scene dropped at window x: a new cue before the cue there, selected, the session moved to it.
  void DropScene(int x, const std::shared_ptr<core::Scene>& scene);
  // Cues dragged from a timeline view dropped at window x: moved, as one run, before the cue there.
  void DropSequence(int x, const CueList& cues);

  void Draw(cairo_t* context, const wxSize& size) override;
  void DrawBackground(cairo_t* context, const wxSize& size) override;
  void DrawContents(cairo_t* context, const wxSize& virtualSize) override;
  int GetContentWidth() override;
  void OnScaleChanged(float scale) override;

  // The position slot of the session's tick signal (any thread, one at a time): beats of the
  // current tick, and the start of the queued cue (global tick -1 for none), taken only when the
  // position moves.
  void OnTick(const core::TickData& current, const core::TickData& queued);
  // Rebuilds the entries from the timeline (GUI thread).
  void OnTimelineChanged(const std::shared_ptr<core::Timeline>& timeline);
  // Reads the cues' scene names again and repaints when one changed (GUI thread): a scene's
  // rename changes its song, not the timeline.
  void UpdateLabels();

  const std::shared_ptr<core::TimelineSession>& session() const { return session_; }
  const std::vector<TimelineEntry>& entries() const { return entries_; }
  const TimelineSelection& selection() const { return selection_; }
  const std::optional<Cue>& insertMarker() const { return insertMarker_; }
  const Cue& pressedCue() const { return pressedCue_; }
  const Cue& draggedCue() const { return draggedCue_; }
  int stripHeight() const { return stripHeight_; }
  float playPosition() const { return playPosition_.load(); }
  int queuedStart() const { return queuedStart_.load(); }

 private:
  void OnTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);

  void DrawEntry(cairo_t* context, const TimelineEntry& entry, bool highlighted);
  // Mouse x in window pixels to content DIP; `y` inside the strip.
  int ViewX(int x) const;
  bool InsideStrip(int y) const;
  int BeatAt(int viewX) const;
  // The session's current tick under its lock; -1 without a session.
  std::int64_t SessionTick() const;
  void Seek(std::int64_t tick);
  // The index of the first entry whose end × 24 exceeds `tick`; -1 for none.
  int EntryIndexAt(std::int64_t tick) const;
  int EntryIndexOf(const Cue& cue) const;
  int CueIndexOf(const Cue& cue) const;
  // The cues from `first` to `last` inclusive in timeline order, with those ends.
  TimelineSelection Range(const Cue& first, const Cue& last) const;
  // The session's song timeline; empty without session, model or timeline.
  std::shared_ptr<core::Timeline> BoundTimeline() const;
  wxBitmap DragImage(const Cue& cue);

  std::shared_ptr<core::TimelineSession> session_;
  CueList cues_;
  std::vector<TimelineEntry> entries_;
  TimelineSelection selection_;
  Cue pressedCue_;
  Cue draggedCue_;
  std::optional<Cue> insertMarker_;
  int stripHeight_ = 0;
  // What the tick slot writes and the timer and the painting read.
  std::atomic<float> playPosition_{-1.0f};
  std::atomic<int> queuedStart_{-1};
  std::atomic<bool> positionChanged_{true};
  wxTimer timer_;
  realtime::ScopedConnection tickConnection_;
  boost::signals2::scoped_connection timelineConnection_;
  // To the song's change signal, which fires on the thread that changed the song.
  boost::signals2::scoped_connection songConnection_;
  GuiToken alive_ = MakeGuiToken();

  wxDECLARE_EVENT_TABLE();
};

// Takes scenes from the scene list and cues from a timeline view, shows the insertion marker
// while they are over the view, and hands a drop to the view.
class TimelineView::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(TimelineView* view);
  ~DropTarget() override;

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  void OnLeave() override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

 protected:
  // Owned by the composite data object.
  SharedPtrDataObject<core::Scene>* scene_ = nullptr;
  SharedPtrDataObject<CueList>* sequence_ = nullptr;

 private:
  TimelineView* view_;
};

}  // namespace yoreva::app
