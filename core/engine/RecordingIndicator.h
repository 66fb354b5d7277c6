#pragma once
// The animated mark of a recording attempt on the stage: rings that gather and turn around the
// hand, a blink when the take is ready, then the take's picture, which swells in, bounces,
// trembles with the input level while recording and shrinks away.
//
// The mark is a pure function of what the attempt is at one frame. Each frame the recording
// queues one drawing function per attempt; the function holds copies of its matrices and alphas
// and the picture's texture, never the attempt, and allocates nothing when it runs.
#include "core/engine/SessionLayers.h"
#include "core/graphics/gl/ITexture.h"
#include "core/graphics/gl/Matrix3.h"

#include <cstdint>
#include <memory>

namespace yoreva::core {

class IGraphicsContext;

// The interface pictures of the mark (ids of IGraphicsContext::texture): the five rings and the
// microphone.
inline constexpr unsigned kRecordRing1 = 24;
inline constexpr unsigned kRecordRing2 = 25;
inline constexpr unsigned kRecordRing3 = 26;
inline constexpr unsigned kRecordRing4 = 27;
inline constexpr unsigned kRecordRing5 = 28;
inline constexpr unsigned kRecordMicrophone = 29;

// One attempt as the mark of a frame sees it.
struct IndicatorFrame {
  // The attempt's state (1 to 13).
  std::int32_t state = 0;
  // Frames spent in the state before this one.
  std::int32_t n = 0;
  // Centre on the 1920 x 1080 stage, y down.
  float x = 0;
  float y = 0;
  // The gathering's tolerance of bad frames (0 to 5), after this frame's update.
  std::int32_t steadiness = 0;
  // Peak absolute value of the last input buffer.
  float level = 0;
  // The take's picture; may be empty.
  std::shared_ptr<ITexture> picture;
};

// The unit square as a square of half-size `s` pixels centred on (x, y), upright on the stage.
Matrix3 indicator_quad(float x, float y, float s);
// The unit square turned by `radians`, counter-clockwise as seen on the stage.
Matrix3 quad_rotation(float radians);
// The unit square shifted by (u, v) of its own units; positive v moves up.
Matrix3 quad_shift(float u, float v);

// The picture's half-size in the frame `n` of its pop-in: 0, then a bounce that settles on 180
// from n = 10 on.
float indicator_bounce(std::int32_t n);

// Appends the frame's drawing of the mark; states without one (1, 11 and 13), and a picture's
// state without the picture, append nothing.
void queue_indicator(DrawQueue& queue, const IndicatorFrame& frame);

}  // namespace yoreva::core
