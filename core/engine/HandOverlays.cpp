// The stage's two hand overlays: they read the engine's grab actions and the tracked hands,
// and draw through the graphics context's ring and joint programs.
#include "core/engine/HandPass.h"
#include "core/gesture/Gesture.h"
#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/model/Icon.h"

namespace yoreva::core {

void GLGraphicsContext::draw_grab(std::shared_ptr<GrabAction> grab) const {
  if (!grab || !has_ring() || grab->state == GrabAction::Armed) return;
  if (const std::shared_ptr<Icon> icon = grab->target) {
    TextureDraw preview;
    {
      ItemLock lock(*icon);
      // The third of the eight frame numbers: the idle range's first frame.
      preview = icon->preview_drawing(lock, icon->frames(lock).idle.begin, grab->offset_x, grab->offset_y,
                                      grab->grow_x, grab->grow_y);
    }
    // Drawn with the icon free again: the audio thread fires it under its lock meanwhile.
    preview.draw(*this);
  }
  draw_ring(grab->x, grab->y, grab->radius, grab->rotation, grab->grab, grab->alpha);
}

void GLGraphicsContext::draw_hand(const Matrix3& matrix, const Hand& hand) const {
  std::array<cv::Point2f, Hand::kJoints> joints;
  std::copy(hand.colour_points.begin(), hand.colour_points.begin() + Hand::kJoints, joints.begin());
  draw_joints(matrix, joints);
}

}  // namespace yoreva::core
