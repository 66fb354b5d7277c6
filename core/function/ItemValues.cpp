/*
 * Turns volume and pan percentages into channel gains, prints MIDI messages and builds the 2D
 * matrices that place rectangles on the canvas. AudioVolume recomputes both gain pairs on every
 * set. The matrix functions return new values, so calls chain, the last one applying to a point
 * first.
 */
#include "core/function/ItemValues.h"

#include <cmath>
#include <limits>

#include "common/util/Format.h"

namespace yoreva::core {

namespace {

// Rounds halves away from zero into an int, saturating; NaN gives 0.
std::int32_t round_to_int(float value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(static_cast<double>(value));
  // Compared as doubles, which hold both int limits exactly; casting an out-of-range value would
  // be undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

AudioVolume::AudioVolume() { update_gain(); }

void AudioVolume::set(float new_volume, float new_pan) {
  // Volume has no upper clamp at 100, unlike pan: 1.5 is stored as 150 and gives a gain factor of
  // about 3.4.
  volume = round_to_int(new_volume * 100.0f);
  const std::int32_t p = round_to_int(new_pan * 100.0f);
  pan = p < 0 ? 0 : (p > 100 ? 100 : p);
  update_gain();
}

void AudioVolume::update_gain() {
  // 10^(v/100) - 1 over 9: 0 at volume 0, 1 at volume 100.
  const float g = (powf(10.0f, static_cast<float>(volume) * 0.01f) - 1.0f) * 0.11111111f;
  float b = static_cast<float>(pan) * 0.01f;
  if (!(b > 0.0f)) b = 0.0f;  // also NaN
  if (b > 1.0f) b = 1.0f;
  // Square roots keep the summed power constant over pan: at 50 each side gets about 0.707 g.
  // balance_gain instead leaves one side at g and lowers the other linearly: pan 25 gives g and
  // 0.5 g.
  gain.left = sqrtf(1.0f - b) * g;
  gain.right = sqrtf(b) * g;
  if (b == 0.5f) {
    balance_gain = {g, g};
  } else if (b < 0.5f) {
    balance_gain = {g, 2.0f * b * g};
  } else {
    balance_gain = {2.0f * (1.0f - b) * g, g};
  }
}

std::wstring MidiMessage::ToString() const {
  // Widened so that the bytes print as numbers, not as characters.
  const int ch = channel + 1;
  const int num = number;
  const int val = value;
  switch (kind) {
    case NoteOn:
      return wformat(L"Ch:%d Note:%d Vel:%d", ch, num, val);
    case ControlChange:
      return wformat(L"Ch:%d CC:%d Value:%d", ch, num, val);
    default:
      return std::wstring();
  }
}

Transform2f Transform2f::translate(float x, float y) const {
  Transform2f r = *this;
  // The offset passes through the existing axes: after scale(2, 2), translate(10, 0) moves by 20.
  r.tx = a * x + c * y + tx;
  r.ty = b * x + d * y + ty;
  return r;
}

Transform2f Transform2f::scale(float sx, float sy) const {
  Transform2f r = *this;
  r.a *= sx;
  r.b *= sx;
  r.c *= sy;
  r.d *= sy;
  return r;
}

Transform2f canvas_matrix() {
  Transform2f t;
  t.a = 2.0f / kCanvasWidth;
  t.d = -2.0f / kCanvasHeight;
  t.tx = -1.0f;
  t.ty = 1.0f;
  return t;
}

Transform2f make_rect_matrix(float cx, float cy, float hw, float hh) {
  // Negating hh cancels the canvas's y flip, so the unit point (1, 1) lands on canvas (cx + hw, cy
  // - hh), the upper right corner.
  return canvas_matrix().translate(cx, cy).scale(hw, -hh);
}

}  // namespace yoreva::core
