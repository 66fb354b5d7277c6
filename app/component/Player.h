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
// Stage coordinates: item rectangles and stage points are in a fixed space of 1920 x 1080 units,
// whatever the window's size.
//
// Threads: construction, SetCore, the session change, the focus and timer handlers, the cue
// spans and the add operations run on the GUI thread. The status, scene, selection and tempo
// slots run on whichever thread the session raises them; they only store a value and queue an
// event. The tick slot runs on the thread that advances the timeline session; it and the cue
// spans exclude each other with the timeline mutex.
#include "app/component/PlayerPanel.h"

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
class Core;
class Scene;
class Session;
class Timeline;
}  // namespace yoreva::core

namespace yoreva::app {

class ItemAddCommand;
class Project;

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
  static constexpr int kCursorTimerId = 6000;
  // The pointer disappears after this many cursor-timer ticks (one a second) without motion.
  static constexpr int kCursorIdleTicks = 5;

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

  // The timeline position and the cue spans, each read whole under the timeline mutex.
  TimelinePosition GetTimelinePosition() const;
  std::vector<CueSpan> GetCueSpans() const;
  // Loads the spans from `timeline` (none: no spans); also the slot of its change signal.
  void LoadCueSpans(const std::shared_ptr<core::Timeline>& timeline);
  // The slot of a timeline session's tick signal: stores the tick's place among the spans.
  void OnTimelineTick(const core::TickData& tick);

  // The last status reported by the current session (0 stop, 1 ready, 3 play, 4 sync stop,
  // 5 sync ready, 7 sync play); 0 at construction.
  std::int32_t GetSessionStatus() const { return session_status_.load(); }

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
  void OnSessionStatus(std::int32_t status);
  void OnSceneChanged(const std::shared_ptr<core::Scene>& scene);
  void OnSelectionChanged(const core::ItemSelection& selection);
  void OnTempoChanged(float tempo);
  bool AddItem(const Factory& make, bool needs_song);
  void SetStageFocused(bool focused);

  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void OnCursorTimer(wxTimerEvent& event);

  boost::signals2::scoped_connection core_connection_;
  boost::signals2::scoped_connection status_connection_;
  std::atomic<std::int32_t> session_status_{0};
  boost::signals2::scoped_connection timeline_connection_;
  mutable std::mutex timeline_mutex_;
  std::vector<CueSpan> cue_spans_;
  boost::signals2::scoped_connection tick_connection_;
  TimelinePosition timeline_position_;
  // The scene last reported; the scene slot runs on the session's threads.
  std::mutex scene_mutex_;
  std::shared_ptr<core::Scene> scene_;
  boost::signals2::scoped_connection scene_connection_;
  boost::signals2::scoped_connection selection_connection_;
  boost::signals2::scoped_connection tempo_connection_;
  std::shared_ptr<core::Session> session_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
