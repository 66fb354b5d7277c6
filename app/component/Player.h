#pragma once
// The stage of the main window: the OpenGL canvas extended into the creator's editing surface.
// It follows the engine's current session and relays the session's status, scene, tempo and
// selection changes to the rest of the interface as the application's own events, queued on
// itself so that they climb to the holder and the main window (EVT_SESSION_STATUS,
// EVT_SCENE_CHANGED, EVT_BPM, EVT_ITEMS_SELECTED). For a timeline session it keeps the place of
// the last tick in bars, beats and seconds, which the holder's display reads. It adds new items
// at stage points as undoable edits, tells the session's UI layer whether it has the keyboard
// focus, and hides the mouse pointer after it rested in full screen.
//
// It is also the creator's editing surface. The mouse selects items, moves them and resizes them
// by a corner (PlayerMouse.cpp): a press prepares a PositionItemsCommand that keeps the items'
// rectangles, motion changes the items live, and the release runs the command, so that a move
// or a resize is one undo step. The right button opens the context menu, or starts a recording
// take with the mouse standing in for a hand while a performance plays; the wheel and the arrow
// keys steer the tempo and the timeline, Tab walks the selection and Delete removes it
// (PlayerInput.cpp). Drops are decided by Player::DropTarget (PlayerDropTarget.h).
//
// Stage coordinates: item rectangles and stage points are in a fixed space of 1920 x 1080 units,
// whatever the window's size.
//
// Threads: construction, SetCore, the session change, the focus and timer handlers, the cue
// spans, the timeline position and the add operations run on the GUI thread. The status, scene,
// tempo and tick slots run on whichever thread the session raises them, the audio thread among
// them: they only store the status, the tempo or the tick, or note that the scene changed
// (AudioThreadSlots.h), and the stage's poll on the GUI thread queues the events, reading the
// session's scene itself. The selection slot, on the GUI or the engine thread, queues its event.
#include "app/component/AudioThreadSlots.h"
#include "app/component/PlayerPanel.h"

#include "core/function/ItemValues.h"
#include "core/function/TickData.h"
#include "core/io/Resource.h"
#include "core/model/ItemSelection.h"

#include <boost/signals2/connection.hpp>
#include <opencv2/core/types.hpp>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {
class BlockElement;
class Core;
class Hand;
class IPositionItem;
class Scene;
class Session;
class Timeline;
}  // namespace yoreva::core

namespace yoreva::app {

class ItemAddCommand;
class PositionItemsCommand;
class Project;

// The corner of an item's rectangle under the pointer; top is the smaller y.
enum ResizeCorner : std::int32_t {
  kNoCorner = 0,
  kTopLeft = 1,
  kTopRight = 2,
  kBottomLeft = 3,
  kBottomRight = 4,
};

// The corner of `rect` whose handle, a square of half side `radius` (both ends open), holds the
// stage point; the bottom corners are tried only when the point is not level with the top ones.
ResizeCorner HitTestCorner(const core::Rect2f& rect, const cv::Point2f& point, float radius);

// A resize by `corner` as the pointer reaches `point`: one scale factor for every rectangle of
// `start` (each item's rectangle when the resize began), each anchored at its corner opposite the
// grabbed one. The grabbed item began at `grabbed` and shows a picture of `picture_width` x
// `picture_height` pixels (0 x 0 for none). The factor follows the pointer along the picture's
// longer side, keeps every item at least 30 units (or its present size, when smaller) and within
// the stage on its moving sides (or where it already reaches); rectangles without width or height
// stay as they are and do not bound the factor. Answers the new rectangles, rounded to whole
// units, or `start` unchanged when no factor fits.
std::vector<core::Rect2f> ResizedRects(const std::vector<core::Rect2f>& start, const core::Rect2f& grabbed,
                                       ResizeCorner corner, const cv::Point2f& point, int picture_width,
                                       int picture_height);

// A move of a group whose bounding box was `bounds` by (dx, dy): the offset that keeps the box
// within the stage, or where it already reaches over an edge.
cv::Point2f LimitedMove(const core::Rect2f& bounds, float dx, float dy);

// One cue's place in the timeline, copied from the cue.
struct CueSpan {
  std::int32_t first_bar = 0;
  std::int32_t end_bar = 0;  // exclusive
  std::int32_t first_beat = 0;
  std::int32_t end_beat = 0;    // exclusive
  std::int64_t start_time = 0;  // nanoseconds from the start of the timeline
  std::int64_t end_time = 0;
};

// Where the last tick of a timeline session stands: bar and beat within the bar from 0, seconds
// from the start of the timeline.
struct TimelinePosition {
  std::int32_t bar = 0;
  std::int32_t beat = 0;
  float seconds = 0;
};

// The place of `tick` (24 per beat, counted over the whole timeline) among `spans`: bar 0, beat
// 0, 0 seconds without spans; the end of the last span once every span has ended.
TimelinePosition PositionInSpans(const std::vector<CueSpan>& spans, std::int64_t tick);

class Player : public PlayerPanel {
 public:
  class DropTarget;

  static constexpr int kCursorTimerId = 6000;
  // The pointer disappears after this many cursor-timer ticks (one a second) without motion.
  static constexpr int kCursorIdleTicks = 5;

  // The entries of the context menu.
  enum MenuId : int {
    kIdCopy = 5032,
    kIdConvertToBlock = 6074,
    kIdBringToFront = 6075,
    kIdSendToBack = 6076,
    kIdAnimationFrames = 6001,
    kIdExport = 5003,
    kIdRemove = 5119,
    kIdPaste = 5033,
    kIdImport = 6072,
  };

  Player(wxWindow* parent, Config& config);
  ~Player() override;

  // Binds the stage to the engine (once, before the engine starts). The stage learns of a
  // session when the engine next changes it.
  void SetCore(const std::shared_ptr<core::Core>& core);
  const std::shared_ptr<core::Core>& GetCore() const { return core_; }

  // A window point in pixels of the client area as a stage point; mirrored left to right when
  // mirror.main is set.
  cv::Point2f ToStageCoordinates(const wxPoint& point) const;

  // Add a new item at a stage point as one undoable edit and select it: an icon showing a
  // picture, an icon of an icon file, a block of a block file. False, with nothing changed, when
  // there is no engine, session, UI layer or scene (for a block, also no song), or when the
  // entry gives no item.
  bool AddIconFromImage(const core::ResourceEntry& image, const cv::Point2f& point);
  bool AddIconFromFile(const core::ResourceEntry& file, const cv::Point2f& point);
  bool AddBlockFromFile(const core::ResourceEntry& file, const cv::Point2f& point);

  // "Import": asks `import_image_path` for a file and adds a picture, an icon file or a block
  // file at the stage point; false when nothing was added.
  bool ImportFile(const cv::Point2f& point);
  // Removes the items as one undoable edit, then empties the selection and wakes the engine.
  void RemoveItems(const std::shared_ptr<core::Scene>& scene, const core::ItemSelection& selection);
  // A key that the main window does not use itself: the up and down arrows change the tempo,
  // the right arrow moves a timeline on to its next cue, and any key but the modifier keys may
  // trigger the cue bound to it with its modifiers.
  void HandleKey(wxKeyEvent& event);

  // Where "Import" asks for a file (the stage is the parent); the image chooser by default.
  std::function<std::wstring(wxWindow* parent)> import_image_path;

  // The place of the timeline session's last tick among the cue spans (bar 0, beat 0, 0 seconds
  // before the first tick of the session), and the spans.
  TimelinePosition GetTimelinePosition() const;
  std::vector<CueSpan> GetCueSpans() const;
  // Loads the spans from `timeline` (none: no spans); also the slot of its change signal.
  void LoadCueSpans(const std::shared_ptr<core::Timeline>& timeline);
  // The slot of a timeline session's tick signal (any thread): stores the tick.
  void OnTimelineTick(const core::TickData& tick);

  // The last status reported by the current session (0 stop, 1 ready, 3 play, 4 sync stop,
  // 5 sync ready, 7 sync play); 0 at construction. Any thread.
  std::int32_t GetSessionStatus() const { return session_status_.Load(); }

  // The current project, set by the main window whenever it installs one.
  std::shared_ptr<Project> project;

  // Full-screen pointer hiding, set by the holder: on entering full screen it hides the pointer,
  // sets the idle count to -1 and starts the timer; mouse motion shows the pointer again and
  // restarts the count.
  bool hide_cursor = false;
  // Cursor-timer ticks since the last motion; -1 while the pointer is hidden.
  std::int32_t cursor_idle_ticks = -1;
  wxTimer cursor_timer;

 private:
  using Factory = std::function<std::shared_ptr<ItemAddCommand>(const std::shared_ptr<core::Scene>&)>;

  void OnSessionChanged(const std::shared_ptr<core::Session>& session);
  // GUI thread: each queues its event; the scene only when it is not the one reported last.
  void PostSessionStatus(std::int32_t status);
  void PostScene(const std::shared_ptr<core::Scene>& scene);
  void PostTempo(float tempo);
  // The poll: the events of what the session's slots stored since the last poll, in their order.
  void PollSession();
  void OnSelectionChanged(const core::ItemSelection& selection);
  bool AddItem(const Factory& make, bool needs_song);
  void SetStageFocused(bool focused);

  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnCursorTimer(wxTimerEvent& event);

  // Mouse editing (PlayerMouse.cpp).
  void OnMouseLeftDown(wxMouseEvent& event);
  void OnMouseMotion(wxMouseEvent& event);
  void OnMouseLeftUp(wxMouseEvent& event);
  void OnMouseRightDown(wxMouseEvent& event);
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
  // Context menu, keys and wheel (PlayerInput.cpp).
  void OnMouseRightUp(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnKeyEvent(wxKeyEvent& event);

  // A session that edits: any but a timeline session that does not play.
  bool EditingAllowed() const;
  void Wake();
  // The first item of the selection's icons, then its blocks, with a corner handle at the point.
  std::shared_ptr<core::IPositionItem> CornerAt(const core::ItemSelection& selection, const cv::Point2f& point,
                                                ResizeCorner& corner) const;
  float HandleRadius() const;
  void StartElementDrag(const std::shared_ptr<core::BlockElement>& element);
  wxBitmap ElementDragPicture(const std::shared_ptr<core::BlockElement>& element);
  void MoveTo(const cv::Point2f& point);
  void ResizeTo(const cv::Point2f& point);
  // Runs the move or resize in progress, if any, as an undoable edit.
  void FinishMove();
  void StartMouseTake(const cv::Point2f& point);

  boost::signals2::scoped_connection core_connection_;
  // What the session's slots store, in the order they ran.
  SlotOrder slot_order_;
  StoredValue<std::int32_t> session_status_{slot_order_, 0};
  SlotStamp scene_changed_{slot_order_};
  StoredValue<float> tempo_{slot_order_, 0.0f};
  // The global tick of the timeline session's last tick; kNoTick before the first.
  static constexpr std::int64_t kNoTick = -1;
  std::atomic<std::int64_t> timeline_tick_{kNoTick};
  realtime::ScopedConnection status_connection_;
  boost::signals2::scoped_connection timeline_connection_;
  std::vector<CueSpan> cue_spans_;
  realtime::ScopedConnection tick_connection_;
  // The scene last reported.
  std::shared_ptr<core::Scene> scene_;
  realtime::ScopedConnection scene_connection_;
  boost::signals2::scoped_connection selection_connection_;
  realtime::ScopedConnection tempo_connection_;
  std::shared_ptr<core::Session> session_;

  // The hand that the mouse stands in for while it records a take.
  std::mutex hand_mutex_;
  std::shared_ptr<core::Hand> mouse_hand_;
  cv::Point2f drag_start_;
  std::shared_ptr<PositionItemsCommand> pending_move_;
  core::Rect2f move_bounds_;
  std::shared_ptr<core::IPositionItem> resize_item_;
  ResizeCorner resize_corner_ = kNoCorner;
  core::Rect2f resize_start_;
  std::int32_t resize_image_width_ = 0;
  std::int32_t resize_image_height_ = 0;
  // The one item that a click on an already selected item selects on release.
  core::ItemSelection click_selection_;
  GuiPoll session_poll_{[this] { PollSession(); }};

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
