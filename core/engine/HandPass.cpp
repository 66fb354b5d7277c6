/*
 * Turns a frame's tracked hands into tempo steps, grab actions and queued drawings, and holds the
 * grab's state machine. HandPass::run makes a GrabAction for a hand that has none, updates the
 * live ones and queues their drawing; update switches on the state and leaves the longer ones to
 * search, hold and discharge. A full grab goes from Armed through Charging, Searching, Holding,
 * Closing, Dragging and Dropping back to Holding, while a lost hand leads to Fading and Finished.
 * An action refers to its hand weakly, so the hand's end is noticed at the next update.
 */
#include "core/engine/HandPass.h"

#include "common/logger/Logger.h"
#include "core/engine/Session.h"
#include "core/gesture/Gesture.h"
#include "core/graphics/gl/CoreRenderer.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"
#include "core/module/camera/Camera.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace yoreva::core {
namespace {

constexpr float kRotationStep = 1.0f / 15.0f;
// The two radii and kRadiusStep belong together: five steps lead from one to the other, 250 - 5 *
// 29.4 = 103. With one of them changed alone, the reopening in Dropping would no longer end at the
// open radius.
constexpr float kRingRadius = 250.0f;
constexpr float kClosedRadius = 103.0f;
// How far the ring shrinks or grows per frame of closing and dropping.
constexpr float kRadiusStep = 29.4f;
// Frames after which a state's animation is complete.
constexpr std::int32_t kStateFrames = 5;

// Reads half_closed, not the `closed` gesture with which run ends a recording. The grab states
// share this test, so to them a hand is open wherever it is false.
bool closing(const Hand& h) { return h.half_closed.active(3, 0.5f); }

// A thumb count after one more frame with the gesture: steps at frames 10, 20 ... 60, then every
// second frame up to 100, then every frame.
bool tempo_step(std::int32_t frames) {
  // The limits are tested from the top down: 60 still falls to the last line and steps, 61 does
  // not, 62 does, and from 101 on each frame steps. The caller raises the count first, so 0, which
  // would also pass the last test, does not arrive.
  if (frames > 100) return true;
  if (frames > 60) return frames % 2 == 0;
  return frames % 10 == 0;
}

// The rectangle comes back by value, so callers can go on computing with it once the lock is gone.
Rect2f rect_of(Icon& icon) {
  ItemLock lock(icon);
  return icon.position(lock);
}

void set_holder(Icon& icon, const std::weak_ptr<GrabAction>& holder) {
  ItemLock lock(icon);
  icon.set_holder(lock, holder);
}

}  // namespace

GrabAction::GrabAction(std::weak_ptr<Session> s, std::weak_ptr<Hand> h) : session(std::move(s)), hand(std::move(h)) {}

// The action must already be owned by a shared_ptr, as run makes it, or weak_from_this is empty
// and the icon does not count as held. No earlier target is let go here: search comes without one
// and Dropping passes the one it has.
void GrabAction::take(const std::shared_ptr<Icon>& icon) {
  state = Holding;
  counter = 0;
  ticks = 0;
  target = icon;
  if (target) set_holder(*target, weak_from_this());
}

void GrabAction::release() {
  if (target) {
    set_holder(*target, {});
    target.reset();
  }
  hand.reset();
  counter = 0;
  // Fading starts from the opacity reached so far, so a half charged ring does not flash up first.
  fade_from = alpha;
  state = Fading;
}

void GrabAction::update() {
  const std::shared_ptr<Hand> h = hand.lock();
  // After this line a missing hand means Fading, the one state below that does not use `h`. The
  // other cases dereference it unchecked, so the test has to stay ahead of the switch.
  if (!h && state != Fading) release();
  switch (state) {
    case Armed: {
      const std::shared_ptr<AudioRecordingAction> recording = h->recording.lock();
      const std::shared_ptr<Session> s = session.lock();
      AudioRecordingInterface* recorder = s ? s->audio_recording().get() : nullptr;
      const std::int32_t recording_state = recording && recorder ? recorder->action_state(*recording) : 0;
      // While the hand's recording action is in one of these states the count is held at 0, so the
      // same hand cannot charge a grab meanwhile. Without a recording or a recorder the state
      // reads 0 and the hand is free to arm.
      if (recording_state >= 2 && recording_state <= 10) {
        counter = 0;
      } else if (h->is_near() && !closing(*h) && h->is_still(3, 10)) {
        if (++counter > kStateFrames) {
          counter = 0;
          state = Charging;
          alpha = 0;
          rotation = 0;
        }
      } else {
        // A bad frame costs one count instead of all of them: at 4, one flicker leaves 3, and
        // three good frames more start the charge.
        counter = std::max(counter - 1, 0);
      }
      break;
    }
    case Charging:
      if (h->is_near() && !closing(*h) && h->is_still(3, 10)) {
        alpha = std::min(alpha + 0.1f, 1.0f);
        // The sixth good frame passes on to Searching with the opacity at about 0.6; search raises
        // it further. The 10 set here is the number of bad frames a search survives.
        if (++counter > kStateFrames) {
          counter = 10;
          state = Searching;
        }
      } else {
        discharge();
      }
      x = h->filtered_centre.x;
      y = h->filtered_centre.y;
      radius = kRingRadius;
      rotation += kRotationStep;
      grab = 0;
      break;
    case Searching:
      search(*h);
      break;
    case Holding:
      hold(*h);
      break;
    case Closing: {
      if (++counter > kStateFrames) state = Dragging;
      const Rect2f r = target ? rect_of(*target) : Rect2f();
      x = h->filtered_centre.x;
      y = h->filtered_centre.y;
      const float c = static_cast<float>(counter);
      // Slides the picture from the icon's place towards the hand, while the model's rectangle
      // stays put. With the icon at x 400, 200 wide, and the hand at 600, the way is 600 - 100 -
      // 400 = 100: count 1 shifts it by 20, count 5 by the full 100.
      offset_x = (x - r.width * 0.5f - r.x) * c * 0.2f;
      offset_y = (y - r.height * 0.5f - r.y) * c * 0.2f;
      grow_x = grow_y = 0;
      radius = counter == 0 ? kRingRadius : kRingRadius - c * kRadiusStep;
      alpha = 1;
      rotation += kRotationStep;
      grab = counter == 0 ? 0.0f : c * 0.2f;
      break;
    }
    case Dragging:
      if (!h->is_near()) {
        counter = 0;
        state = Dropping;
      } else if (closing(*h)) {
        if (target) {
          // The icon's centre follows the hand; the position property tells the model.
          ItemLock lock(*target);
          // Position is read and written under one lock, so no other holder of it can change the
          // size in between and have it overwritten.
          const Rect2f r = target->position(lock);
          target->set_position(lock, {h->filtered_centre.x - r.width * 0.5f, h->filtered_centre.y - r.height * 0.5f,
                                      r.width, r.height});
        }
      } else {
        counter = 0;
        state = Dropping;
      }
      x = h->filtered_centre.x;
      y = h->filtered_centre.y;
      // The rectangle itself follows the hand now, so an offset left over from Closing would move
      // the picture twice.
      offset_x = offset_y = grow_x = grow_y = 0;
      radius = kClosedRadius;
      alpha = 1;
      rotation += 0.2f;
      grab = 1;
      break;
    case Dropping: {
      x = h->filtered_centre.x;
      y = h->filtered_centre.y;
      offset_x = offset_y = grow_x = grow_y = 0;
      const float c = static_cast<float>(counter);
      radius = counter == 0 ? kClosedRadius : kClosedRadius + c * kRadiusStep;
      alpha = 1;
      rotation += kRotationStep;
      grab = counter == 0 ? 1.0f : 1.0f - c * 0.2f;
      // The count is raised after drawing values are set, so counts 0 to 5 are shown: radius 103
      // up to 250, closing 1 down to 0. The icon keeps its holder throughout. take receives a
      // reference to this action's own target, so it must not reset that member before assigning
      // it.
      if (++counter > kStateFrames) take(target);
      break;
    }
    case Fading:
      if (++counter > kStateFrames) state = Finished;
      // With fade_from 1 the first fading frame has 0.8, the second 0.6 and the fifth 0.
      alpha = counter == 0 ? fade_from : fade_from - fade_from * static_cast<float>(counter) * 0.2f;
      rotation += grab != 0 ? grab * 0.2f + kRotationStep : kRotationStep;
      break;
    default:
      break;
  }
}

void GrabAction::discharge() {
  alpha = std::max(alpha - 0.1f, 0.0f);
  // From the 10 that search sets, the tenth bad frame in a row arms the action again; a charge at
  // count 3 lasts three. An armed action is not drawn, so the ring is gone from then on.
  if (--counter < 1) {
    counter = 0;
    state = Armed;
    rotation = 0;
  }
}

void GrabAction::search(Hand& h) {
  const std::shared_ptr<Session> s = session.lock();
  if (!s) return;
  const std::shared_ptr<Scene> scene = s->GetScene();
  if (scene && h.is_near() && !closing(h) && h.is_still(3, 20)) {
    counter = 10;
    alpha = std::min(alpha + 0.1f, 1.0f);
    float d = 0;
    const std::shared_ptr<Icon> icon = find_nearest_icon(*scene, h.filtered_centre, &d);
    // The distance is squared and the limit exclusive: 120 across and 160 down gives 14400 + 25600
    // = 40000, just out of reach. `d` means something only when an icon was found.
    if (icon && d < kGrabReach) take(icon);
  } else {
    discharge();
  }
  x = h.filtered_centre.x;
  y = h.filtered_centre.y;
  offset_x = offset_y = grow_x = grow_y = 0;
  radius = kRingRadius;
  rotation += kRotationStep;
  grab = 0;
}

void GrabAction::hold(Hand& h) {
  const std::shared_ptr<Session> s = session.lock();
  if (!s) return;
  const std::shared_ptr<Scene> scene = s->GetScene();
  std::shared_ptr<Icon> nearest;
  if (scene) {
    float d = 0;
    nearest = find_nearest_icon(*scene, h.filtered_centre, &d);
    if (nearest && !(d < kGrabReach)) nearest.reset();
  }
  // The target must still be the nearest icon, not merely in reach. If another one comes closer,
  // the target is let go here and the search can take the new one in the next frame.
  if (nearest && nearest == target && h.is_near() && h.is_still(3, 30)) {
    if (closing(h)) {
      counter = 0;
      state = Closing;
    } else {
      counter = std::min(counter + 1, kStateFrames);
    }
  } else {
    if (target) set_holder(*target, {});
    target.reset();
    counter = 10;
    state = Searching;
  }
  ++ticks;
  x = h.filtered_centre.x;
  y = h.filtered_centre.y;
  offset_x = static_cast<float>(std::sin(ticks * 2.5) * 6.0);
  offset_y = static_cast<float>(std::cos(ticks * 2.8) * 6.0);
  // The picture grows by 4 a frame up to 20 at the full count. On the frame that lets the target
  // go the counter is 10, but then there is no target left to draw.
  grow_x = grow_y = counter == 0 ? 0.0f : static_cast<float>(counter) * 4.0f;
  radius = kRingRadius;
  alpha = 1;
  rotation += kRotationStep;
  grab = 0;
}

std::shared_ptr<Icon> find_nearest_icon(Scene& scene, const cv::Point2f& point, float* distance) {
  boost::shared_lock<Scene::Mutex> lock(scene.mutex);
  std::shared_ptr<Icon> nearest;
  float best = std::numeric_limits<float>::max();
  for (const std::shared_ptr<Icon>& icon : scene.icons()) {
    if (!icon) continue;
    // Under the icon's lock: a grab action or an edit may be moving it meanwhile.
    const Rect2f r = rect_of(*icon);
    const float dx = r.x + r.width * 0.5f - point.x;
    const float dy = r.y + r.height * 0.5f - point.y;
    const float d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      nearest = icon;
    }
  }
  // Without an icon `distance` is left as it was, so callers have to test the returned pointer
  // first.
  if (nearest && distance) *distance = best;
  return nearest;
}

void HandPass::thumbs(Hand& hand) {
  Session::Lock lock(*session);
  if (hand.is_near() && hand.thumb_up.active(3, 0.5f)) {
    LOG(log::Verbose, "tempo up by thumb_up id=%d", hand.id);
    // A single frame without the gesture sets the count back to 0, so the slow first stage starts
    // over. The counts live in the hand, so two hands step the tempo independently.
    if (tempo_step(++hand.thumb_up_frames)) session->tempo_up();
  } else {
    hand.thumb_up_frames = 0;
  }
  if (hand.is_near() && hand.thumb_down.active(3, 0.5f)) {
    LOG(log::Verbose, "tempo down by thumb_down id=%d", hand.id);
    if (tempo_step(++hand.thumb_down_frames)) session->tempo_down();
  } else {
    hand.thumb_down_frames = 0;
  }
  const std::int32_t held = std::max(hand.thumb_up_frames, hand.thumb_down_frames);
  if (held <= 0) return;
  // The gauge fills over the ten frames before the first step: 4 frames give 0.4, and from frame
  // 10 it stays full.
  const float gauge = held >= 10 ? 1.0f : static_cast<float>(held) * 0.1f;
  const Transform2f place =
      make_screen_matrix(kCanvasWidth, kCanvasHeight).translate(hand.filtered_centre.x, hand.filtered_centre.y);
  TempoRange range{0, 0};
  if (const auto& layer = session->audio_layer()) range = layer->tempo_range();
  const float tempo = session->tempo();
  // A tempo of 120 in a range of 60 to 180 stands at 0.5. Without an audio layer the range is
  // empty, and the test keeps the division from being by zero.
  const float position =
      range.low < range.high ? std::clamp((tempo - range.low) / (range.high - range.low), 0.0f, 1.0f) : 0.0f;
  const Matrix3 anchor = to_mat3(place);
  const int shown = static_cast<int>(tempo);
  // Everything is captured by value, because the queue is drawn after this function and its lock
  // have ended, and once more if there is a second view.
  queue.push_back([anchor, shown, position, gauge](const IGraphicsContext& context) {
    draw_bpm_bar(context, anchor, shown, position, gauge);
  });
}

void HandPass::run() {
  const bool playing = state == 3;
  {
    boost::shared_lock<boost::shared_mutex> list(tracker.hands_lock);
    if (visual_hand) {
      const cv::Size size = camera.frame_size();
      if (size.width > 0 && size.height > 0) {
        const Matrix3 m = to_mat3(make_screen_matrix(static_cast<float>(size.width), static_cast<float>(size.height)));
        // The joints go straight to the main view instead of the queue, so the second view does
        // not show them.
        for (const auto& hand : tracker.hands) main.draw_hand(m, *hand);
      }
    }
    if (playing) {
      for (const auto& hand : tracker.hands) {
        if (gesture.tempo) thumbs(*hand);
        // The hand's pointer is weak and grab_actions keeps the action alive. Once a finished one
        // is erased below, the pointer can expire and a later frame gives the hand a fresh, armed
        // action.
        if (gesture.grab && !(recording && recording->is_active()) && hand->grab.expired()) {
          auto action = std::make_shared<GrabAction>(session, hand);
          hand->grab = action;
          grab_actions.push_back(std::move(action));
        }
      }
      for (auto it = grab_actions.begin(); it != grab_actions.end();) {
        // The copy keeps the action alive past the erase, and the queued call holds another until
        // the frame's queue is gone.
        const std::shared_ptr<GrabAction> action = *it;
        action->update();
        queue.push_back([action](const IGraphicsContext& context) { context.draw_grab(action); });
        it = action->state == GrabAction::Finished ? grab_actions.erase(it) : it + 1;
      }
    }
  }
  if (!gesture.recording || !recording) return;
  boost::shared_lock<boost::shared_mutex> list(tracker.hands_lock);
  for (const auto& hand : tracker.hands) {
    // One closed hand is enough, and the return keeps the other hands from being offered for a new
    // recording in the same frame. This part does not depend on `playing`.
    if (hand->is_near() && hand->closed.active(3, 0.5f)) {
      recording->end_recording();
      return;
    }
  }
  if (recording->is_active()) return;
  for (const auto& hand : tracker.hands)
    if (hand->recording.expired()) recording->create_action(hand);
}

}  // namespace yoreva::core
