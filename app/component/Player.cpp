/*
 * Keeps the stage in step with the engine's current session and adds new items to its scene. When
 * the session changes, OnSessionChanged drops the old connections, clears what they stored, and
 * connects and reads the new session under its mutex. From then on the status, scene and tempo
 * slots only leave values behind, which PollSession turns into queued events on the GUI thread.
 * The tick slot stores a tick that GetTimelinePosition later places among the cue spans copied
 * from the timeline. The add functions share AddItem, which runs a command and selects its item.
 */
#include "app/component/Player.h"

#include "app/Config.h"
#include "app/FileDialogs.h"
#include "app/component/Events.h"
#include "app/component/PlayerDropTarget.h"
#include "app/creator/ItemAddCommands.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include <wx/cursor.h>

namespace yoreva::app {

// The timer entry matches by id, so the constructor must give cursor_timer the same
// kCursorTimerId, or OnCursorTimer would not be called.
wxBEGIN_EVENT_TABLE(Player, PlayerPanel)
  EVT_LEFT_DOWN(Player::OnMouseLeftDown)
  EVT_LEFT_UP(Player::OnMouseLeftUp)
  EVT_RIGHT_DOWN(Player::OnMouseRightDown)
  EVT_RIGHT_UP(Player::OnMouseRightUp)
  EVT_MOTION(Player::OnMouseMotion)
  EVT_MOUSE_CAPTURE_LOST(Player::OnMouseCaptureLost)
  EVT_MOUSEWHEEL(Player::OnMouseWheel)
  EVT_CHAR(Player::OnKeyEvent)
  EVT_SET_FOCUS(Player::OnSetFocus)
  EVT_KILL_FOCUS(Player::OnKillFocus)
  EVT_TIMER(Player::kCursorTimerId, Player::OnCursorTimer)
wxEND_EVENT_TABLE()

TimelinePosition PositionInSpans(const std::vector<CueSpan>& spans, std::int64_t tick) {
  TimelinePosition at;
  if (spans.empty()) return at;
  std::size_t i = 0;
  // Span ends are exclusive. With spans ending at beats 16 and 32, tick 383 is still in the first
  // and tick 384 is in the second. A tick before the first span is measured against that span.
  if (tick >= std::int64_t{spans[0].first_beat} * core::kTicksPerBeat) {
    while (i < spans.size() && tick >= std::int64_t{spans[i].end_beat} * core::kTicksPerBeat) ++i;
  }
  if (i == spans.size()) {
    at.bar = spans.back().end_bar;
    at.seconds = static_cast<float>(spans.back().end_time) * 1e-9f;
    return at;
  }
  const CueSpan& span = spans[i];
  const auto beat = static_cast<std::int32_t>(static_cast<std::uint64_t>(tick) / core::kTicksPerBeat);
  const float start_seconds = static_cast<float>(span.start_time) * 1e-9f;
  const float end_seconds = static_cast<float>(span.end_time) * 1e-9f;
  const double beats = static_cast<double>(span.end_beat) - span.first_beat;
  // Time is interpolated linearly within the span. For beats 16 to 32 lasting from 8 s to 16 s,
  // tick 600 is beat 25 and gives (25 - 16) * 8 / 16 + 8 = 12.5 s. A span without beats would
  // divide by zero and answers its start time.
  if (beats != 0) {
    at.seconds = static_cast<float>((static_cast<double>(tick) * (1.0 / 24) - span.first_beat) *
                                        (static_cast<double>(end_seconds) - start_seconds) / beats +
                                    start_seconds);
  } else {
    at.seconds = start_seconds;
  }
  if (span.first_bar < span.end_bar) {
    // Assumes bars of equal length within a span. With bars 4 to 8 over beats 16 to 32 there are 4
    // beats to a bar, so beat 25 is bar 6, beat 1. Fewer beats than bars would give 0 here, and
    // the check below then keeps that out of the division.
    const std::int32_t beats_per_bar = (span.end_beat - span.first_beat) / (span.end_bar - span.first_bar);
    if (beats_per_bar >= 1) {
      at.bar = span.first_bar + (beat - span.first_beat) / beats_per_bar;
      at.beat = (beat - span.first_beat) % beats_per_bar;
    }
  }
  return at;
}

Player::Player(wxWindow* parent, Config& config)
    : PlayerPanel(parent, config), import_image_path(OpenImageFileDialog), cursor_timer(this, kCursorTimerId) {
  // The window owns its drop target and deletes it.
  SetDropTarget(new DropTarget(this));
}

Player::~Player() {
  // No slot call runs once this returns: the slots hold the stage by plain pointer.
  DisconnectUnder(session_.get(), status_connection_, tick_connection_, scene_connection_, tempo_connection_);
}

void Player::SetCore(const std::shared_ptr<core::Core>& core) {
  // A null engine only ends the subscription; the session that the stage already follows stays
  // bound.
  core_ = core;
  core_connection_.disconnect();
  if (core_) {
    core_connection_ = core_->connect_session_changed(
        [this](core::ui_thread_tag, const std::shared_ptr<core::Session>& session) { OnSessionChanged(session); });
  }
}

void Player::OnSessionChanged(const std::shared_ptr<core::Session>& session) {
  // The old session is still in session_ here, and its slots are cut off before the stored values
  // are cleared below. In the other order a late slot could store a value of the old session that
  // the next poll would report as the new one's.
  DisconnectUnder(session_.get(), status_connection_, tick_connection_, scene_connection_, tempo_connection_);
  timeline_connection_.disconnect();
  cue_spans_.clear();
  selection_connection_.disconnect();
  // What the old session's slots stored and the poll has not taken yet is not reported.
  session_status_.Take();
  scene_changed_.Take();
  tempo_.Take();
  // Until the new session ticks, GetTimelinePosition answers bar 0, beat 0 and 0 seconds.
  timeline_tick_.store(kNoTick);

  // An event without a selection tells the listeners to let go of the old session's items.
  ItemsEvent cleared(EVT_ITEMS_SELECTED, GetId());
  GetEventHandler()->AddPendingEvent(cleared);
  session_ = session;
  if (!session) {
    PostScene(nullptr);
    return;
  }

  if (const std::shared_ptr<core::Model> model = session->owner().lock()) {
    if (const std::shared_ptr<core::Timeline> timeline = model->timeline) {
      LoadCueSpans(timeline);
      timeline_connection_ = timeline->connect_changed(
          [this](core::ui_thread_tag, const std::shared_ptr<core::Timeline>& changed) { LoadCueSpans(changed); });
    }
  }
  if (const auto& ui = session->ui_layer()) ui->set_stage_focused(HasFocus());
  std::shared_ptr<core::Scene> scene;
  float tempo = 0;
  {
    // Connected and read under the session's mutex, with which it emits: no change slips between.
    core::Session::Lock lock(*session);
    status_connection_ = session->connect_status([this](core::Status status) {
      session_status_.Store(static_cast<std::int32_t>(status));
    });
    // Other kinds of session are not asked for ticks, so the position stays at zero for them.
    if (const auto timeline = std::dynamic_pointer_cast<core::TimelineSession>(session)) {
      tick_connection_ = timeline->connect_position_changed(
          [this](const core::TickData& tick, const core::TickData&) { OnTimelineTick(tick); });
    }
    scene_connection_ = session->connect_scene([this](const std::shared_ptr<core::Scene>&) { scene_changed_.Note(); });
    tempo_connection_ = session->connect_tempo([this](float t) { tempo_.Store(t); });
    scene = session->GetScene();
    tempo = session->tempo();
  }
  // The values read under the lock are queued at once. A change that comes after the lock is
  // released is already stored by its slot, and the poll reports it later, behind these.
  PostScene(scene);
  if (const auto& ui = session->ui_layer()) {
    selection_connection_ = ui->connect_selection([this](const core::ItemSelection& s) { OnSelectionChanged(s); });
  }
  PostTempo(tempo);
}

void Player::PollSession() {
  // The places in this array are the case numbers below: 0 status, 1 scene, and the default case
  // for 2, tempo. Both must be changed together.
  const std::array<std::uint32_t, 3> stamps{session_status_.Pending(), scene_changed_.Pending(), tempo_.Pending()};
  InStampOrder(stamps, [this](std::size_t i) {
    switch (i) {
      case 0:
        PostSessionStatus(session_status_.Take());
        break;
      case 1:
        // The note is taken before the scene is read. A change that arrives in between leaves a
        // new note for the next poll, whereas the reverse order could lose it.
        scene_changed_.Take();
        PostScene(session_ ? session_->GetScene() : nullptr);
        break;
      default:
        PostTempo(tempo_.Take());
        break;
    }
  });
}

void Player::PostSessionStatus(std::int32_t status) {
  // AddPendingEvent queues a copy, so a local event is enough; its handlers run later from the
  // event loop.
  SessionStatusEvent event(EVT_SESSION_STATUS, GetId(), status);
  GetEventHandler()->AddPendingEvent(event);
}

void Player::PostScene(const std::shared_ptr<core::Scene>& scene) {
  if (scene == scene_) return;
  scene_ = scene;
  SceneEvent event(EVT_SCENE_CHANGED, GetId(), scene);
  GetEventHandler()->AddPendingEvent(event);
}

void Player::OnSelectionChanged(const core::ItemSelection& selection) {
  ItemsEvent event(EVT_ITEMS_SELECTED, GetId(), selection);
  GetEventHandler()->AddPendingEvent(event);
}

void Player::PostTempo(float tempo) {
  BPMEvent event(EVT_BPM, GetId(), tempo);
  GetEventHandler()->AddPendingEvent(event);
}

void Player::LoadCueSpans(const std::shared_ptr<core::Timeline>& timeline) {
  // The spans are built aside and swapped in once the locks are released. The timeline's lock is
  // taken first and each cue's inside it.
  std::vector<CueSpan> spans;
  if (timeline) {
    core::ItemLock timeline_lock(*timeline);
    spans.reserve(timeline->cues.size());
    for (const std::shared_ptr<core::Timeline::Q>& cue : timeline->cues) {
      if (!cue) {
        // An empty span holds the place of a missing cue, so that span indices keep matching cue
        // indices.
        spans.emplace_back();
        continue;
      }
      core::ItemLock cue_lock(*cue);
      const core::Timeline::Q::Position& p = cue->position;
      spans.push_back(CueSpan{p.first_bar, p.end_bar, p.first_beat, p.end_beat, p.start_time, p.end_time});
    }
  }
  cue_spans_.swap(spans);
}

void Player::OnTimelineTick(const core::TickData& tick) { timeline_tick_.store(tick.global_tick); }

TimelinePosition Player::GetTimelinePosition() const {
  const std::int64_t tick = timeline_tick_.load();
  // kNoTick is negative and must be caught here, since PositionInSpans divides the tick as an
  // unsigned number.
  return tick == kNoTick ? TimelinePosition() : PositionInSpans(cue_spans_, tick);
}

std::vector<CueSpan> Player::GetCueSpans() const { return cue_spans_; }

cv::Point2f Player::ToStageCoordinates(const wxPoint& point) const {
  const wxSize size = StoredSize();
  const auto w = static_cast<float>(size.x);
  const auto h = static_cast<float>(size.y);
  const auto x = static_cast<float>(point.x);
  // In a 960 x 540 window, x = 240 becomes 480 on the stage, or 1440 when mirrored. Only x is
  // mirrored; y = 135 becomes 270 either way.
  const float stage_x = config_.settings().mirror.main ? (w - x) * 1920.0f / w : x * 1920.0f / w;
  return cv::Point2f(stage_x, static_cast<float>(point.y) * 1080.0f / h);
}

// Checks the engine, session, UI layer and scene before touching anything, then lets make build
// the command for the current scene. The UI focus is cleared before make runs, so this happens
// even if make answers null; then nothing is executed or selected and the result is false.
bool Player::AddItem(const Factory& make, bool needs_song) {
  if (!core_) return false;
  const std::shared_ptr<core::Session> session = core_->GetSession();
  if (!session) return false;
  const std::shared_ptr<core::UILayer> ui = session->ui_layer();
  const std::shared_ptr<core::Scene> scene = session->GetScene();
  if (!ui || !scene) return false;
  // A scene whose owner is gone belongs to no song. Icons may still be added to it, blocks may
  // not.
  if (needs_song && scene->owner().expired()) return false;
  ui->set_focus(core::UIState::Focus());
  const std::shared_ptr<ItemAddCommand> command = make(scene);
  if (command) {
    ExecuteCommand(this, command);
    // Selected only after the command has run, so that the selection refers to an item already
    // added.
    ui->set_selection(core::ItemSelection(command->GetItem()));
  }
  core_->wake();
  return command != nullptr;
}

bool Player::AddIconFromImage(const core::ResourceEntry& image, const cv::Point2f& point) {
  return AddItem([&](const std::shared_ptr<core::Scene>& scene) { return CreateIconAddCommand(scene, image, point); },
                 false);
}

bool Player::AddIconFromFile(const core::ResourceEntry& file, const cv::Point2f& point) {
  return AddItem(
      [&](const std::shared_ptr<core::Scene>& scene) { return CreateIconAddCommandFromFile(scene, file, point); },
      false);
}

bool Player::AddBlockFromFile(const core::ResourceEntry& file, const cv::Point2f& point) {
  return AddItem([&](const std::shared_ptr<core::Scene>& scene) { return CreateBlockAddCommand(scene, file, point); },
                 true);
}

void Player::SetStageFocused(bool focused) {
  if (!session_) return;
  if (const auto& ui = session_->ui_layer()) ui->set_stage_focused(focused);
  // The session refers to its engine weakly, so the engine may already be gone and is woken only
  // if it still exists.
  if (const std::shared_ptr<core::Core> engine = session_->engine().lock()) engine->wake();
}

void Player::OnSetFocus(wxFocusEvent&) { SetStageFocused(true); }

void Player::OnKillFocus(wxFocusEvent&) { SetStageFocused(false); }

void Player::OnCursorTimer(wxTimerEvent&) {
  if (cursor_idle_ticks < 0) return;
  // Counting from 0, five ticks only raise the count and the sixth hides the pointer. The count of
  // -1 then makes later ticks return at once.
  if (++cursor_idle_ticks > kCursorIdleTicks) {
    cursor_idle_ticks = -1;
    SetCursor(wxCursor(wxCURSOR_BLANK));
  }
}

}  // namespace yoreva::app
