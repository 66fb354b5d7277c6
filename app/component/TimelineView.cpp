/*
 * Draws a timeline as a horizontal strip of cues, follows the play position, and turns mouse, key
 * and drop input into seeks, selections and timeline commands. A timeline change is copied into
 * cues_ and entries_, two lists in the same order, and drawing and hit tests read these copies.
 * Session ticks just store numbers and raise a flag, which the window's timer picks up to scroll
 * and repaint. Mouse positions and the scroll offset are in physical pixels, drawing is in DIP,
 * and scale_ turns beats into DIP.
 */
#include "app/component/TimelineView.h"

#include "app/App.h"
#include "app/component/AudioThreadSlots.h"
#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/LabelBitmap.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/TimelineCommands.h"
#include "common/logger/Logger.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <wx/menu.h>

#include <algorithm>
#include <cmath>

namespace yoreva::app {

namespace {

// Colours of the strip.
const wxColour& kPanelGrey = colours::kPanelGrey;
const wxColour& kDark = colours::kDarkBackground;
const wxColour kCueFill(18, 83, 110);
const wxColour& kCueFillSelected = colours::kAccentBlue;
const wxColour kCueBorder(31, 141, 187);
const wxColour kEndlessFill(15, 40, 60);
const wxColour kEndlessFillSelected(16, 42, 63);
const wxColour kEndlessBorderSelected(0, 180, 255);
const wxColour kPlayHead(255, 192, 32);
const wxColour kMarker(255, 0, 0);

constexpr float kScale = 4.0f;              // DIP per beat, also the least extent's scale
constexpr std::uint32_t kThumb = 0x27272887;  // (39, 39, 40, 127)
constexpr std::uint32_t kThumbHover = 0x383838A0;  // (56, 56, 56, 160)
// How often OnTimer looks for a new play position, which caps repaints caused by ticks at about 33
// a second.
constexpr int kTimerMs = 30;

void SetSource(cairo_t* context, const wxColour& c) { ui::SetSourceColour(context, c); }

// Pops the menu up over the window through the application's function and answers the chosen id;
// without the program's application object (a window hosted elsewhere) the toolkit pops it up.
int PopupContextMenu(wxWindow* window, wxMenu* menu) {
  auto* app = dynamic_cast<App*>(wxApp::GetInstance());
  if (app && app->popup_menu_function) return app->popup_menu_function(window, menu, wxDefaultPosition);
  return window->GetPopupMenuSelectionFromUser(*menu);
}

// The name of the cue's scene, read under the scene's lock; a cue whose scene is gone has an empty
// label. The caller holds the cue's lock.
std::wstring SceneLabel(const core::Timeline::Q& cue) { return cue.scene ? cue.scene->name() : std::wstring(); }

void FillRect(cairo_t* context, double x, double y, double w, double h, const wxColour& c) {
  SetSource(context, c);
  cairo_rectangle(context, x, y, w, h);
  cairo_fill(context);
}

}  // namespace

// Joins the words with a plus sign between them: "Ctrl" and "A" give "Ctrl+A", and an empty list
// gives an empty string.
std::string ConcatStrings(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += "+";
    joined += words[i];
  }
  return joined;
}

wxBEGIN_EVENT_TABLE(TimelineView, ui::ScalableScrolledWindow)
  EVT_TIMER(wxID_ANY, TimelineView::OnTimer)
  EVT_SIZE(TimelineView::OnSize)
  EVT_LEFT_DOWN(TimelineView::OnLeftDown)
  EVT_LEFT_UP(TimelineView::OnLeftUp)
  EVT_RIGHT_DOWN(TimelineView::OnRightDown)
  EVT_RIGHT_UP(TimelineView::OnRightUp)
  EVT_MOTION(TimelineView::OnMotion)
wxEND_EVENT_TABLE()

TimelineView::TimelineView(wxWindow* parent, wxWindowID, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : ScalableScrolledWindow(parent, wxID_ANY, pos, size, style, name), timer_(this) {
  // The window paints its whole surface itself, so the system must not erase it first, which would
  // flicker at the timer's rate.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFitScale(kScale);
  SetScale(kScale);
  SetThumbColour(kThumb);
  SetActiveThumbColour(kThumbHover);
  // The window takes ownership of the drop target and deletes it.
  SetDropTarget(new DropTarget(this));
  timer_.Start(kTimerMs);
}

TimelineView::TimelineView(wxWindow* parent, const wxSize& size, long style, const wxString& name)
    : TimelineView(parent, wxID_ANY, wxDefaultPosition, size, style, name) {}

TimelineView::~TimelineView() {
  // The tick slot first: once it is disconnected under the session's mutex, no call of it runs.
  DisconnectUnder(session_.get(), tickConnection_);
  timelineConnection_.disconnect();
  songConnection_.disconnect();
  timer_.Stop();
}

// view_ is kept in physical pixels (see OnSize); the drawing code and OnTimer need the same
// rectangle in DIP.
wxRect TimelineView::GetContentRect() const { return wxRect(ToDIP(view_.GetPosition()), ToDIP(view_.GetSize())); }

// ----- binding -----

void TimelineView::SetTimeline(std::shared_ptr<core::TimelineSession> session) {
  // The old tick slot has to go while session_ still points to the session it was connected to,
  // because that session's mutex guards the disconnect.
  DisconnectUnder(session_.get(), tickConnection_);
  timelineConnection_.disconnect();
  songConnection_.disconnect();
  session_ = std::move(session);
  // Minus one means no position: Draw leaves out the play head, and a position of zero or more
  // read below counts as a change.
  playPosition_ = -1.0f;
  queuedStart_ = -1;
  if (!session_) {
    SetSelectionAndNotify(TimelineSelection());
    Refresh();
    return;
  }
  {
    // Read and connected under the session's mutex, with which it emits: no tick slips between.
    core::Session::Lock lock(*session_);
    const float beats = static_cast<float>(session_->position(lock).tick_data.global_tick) / core::kTicksPerBeat;
    if (beats != playPosition_) {
      positionChanged_ = true;
      playPosition_ = beats;
      queuedStart_ = 0;
    }
    tickConnection_ = session_->connect_position_changed(
        [this](const core::TickData& current, const core::TickData& queued) { OnTick(current, queued); });
  }

  // This part runs after the session's lock is released, since it takes the timeline's and the
  // cues' locks. The entries are filled first, because the initial selection is the first cue of
  // the new list.
  if (const std::shared_ptr<core::Timeline> timeline = BoundTimeline()) {
    OnTimelineChanged(timeline);
    timelineConnection_ = timeline->connect_changed(
        [this](core::ui_thread_tag, const std::shared_ptr<core::Timeline>& changed) { OnTimelineChanged(changed); });
    if (const std::shared_ptr<core::Model> model = session_->owner().lock()) {
      songConnection_ = model->changed.connect(PostingSlot(alive_, [this] { UpdateLabels(); }));
    }
    SetSelectionAndNotify(cues_.empty() ? TimelineSelection() : TimelineSelection::FromQ(cues_.front()));
  }
  Refresh();
}

// Called with the session's mutex held, so it touches no window and takes no further lock. The
// flag is raised last, so that once OnTimer sees it the new position is already stored.
void TimelineView::OnTick(const core::TickData& current, const core::TickData& queued) {
  const float beats = static_cast<float>(current.global_tick) / core::kTicksPerBeat;
  if (beats == playPosition_.load()) return;
  playPosition_ = beats;
  // A queued tick of -1 means nothing is queued and is passed on as -1; other ticks are cut down
  // to whole beats.
  queuedStart_ = queued.global_tick == -1 ? -1 : static_cast<int>(queued.global_tick / core::kTicksPerBeat);
  positionChanged_ = true;
}

// The session refers to its model weakly, so the timeline is looked up afresh on each call. The
// result is null without a session or once the model is gone, and callers have to test for that.
std::shared_ptr<core::Timeline> TimelineView::BoundTimeline() const {
  if (!session_) return nullptr;
  const std::shared_ptr<core::Model> model = session_->owner().lock();
  return model ? model->timeline : nullptr;
}

void TimelineView::OnTimelineChanged(const std::shared_ptr<core::Timeline>& timeline) {
  if (!timeline) return;
  {
    // The timeline's lock covers just the copy of the list and is released before the cues are
    // locked one by one below.
    core::ItemLock hold(*timeline);
    cues_ = timeline->cues;
  }
  // One entry per cue, at the same index, even for a null cue, whose entry keeps its defaults.
  // HandleKey relies on this when it mixes indices of the two lists.
  entries_.assign(cues_.size(), TimelineEntry());
  for (std::size_t i = 0; i < cues_.size(); ++i) {
    const Cue& cue = cues_[i];
    TimelineEntry& e = entries_[i];
    e.cue = cue;
    e.selected = selection_.contains(cue);
    if (!cue) continue;
    core::ItemLock hold(*cue);
    e.label = SceneLabel(*cue);
    // The beats in one pass: 4 bars of 4 beats give 16. The product is taken in 64 bits so that
    // large factors do not overflow.
    e.passLength = std::uint64_t(std::uint32_t(cue->loop_data.bars)) * std::uint32_t(cue->loop_data.beats);
    e.repeat = cue->repeat;
    e.key = cue->key_event(hold);
    e.start = cue->span.first_beat;
    e.end = cue->span.end_beat;
  }
  Refresh();
}

void TimelineView::UpdateLabels() {
  // Compares before storing, so a model change that renames no scene shown here causes no repaint.
  bool changed = false;
  for (TimelineEntry& e : entries_) {
    if (!e.cue) continue;
    core::ItemLock hold(*e.cue);
    std::wstring label = SceneLabel(*e.cue);
    if (label == e.label) continue;
    e.label = std::move(label);
    changed = true;
  }
  if (changed) Refresh();
}

// ----- selection -----

void TimelineView::SetSelection(const TimelineSelection& selection) {
  // Changes the marks without sending an event, so a listener can call this from its handler for
  // EVT_TIMELINE_SELECT without setting off another one.
  if (selection == selection_) return;
  selection_ = selection;
  for (TimelineEntry& e : entries_) e.selected = selection_.contains(e.cue);
  Refresh();
}

void TimelineView::SetSelectionAndNotify(const TimelineSelection& selection) {
  SetSelection(selection);
  // The event is sent even when the selection is unchanged. It is queued rather than handled at
  // once, so listeners run after the current mouse or key handler has finished.
  TimelineSelectEvent event(EVT_TIMELINE_SELECT, GetId(), selection);
  event.SetEventObject(this);
  GetEventHandler()->AddPendingEvent(event);
}

// Takes the first entry that ends beyond the beat, which relies on entries_ being in timeline
// order. With ends at 16 and 32, beat 15 gives the first cue, 16 the second and 32 none. The drop
// code reads an empty result as "at the end".
TimelineView::Cue TimelineView::CueAt(int beat) const {
  if (beat < 0) return nullptr;
  for (const TimelineEntry& e : entries_)
    if (e.end > beat) return e.cue;
  return nullptr;
}

// The marker has three states: no value hides it, an empty cue puts it after the last cue, and a
// cue puts it before that cue. Drag-over calls arrive repeatedly, so an unchanged marker returns
// without a repaint.
void TimelineView::SetInsertMarker(const std::optional<Cue>& marker) {
  if (marker.has_value() == insertMarker_.has_value() && (!marker || *marker == *insertMarker_)) return;
  insertMarker_ = marker;
  Refresh();
}

// ----- geometry and drawing -----

void TimelineView::OnSize(wxSizeEvent& event) {
  const wxSize size = ToDIP(GetClientSize());
  // The strip starts 5 DIP down, leaving room for the play head's upper cap, and the scroll track
  // lies below it. In a window 100 DIP high the strip runs from 5 to 88 and the track from 89 to
  // 99. The lower bound of zero keeps tiny windows from giving negative sizes.
  stripHeight_ = std::max(size.y - 17, 0);
  const int width = std::max(size.x - 16, 0);
  SetView(wxRect(FromDIP(wxPoint(8, 5)), FromDIP(wxSize(width, stripHeight_))));
  SetTrack(wxRect(FromDIP(wxPoint(8, std::max(size.y - 11, 0))), FromDIP(wxSize(width, 10))));
  Refresh();
  event.Skip();
}

// Counts one DIP per beat, without scale_, and adds four beats of room after the last cue.
int TimelineView::GetContentWidth() { return entries_.empty() ? 0 : FromDIP(entries_.back().end + 4); }

void TimelineView::OnScaleChanged(float) { Refresh(); }

void TimelineView::DrawBackground(cairo_t* context, const wxSize& size) {
  FillRect(context, 0, 0, size.x, size.y, kPanelGrey);
}

void TimelineView::Draw(cairo_t* context, const wxSize& size) {
  // The base class draws the strip first. The play head goes on top in window coordinates, since
  // its caps reach beyond the strip and would be cut off inside the scrolled contents.
  ScalableScrolledWindow::Draw(context, size);
  const float position = playPosition();
  if (position < 0) return;
  const wxRect content = GetContentRect();
  // The distance from the strip's left edge after scrolling. Beat 10 at scale 4 with no offset
  // gives 40, so the line stands at 8 + 40 + 0.5; the half centres a line one unit wide on its
  // column.
  const double p = double(position) * scale_ - ToDIP(static_cast<int>(offset_));
  if (p < 0 || p > content.width) return;
  const double x = content.x + p + 0.5;
  const double top = content.y;
  SetSource(context, kPlayHead);
  cairo_set_line_width(context, 1.0);
  cairo_move_to(context, x, top);
  cairo_line_to(context, x, top + stripHeight_);
  cairo_stroke(context);
  cairo_rectangle(context, x - 2.5, top - 5, 5, 5);
  cairo_rectangle(context, x - 2.5, top + stripHeight_, 5, 5);
  cairo_fill(context);
}

void TimelineView::DrawContents(cairo_t* context, const wxSize& virtualSize) {
  FillRect(context, 0, 0, virtualSize.x, virtualSize.y, kPanelGrey);
  FillRect(context, 0, 0, virtualSize.x, stripHeight_, kDark);
  // Selected cues are drawn a second time, over the rest, because a cue's right border reaches
  // into its neighbour and would otherwise be covered by the neighbour's fill.
  for (const TimelineEntry& e : entries_) DrawEntry(context, e, false);
  for (const TimelineEntry& e : entries_)
    if (e.selected) DrawEntry(context, e, true);
  const int queued = queuedStart();
  if (queued >= 0) {
    SetSource(context, kMarker);
    cairo_move_to(context, queued * scale_, 0);
    cairo_line_to(context, queued * scale_, stripHeight_);
    cairo_stroke(context);
  }
  if (insertMarker_) {
    // Stays zero for an empty timeline, and also for a cue that is no longer among the entries.
    double x = 0;
    if (*insertMarker_) {
      const int i = EntryIndexOf(*insertMarker_);
      if (i >= 0) x = entries_[std::size_t(i)].start;
    } else if (!entries_.empty()) {
      x = entries_.back().end;
    }
    FillRect(context, std::round(scale_ * x), 0, 2, stripHeight_, kMarker);
  }
}

void TimelineView::DrawEntry(cairo_t* context, const TimelineEntry& entry, bool highlighted) {
  const double x = std::floor(entry.start * double(scale_));
  const double passWidth = double(entry.passLength) * scale_;
  // A repeat of zero or less means the cue loops without end; it is drawn one pass wide in its own
  // colours. With 16 beats a pass, repeat 3 and scale 4, a pass is 64 wide and the cue 192.
  const int count = std::max(entry.repeat, 1);
  const double total = count * passWidth;
  if (static_cast<long long>(total) < 1) return;
  const bool endless = entry.repeat <= 0;
  const wxColour fill = endless ? (highlighted ? kEndlessFillSelected : kEndlessFill)
                                : (highlighted ? kCueFillSelected : kCueFill);
  const wxColour border = endless && highlighted ? kEndlessBorderSelected : kCueBorder;
  const double h = stripHeight_;

  FillRect(context, x, 0, total + 1, h, fill);

  // The label, no wider than what can be seen.
  const double labelWidth = std::min<double>(GetContentRect().width + 10, static_cast<long long>(total));
  if (labelWidth >= 1 && h > 0) {
    std::vector<LabelText> texts{{wxString(entry.label), wxRect(FromDIP(wxPoint(13, 13)), wxSize(0, FromDIP(8)))}};
    if (entry.key.key != 0) {
      texts.push_back({wxString::FromUTF8(ConcatStrings(core::key_event_to_strings(entry.key))),
                       wxRect(FromDIP(wxPoint(36, 29)), wxSize(0, FromDIP(12)))});
    }
    // The bitmap is rendered in device pixels and painted back at its DIP size, which keeps the
    // text sharp on scaled displays.
    const double s = GetContentScaleFactor();
    const int bitmapWidth = static_cast<int>(std::lround(labelWidth * s));
    for (LabelText& t : texts) t.rect.width = bitmapWidth;
    const wxBitmap label = RenderLabelBitmap(this, labelWidth, h, s, fill, texts);
    if (label.IsOk()) PaintBitmapScaled(context, label, x, 0, labelWidth, h);
  }

  SetSource(context, border);
  cairo_set_line_width(context, 2.0);
  // The line is 2 wide and centred on this path, so the inset of 1 keeps its top and bottom within
  // the strip. On the right it covers the two units after the cue's end.
  cairo_rectangle(context, x + 1, 1, total, h - 2);
  cairo_stroke(context);

  if (count > 1) {
    cairo_set_line_width(context, 1.0);
    // Dividers between passes, one fewer than the passes: passes 64 wide put them at 64.5 and
    // 128.5 from the cue's start. They begin at 20, beneath the top part of the label.
    for (int i = 1; i < count; ++i) {
      const double sx = std::floor(x + i * passWidth) + 0.5;
      cairo_move_to(context, sx, 20);
      cairo_line_to(context, sx, h);
    }
    cairo_stroke(context);
  }

  // The clip keeps the key symbol inside a cue narrower than the symbol. Restoring drops both the
  // clip and the translation, so the next entry starts from clean coordinates.
  cairo_save(context);
  cairo_rectangle(context, x, 0, total - 1, h);
  cairo_clip(context);
  if (entry.key.key != 0) {
    cairo_translate(context, x + 15, 29);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_rectangle(context, 2, 0, 10, 10);
    cairo_fill(context);
    // A tray around the square, open at the top: its walls are one unit thick and leave a gap of
    // one unit to the square on the left, right and bottom.
    cairo_move_to(context, 0, 1);
    cairo_rel_line_to(context, 0, 11);
    cairo_rel_line_to(context, 14, 0);
    cairo_rel_line_to(context, 0, -11);
    cairo_rel_line_to(context, -1, 0);
    cairo_rel_line_to(context, 0, 10);
    cairo_rel_line_to(context, -12, 0);
    cairo_rel_line_to(context, 0, -10);
    cairo_close_path(context);
    cairo_fill(context);
  }
  cairo_restore(context);
}

void TimelineView::OnTimer(wxTimerEvent&) {
  // Tested before the flag is cleared, so a change that comes while the window is hidden is still
  // pending when it is shown again.
  if (!IsShownOnScreen()) return;
  // Reads and clears the flag in one step, before the position is loaded. A tick that arrives in
  // between raises it again and is handled on the next timer event.
  if (!positionChanged_.exchange(false)) return;
  const float position = playPosition_.load();
  const wxRect content = GetContentRect();
  const double left = content.x;
  const double width = content.width;
  const double at = double(position) * scale_;
  const double p = at - ToDIP(static_cast<int>(offset_));
  // The play head may go about four fifths across before the strip scrolls. With left 8 and width
  // 500 the limit is 407, and a play head at 1000 sets the offset to 593, which puts it back at
  // 407.
  const double limit = left + width - 1 - std::floor(width / 5);
  if (p > limit) {
    SetOffset(static_cast<float>(FromDIP(static_cast<int>(std::lround(at - limit)))));
  } else if (p < left) {
    // Near the start of the timeline the play head is left of this bound even when unscrolled, so
    // the offset is held at zero or more.
    SetOffset(static_cast<float>(FromDIP(static_cast<int>(std::lround(std::max(at - left, 0.0))))));
  }
  Refresh();
}

// ----- mouse -----

int TimelineView::ViewX(int x) const { return ToDIP(static_cast<int>(x - view_.x + offset_)); }

bool TimelineView::InsideStrip(int y) const {
  const int viewY = ToDIP(y - view_.y);
  // As unsigned, a negative value becomes very large, so one comparison rejects points above the
  // strip as well as below it. The bottom edge itself counts as inside.
  return static_cast<unsigned>(viewY) <= static_cast<unsigned>(ToDIP(view_.height));
}

// Cuts toward zero: at scale 4, 15 gives beat 3 and 16 gives beat 4, but -3 gives beat 0. The drop
// code therefore tests for a negative position before it calls this.
int TimelineView::BeatAt(int viewX) const { return static_cast<int>(viewX / scale_); }

// The lock ends with the call, so playback may have moved on by the time the caller uses the tick.
// Without a session the answer is -1.
std::int64_t TimelineView::SessionTick() const {
  if (!session_) return -1;
  core::Session::Lock lock(*session_);
  return session_->position(lock).tick_data.global_tick;
}

void TimelineView::Seek(std::int64_t tick) {
  if (!session_) return;
  core::Session::Lock lock(*session_);
  session_->seek(lock, tick);
}

// The same rule as CueAt, but in ticks: a cue's end tick already belongs to the next cue, and -1
// means past the last one. The product is taken in 64 bits.
int TimelineView::EntryIndexAt(std::int64_t tick) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (std::int64_t{entries_[i].end} * core::kTicksPerBeat > tick) return static_cast<int>(i);
  return -1;
}

int TimelineView::EntryIndexOf(const Cue& cue) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].cue == cue) return static_cast<int>(i);
  return -1;
}

int TimelineView::CueIndexOf(const Cue& cue) const {
  const auto found = std::find(cues_.begin(), cues_.end(), cue);
  return found == cues_.end() ? -1 : static_cast<int>(found - cues_.begin());
}

// Both ends are included and may come in either order. Anchor 4 and moving end 2 select cues 2, 3
// and 4, while first stays at cue 4, so a later Shift step still turns about the anchor. If either
// end has left the timeline, the selection is empty.
TimelineSelection TimelineView::Range(const Cue& first, const Cue& last) const {
  const int a = CueIndexOf(first);
  const int b = CueIndexOf(last);
  if (a < 0 || b < 0) return TimelineSelection();
  TimelineSelection s;
  s.items.assign(cues_.begin() + std::min(a, b), cues_.begin() + std::max(a, b) + 1);
  s.first = first;
  s.last = last;
  return s;
}

void TimelineView::OnLeftDown(wxMouseEvent& event) {
  if (InsideStrip(event.GetY())) {
    const int beat = BeatAt(std::max(ViewX(event.GetX()), 0));
    const Cue c = CueAt(beat);
    pressedCue_ = nullptr;
    if (!cues_.empty() && (GetWindowStyleFlag() & kSelectable) && !event.ControlDown()) {
      if (event.ShiftDown()) {
        Cue first = selection_.first;
        // With no anchor yet, the range starts at the cue under the play position, or at the last
        // cue when playback is past the end.
        if (!first && !entries_.empty()) {
          const int i = EntryIndexAt(SessionTick());
          first = entries_[i >= 0 ? std::size_t(i) : entries_.size() - 1].cue;
        }
        // A Shift click beyond the last cue extends the range to that cue; without an anchor it
        // clears the selection instead.
        const Cue last = c ? c : cues_.back();
        SetSelectionAndNotify(!selection_.first && !c ? TimelineSelection() : Range(first, last));
      } else if (c && selection_.contains(c)) {
        // Pressing a cue that is already selected changes nothing yet, because the press may begin
        // a drag of the whole selection. OnLeftUp narrows the selection to this cue if no drag
        // came.
        pressedCue_ = c;
      } else {
        SetSelectionAndNotify(TimelineSelection::FromQ(c));
      }
      Refresh();
    }
    // Seeks for a press with Ctrl held or in a view that is not selectable too; those conditions
    // guard just the selection.
    Seek(std::int64_t{beat} * core::kTicksPerBeat);
  }
  event.Skip();
}

void TimelineView::OnLeftUp(wxMouseEvent& event) {
  if (InsideStrip(event.GetY())) {
    const Cue c = CueAt(BeatAt(std::max(ViewX(event.GetX()), 0)));
    // The release must be on the cue that was pressed. OnMotion empties pressedCue_ when a drag
    // starts, so dropping does not collapse the selection.
    if (c && c == pressedCue_) SetSelectionAndNotify(TimelineSelection::FromQ(c));
  }
  pressedCue_ = nullptr;
  event.Skip();
}

void TimelineView::OnRightDown(wxMouseEvent& event) {
  if (!InsideStrip(event.GetY()) || !(GetWindowStyleFlag() & kSelectable)) return;
  const Cue c = CueAt(BeatAt(ViewX(event.GetX())));
  // A right click within the selection keeps it, so that the menu acts on all the selected cues;
  // elsewhere it selects the cue under the pointer, or nothing.
  if (c && selection_.contains(c)) return;
  SetSelectionAndNotify(TimelineSelection::FromQ(c));
  Refresh();
}

void TimelineView::OnRightUp(wxMouseEvent& event) {
  if (!BoundTimeline() || !InsideStrip(event.GetY()) || !(GetWindowStyleFlag() & kRemovable) || event.ControlDown())
    return;
  const Cue c = CueAt(BeatAt(ViewX(event.GetX())));
  // Relies on OnRightDown having selected the cue first; over empty space no menu appears.
  if (!c || !selection_.contains(c)) return;
  wxMenu menu;
  menu.Append(wxID_REMOVE, _("Remove"), wxString());
  if (PopupContextMenu(this, &menu) == wxID_REMOVE) RemoveCues(CueList(selection_.items));
}

// ----- keys -----

bool TimelineView::HandleKey(const wxKeyEvent& event) {
  // True means the key was used. Delete counts as used even with nothing selected, and so do the
  // arrows on an empty timeline.
  if (!session_) return false;
  const int code = event.GetKeyCode();
  if (code == WXK_DELETE) {
    if (!selection_.items.empty()) RemoveCues(CueList(selection_.items));
    return true;
  }
  if (code != WXK_LEFT && code != WXK_RIGHT) return false;
  if (entries_.empty()) return true;
  const bool shiftAlone = event.GetModifiers() == wxMOD_SHIFT;
  // Shift with an arrow moves the range's far end by one cue, stopping at the timeline's ends, and
  // leaves the play position alone. With anchor 2 and end 3, Left gives cue 2 alone, and Left
  // again gives cues 1 and 2. If the far end is no longer in the timeline, the key acts as a plain
  // arrow.
  if (shiftAlone && selection_.first && selection_.last) {
    const int at = CueIndexOf(selection_.last);
    if (at >= 0) {
      const int moved = code == WXK_LEFT ? std::max(at - 1, 0) : std::min(at + 1, int(cues_.size()) - 1);
      SetSelectionAndNotify(Range(selection_.first, cues_[std::size_t(moved)]));
      return true;
    }
  }
  const std::int64_t t = SessionTick();
  const int k = EntryIndexAt(t);
  if (code == WXK_LEFT) {
    // Left goes to the start of the current cue, or to the previous cue when already at that
    // start. With cues starting at beats 0 and 16, beat 20 goes to 16 and beat 16 goes to 0. Past
    // the end it goes to the last cue.
    std::size_t target = entries_.size() - 1;
    if (k >= 0) {
      const bool inside = std::int64_t{entries_[std::size_t(k)].start} * core::kTicksPerBeat < t;
      target = inside ? std::size_t(k) : std::size_t(std::max(k - 1, 0));
    }
    Seek(std::int64_t{entries_[target].start} * core::kTicksPerBeat);
    SetSelectionAndNotify(TimelineSelection::FromQ(entries_[target].cue));
    return true;
  }
  // Right goes to the next cue's start. From the last cue or beyond there is no next one, so it
  // seeks to the timeline's end and clears the selection.
  Cue target;
  std::int64_t tick = std::int64_t{entries_.back().end} * core::kTicksPerBeat;
  if (k >= 0 && std::size_t(k) + 1 < entries_.size()) {
    target = entries_[std::size_t(k) + 1].cue;
    tick = std::int64_t{entries_[std::size_t(k) + 1].start} * core::kTicksPerBeat;
  }
  Seek(tick);
  SetSelectionAndNotify(TimelineSelection::FromQ(target));
  return true;
}

TimelineView::Cue TimelineView::GetInsertBeforeCue() {
  if (!session_) return nullptr;
  int p = EntryIndexAt(SessionTick());
  if (p < 0) return nullptr;
  // If the cue at the play position is selected, the place is after the whole selection instead of
  // after that cue. With four cues, playback in the second and the second and third selected, the
  // answer is the fourth. An empty result stands for the end.
  if (selection_.contains(entries_[std::size_t(p)].cue) && !selection_.items.empty())
    p = EntryIndexOf(selection_.items.back());
  if (p < 0 || std::size_t(p) + 1 >= entries_.size()) return nullptr;
  return entries_[std::size_t(p) + 1].cue;
}

// ----- edits -----

void TimelineView::RemoveCues(const CueList& cues) {
  const std::shared_ptr<core::Timeline> timeline = BoundTimeline();
  if (!timeline) return;
  ExecuteCommand(this, std::make_shared<TimelineRemoveCommand>(timeline, cues));
  SetSelectionAndNotify(TimelineSelection());
}

void TimelineView::DropScene(int x, const std::shared_ptr<core::Scene>& scene) {
  if (!session_ || !scene) return;
  const std::shared_ptr<core::Model> model = session_->owner().lock();
  // A scene can be dropped only on the timeline of the model that owns it.
  if (!model || !model->timeline || scene->owner().lock() != model) return;
  const int viewX = ViewX(x);
  if (viewX < 0) return;
  const Cue before = CueAt(BeatAt(viewX));
  const std::shared_ptr<TimelineAddCommand> command = CreateTimelineAddCommand(model->timeline, scene, before);
  if (!command) return;
  ExecuteCommand(this, command);
  // The command's selection is read after it has run, and its first cue gives the place to seek
  // to.
  SetSelectionAndNotify(command->selection);
  const Cue added = command->selection.first;
  if (!added) return;
  std::int64_t start = 0;
  {
    core::ItemLock hold(*added);
    // The cue's lock is released before Seek takes the session's.
    start = added->span.first_beat;
  }
  Seek(start * core::kTicksPerBeat);
}

void TimelineView::DropSequence(int x, const CueList& cues) {
  if (!session_ || cues.empty()) return;
  const std::shared_ptr<core::Timeline> timeline = BoundTimeline();
  if (!timeline) return;
  const int viewX = ViewX(x);
  if (viewX < 0) return;
  const Cue before = CueAt(BeatAt(viewX));
  // Dropping the run onto one of its own cues leaves the order as it is.
  if (std::find(cues.begin(), cues.end(), before) != cues.end()) return;
  auto command = std::make_shared<TimelineSequenceCommand>(timeline, TimelineSelection::FromItems(cues));
  // Held until the command has run (it takes the lock again).
  core::ItemLock hold(*timeline);
  command->before = timeline->cues;
  const auto first = std::find(command->before.begin(), command->before.end(), cues.front());
  const auto last = std::find(command->before.begin(), command->before.end(), cues.back());
  // The timeline may have changed during the drag. The run's ends must still be present and as far
  // apart as the list is long: ends at 2 and 4 fit three cues. Otherwise nothing is moved.
  if (first == command->before.end() || last == command->before.end() || last - first + 1 != std::ptrdiff_t(cues.size()))
    return;
  // Builds the new order by leaving the run out and putting it back before the target. Moving 1
  // and 2 of 0 1 2 3 4 before 4 passes through 0 3 4 and ends as 0 3 1 2 4. Without a target the
  // run goes to the end.
  CueList after(command->before.begin(), first);
  after.insert(after.end(), last + 1, command->before.end());
  auto at = before ? std::find(after.begin(), after.end(), before) : after.end();
  after.insert(at, cues.begin(), cues.end());
  command->after = std::move(after);
  ExecuteCommand(this, command);
}

// ----- drag and drop -----

wxBitmap TimelineView::DragImage(const Cue& cue) {
  std::wstring name;
  if (cue && cue->scene) name = cue->scene->name();
  const double s = GetContentScaleFactor();
  // The picture is 130 by 34 DIP; at a scale factor of 1.5 that makes 195 by 51 pixels.
  const wxSize pixels(static_cast<int>(std::lround(130 * s)), static_cast<int>(std::lround(34 * s)));
  return RenderLabelBitmap(this, 130, 34, s, colours::kAccentBlue, {{wxString(name), wxRect(wxPoint(FromDIP(12), 0), pixels)}});
}

void TimelineView::OnMotion(wxMouseEvent& event) {
  if (InsideStrip(event.GetY()) && event.LeftIsDown() && event.Dragging() && !draggedCue_ &&
      (GetWindowStyleFlag() & kSelectable)) {
    const Cue c = CueAt(BeatAt(std::max(ViewX(event.GetX()), 0)));
    if (c && selection_.contains(c)) {
      const wxBitmap picture = DragImage(c);
      // Set for as long as DragSharedPtr runs, so that a motion event delivered meanwhile does not
      // start a second drag.
      draggedCue_ = c;
      pressedCue_ = nullptr;
      // The drag carries its own copy of the list, unaffected by later selection changes. The
      // format name has to match the one DropTarget registers.
      DragSharedPtr(this, "TimelineSequenceDataObject", std::make_shared<CueList>(selection_.items), picture);
      draggedCue_ = nullptr;
      Refresh();
    }
  }
  event.Skip();
}

TimelineView::DropTarget::DropTarget(TimelineView* view) : view_(view) {
  // The composite owns the two objects added to it, and the drop target owns the composite, so
  // scene_ and sequence_ are plain pointers that must not be deleted here.
  auto* composite = new wxDataObjectComposite;
  scene_ = new SharedPtrDataObject<core::Scene>("SceneDataObject");
  sequence_ = new SharedPtrDataObject<CueList>("TimelineSequenceDataObject");
  composite->Add(scene_, true);
  composite->Add(sequence_);
  SetDataObject(composite);
}

TimelineView::DropTarget::~DropTarget() = default;

wxDragResult TimelineView::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  // The data is fetched while still hovering, because the answer depends on which format arrived
  // and which cues are dragged.
  if (!GetDropData(*this)) return wxDragNone;
  const int viewX = view_->ViewX(x);
  if (viewX < 0) return wxDragNone;
  const Cue c = view_->CueAt(view_->BeatAt(viewX));
  const wxDataFormat format = static_cast<wxDataObjectComposite*>(GetDataObject())->GetReceivedFormat();
  if (format == scene_->GetFormat() && scene_->GetSharedPtr()) {
    view_->SetInsertMarker(c);
    return wxDragMove;
  }
  if (format == sequence_->GetFormat()) {
    if (const std::shared_ptr<CueList> dragged = sequence_->GetSharedPtr()) {
      // Accepts the space after the last cue and refuses the dragged cues themselves, the same
      // rule DropSequence applies on release.
      if (!c || dragged->empty() || std::find(dragged->begin(), dragged->end(), c) == dragged->end()) {
        view_->SetInsertMarker(c);
        return wxDragMove;
      }
    }
  }
  view_->SetInsertMarker(std::nullopt);
  return wxDragNone;
}

void TimelineView::DropTarget::OnLeave() {
  LOG(log::Debug, "OnLeave");
  view_->SetInsertMarker(std::nullopt);
}

wxDragResult TimelineView::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  if (!GetDropData(*this)) return wxDragNone;
  const wxDataFormat format = static_cast<wxDataObjectComposite*>(GetDataObject())->GetReceivedFormat();
  wxDragResult result = wxDragNone;
  if (format == scene_->GetFormat()) {
    if (const std::shared_ptr<core::Scene> scene = scene_->GetSharedPtr()) {
      view_->DropScene(x, scene);
      result = wxDragMove;
    }
  } else if (format == sequence_->GetFormat()) {
    const std::shared_ptr<CueList> cues = sequence_->GetSharedPtr();
    if (cues && !cues->empty()) {
      view_->DropSequence(x, CueList(*cues));
      result = wxDragMove;
    }
  }
  // The drag is over, so the marker goes for an unrecognised or empty payload too.
  view_->SetInsertMarker(std::nullopt);
  return result;
}

}  // namespace yoreva::app
