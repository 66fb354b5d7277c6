#pragma once
// What the performer's tracked hands do in each frame of a playing session: thumbs held up or
// down near the camera step the tempo, faster the longer they are held, with a tempo bar at the
// hand; an open hand held still near the camera grows a ring, picks the icon nearest to it, and
// drags it over the stage while it stays closed (a GrabAction); a closing hand ends the
// recording in progress, and hands are offered to the audio recording to start one.
//
// Everything here runs on the engine thread inside the image layer's frame. The hand list is
// read under the tracker's lock taken shared; an icon is locked only while its rectangle or
// holder is read or set; find_nearest_icon holds the scene's shared lock, then each icon's lock.
#include "core/engine/Config.h"
#include "core/engine/SessionLayers.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace yoreva::core {

class Gesture;
class Hand;
class Icon;
class IGraphicsContext;
class Scene;
class Session;

namespace module {
class Camera;
}

// Squared stage pixels: an icon whose centre is nearer to the hand than 200 pixels is in reach.
inline constexpr float kGrabReach = 40000.0f;

class GrabAction : public std::enable_shared_from_this<GrabAction> {
 public:
  enum State : std::int32_t {
    Armed = 0,
    Charging = 1,
    Searching = 2,
    Holding = 3,
    Closing = 4,
    Dragging = 5,
    Dropping = 6,
    Fading = 7,
    Finished = 8,
  };

  GrabAction(std::weak_ptr<Session> session, std::weak_ptr<Hand> hand);

  // One frame of the state machine.
  void update();
  // The work of the searching and the holding state.
  void search(Hand& h);
  void hold(Hand& h);
  // Holds `icon`: its holder becomes this action, whose animation then stands still.
  void take(const std::shared_ptr<Icon>& icon);
  // Lets the icon and the hand go and fades out.
  void release();

  std::int32_t state = Armed;
  std::weak_ptr<Session> session;
  std::weak_ptr<Hand> hand;
  // Frames counted in the current state.
  std::int32_t counter = 0;
  // Frames spent holding the current target (the wobble).
  std::int32_t ticks = 0;
  float fade_from = 0;
  std::shared_ptr<Icon> target;
  // The ring's centre on the stage.
  float x = 0;
  float y = 0;
  // How the held icon's picture is moved and grown, in pixels.
  float offset_x = 0;
  float offset_y = 0;
  float grow_x = 0;
  float grow_y = 0;
  float radius = 0;
  // Opacity; while arming and searching also the charge.
  float alpha = 0;
  float rotation = 0;
  // The ring's closing, 0 open to 1 closed.
  float grab = 0;

 private:
  // A frame without a near, open, still hand while charging or searching: the charge runs down
  // and, once the counter does, the action is armed again.
  void discharge();
};

// The icon of `scene` whose rectangle's centre is nearest to `point` (the first of equals), with
// its squared distance in `distance` when one is found and `distance` is given.
std::shared_ptr<Icon> find_nearest_icon(Scene& scene, const cv::Point2f& point, float* distance);

// The hand pass of one frame. `main` is the main view, `queue` the frame's draw queue, `state`
// the image layer's state; `grab_actions` are the layer's live grab actions. `recording` may be
// null.
struct HandPass {
  const IGraphicsContext& main;
  DrawQueue& queue;
  const std::shared_ptr<Session>& session;
  AudioRecordingInterface* recording;
  std::int32_t state;
  std::vector<std::shared_ptr<GrabAction>>& grab_actions;
  Config::Gesture gesture;
  bool visual_hand;
  module::Camera& camera;
  Gesture& tracker;

  void run();

 private:
  void thumbs(Hand& hand);
};

}  // namespace yoreva::core
