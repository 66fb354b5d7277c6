/*
 * Draws the mark of a recording attempt for one frame, from nothing but the values handed in.
 * queue_indicator picks the pictures that belong to the state, builds their matrices from a
 * square, a rotation or a shift, and collects them in an IndicatorDrawing. That object moves into
 * the draw queue and runs later with the graphics context, which is when ids become textures.
 * Several states begin at the size and angle where another ends, so their constants depend on each
 * other.
 */
#include "core/engine/RecordingIndicator.h"

#include "core/function/ItemValues.h"
#include "core/graphics/gl/IGraphicsContext.h"

#include <array>
#include <cmath>

namespace yoreva::core {
namespace {

// The rings' half-size once gathered, and where the first ring starts growing from.
constexpr float kRingSize = 337.0f;
constexpr float kRingStart = 202.20001f;
// Five steps lead from the start to the full size: 202.2 + 5 x 26.96 = 337. State 2 at n = 4 is
// thus one step short of the full, opaque ring that state 3 draws.
constexpr float kRingGrowth = 26.960001f;
constexpr float kPictureSize = 180.0f;
// The final angles of the two outer rings after the 21 spinning frames (0.05 x 20, -0.01 x 20).
constexpr float kRing1Angle = 1.0f;
constexpr float kRing2Angle = -0.2f;

// Up to five textures of one frame's mark, each the interface picture of an id or the take's
// picture (id 0).
class IndicatorDrawing {
 public:
  explicit IndicatorDrawing(std::shared_ptr<ITexture> picture) : picture_(std::move(picture)) {}

  // Nothing checks the count against the five slots. State 7 fills them all, with four rings and
  // the picture, so a further call there needs a larger array.
  void add(unsigned id, const Matrix3& matrix, float alpha) { calls_[count_++] = Call{id, matrix, alpha}; }
  void add_picture(const Matrix3& matrix, float alpha) {
    if (picture_) add(0, matrix, alpha);
  }

  bool empty() const { return count_ == 0; }

  void operator()(const IGraphicsContext& context) const {
    const Matrix3 identity;
    for (std::size_t i = 0; i < count_; ++i) {
      const Call& call = calls_[i];
      ITexture* texture = call.id == 0 ? picture_.get() : context.texture(call.id);
      if (texture) context.draw_texture(texture, call.matrix, identity, call.alpha);
    }
  }

 private:
  struct Call {
    unsigned id = 0;
    Matrix3 matrix;
    float alpha = 0;
  };

  // Shared, so the texture lives until the queued drawing has run, even if the attempt is gone by
  // then.
  std::shared_ptr<ITexture> picture_;
  std::array<Call, 5> calls_;
  std::size_t count_ = 0;
};

}  // namespace

Matrix3 indicator_quad(float x, float y, float s) { return to_mat3(make_rect_matrix(x, y, s, s)); }

Matrix3 quad_rotation(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return Matrix3({c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
}

Matrix3 quad_shift(float u, float v) { return Matrix3({1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, u, v, 1.0f}); }

float indicator_bounce(std::int32_t n) {
  // The ends are set by hand because the curve is only near 180 at n = 10. Between them it
  // overshoots and swings back: n = 1 gives 225, n = 2 gives 202.5 and n = 3 gives 157.5.
  if (n <= 0) return 0.0f;
  if (n >= 10) return kPictureSize;
  // An elastic ease-out over ten frames: single-precision time, double-precision curve.
  const float t = 0.1f * static_cast<float>(n);
  const float phase = 10.0f * t - 0.75f;
  const double e = std::pow(2.0, -10.0 * static_cast<double>(t)) * std::sin(static_cast<double>(phase) * (2.0 * M_PI / 3.0)) + 1.0;
  return kPictureSize * static_cast<float>(e);
}

void queue_indicator(DrawQueue& queue, const IndicatorFrame& f) {
  const float n = static_cast<float>(f.n);
  const auto quad = [&](float s) { return indicator_quad(f.x, f.y, s); };
  const Matrix3 rings = quad(kRingSize);
  IndicatorDrawing drawing(f.picture);
  switch (f.state) {
    case 2:
      drawing.add(kRecordRing1, quad(f.n == 0 ? kRingStart : kRingStart + kRingGrowth * n), 0.2f * n);
      break;
    case 3:
      drawing.add(kRecordRing1, rings, 1.0f);
      drawing.add(kRecordRing2, rings, 0.2f * n);
      break;
    case 4:
      drawing.add(kRecordRing1, rings, 1.0f);
      drawing.add(kRecordRing2, rings, 1.0f);
      drawing.add(kRecordRing3, rings, 0.2f * n);
      break;
    case 5: {
      // Bad frames fade the turning rings: a steadiness of 3 gives 0.6, and 0 leaves only ring 3
      // visible.
      const float a = 0.2f * static_cast<float>(f.steadiness);
      // The rotation is the right-hand factor, so it turns the square about its own centre before
      // the square is sized and moved to the hand.
      drawing.add(kRecordRing1, rings * quad_rotation(0.05f * n), a);
      drawing.add(kRecordRing2, rings * quad_rotation(-0.01f * n), a);
      drawing.add(kRecordRing3, rings, 1.0f);
      // A tenth of a half turn per frame: after 20 frames ring 4 is upright again, as states 6 and
      // 7 draw it.
      drawing.add(kRecordRing4, rings * quad_rotation(-0.31415927f * n), a);
      break;
    }
    case 6:
      drawing.add(kRecordRing1, rings * quad_rotation(kRing1Angle), 1.0f);
      drawing.add(kRecordRing2, rings * quad_rotation(kRing2Angle), 1.0f);
      drawing.add(kRecordRing3, rings, 1.0f);
      // Odd and even frames swap the two pictures, which makes the blink.
      drawing.add(f.n % 2 != 0 ? kRecordRing4 : kRecordRing5, rings, 1.0f);
      break;
    case 7: {
      const float fade = f.n == 0 ? 1.0f : 1.0f - 0.16666667f * n;
      drawing.add(kRecordRing1, rings * quad_rotation(kRing1Angle), fade);
      drawing.add(kRecordRing2, rings * quad_rotation(kRing2Angle), fade);
      drawing.add(kRecordRing3, rings, fade);
      drawing.add(kRecordRing4, rings, fade);
      // The fourth power keeps the picture tiny at first: about 5.6 at n = 3, then 90 at n = 6,
      // when the rings have faded out and the picture is opaque.
      drawing.add_picture(quad(n * n * n * n * 0.06944445f), 1.0f - fade);
      break;
    }
    case 8:
      drawing.add_picture(quad(indicator_bounce(f.n)), 1.0f);
      break;
    case 9:
      drawing.add_picture(quad(kPictureSize), 1.0f);
      break;
    case 10: {
      // The root makes quiet input visible: a level of 0.25 gives 0.5, hence a shift of up to 0.1
      // and an alpha of 0.75. The level must not be negative.
      const float root = std::sqrt(f.level);
      const float k = 0.2f * root;
      const Matrix3 shaken = quad(kPictureSize) * quad_shift(k * std::sin(3.5f * n), k * std::cos(3.8f * n));
      drawing.add_picture(shaken, (1.0f + root) * 0.5f);
      drawing.add_picture(shaken, 0.5f);
      drawing.add(kRecordMicrophone, quad(kPictureSize), 1.0f);
      break;
    }
    case 12:
      drawing.add_picture(quad(kPictureSize - 8.0f * n), 1.0f);
      break;
    default:
      return;
  }
  // Without a picture, states 8, 9 and 12 queue nothing, while 7 still has its rings and 10 its
  // microphone.
  if (!drawing.empty()) queue.push_back(std::move(drawing));
}

}  // namespace yoreva::core
