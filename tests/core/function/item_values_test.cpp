/*
 * Checks value types used by items: volume and pan with their channel gains, MIDI message text,
 * and a 2D transform with its 3 x 3 form. AudioVolume stores its gains beside volume and pan, so
 * code that writes those two directly has to call update_gain() afterwards, while set() takes
 * fractions and refreshes the gains itself. Transform operations return a new value and leave
 * their source unchanged.
 */
#include "core/function/ItemValues.h"
#include "core/graphics/gl/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace yoreva::core {
namespace {

// gain keeps the power constant across the pan: at 25 the sides are sqrt(0.75) and 0.5, whose
// squares add up to 1. balance_gain leaves the nearer side at 1 and fades only the other, so the
// middle gives 1 on both.
TEST(AudioVolumeTest, GainLaw) {
  struct Case {
    int volume, pan;
    AudioVolume::Gain gain, balance;
  };
  const Case cases[] = {
      {100, 50, {0.70710677f, 0.70710677f}, {1, 1}},
      {100, 0, {1, 0}, {1, 0}},
      {100, 100, {0, 1}, {0, 1}},
      {0, 50, {0, 0}, {0, 0}},
      {100, 25, {std::sqrt(0.75f), 0.5f}, {1, 0.5f}},
      {100, -20, {1, 0}, {1, 0}},  // pan outside 0..100 clamps
  };
  for (const Case& c : cases) {
    AudioVolume v;
    v.volume = c.volume;
    v.pan = c.pan;
    v.update_gain();
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    EXPECT_FLOAT_EQ(v.gain.left, c.gain.left);
    EXPECT_FLOAT_EQ(v.gain.right, c.gain.right);
    EXPECT_FLOAT_EQ(v.balance_gain.left, c.balance.left);
    EXPECT_FLOAT_EQ(v.balance_gain.right, c.balance.right);
  }
  // The default is exactly the single-precision square root of one half.
  const AudioVolume d;
  EXPECT_EQ(d.volume, 100);
  EXPECT_EQ(d.pan, 50);
  EXPECT_EQ(d.gain.left, 0.70710677f);
  EXPECT_EQ(d.gain.right, 0.70710677f);
  EXPECT_EQ(d.balance_gain.left, 1.0f);
  EXPECT_EQ(d.balance_gain.right, 1.0f);
}

TEST(AudioVolumeTest, SetFromFractions) {
  struct Case {
    float volume, pan;
    int want_volume, want_pan;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Fractions become whole percentages. 0.005f is stored slightly below 0.005, so only a
  // single-precision product reaches the 0.5 that rounds to 1. Pan -0.5 would be -50 and clamps to
  // 0; volume may go negative, and NaN gives 0 for both.
  const Case cases[] = {
      {1.5f, 1.2f, 150, 100},  // volume not clamped, pan clamped
      {0.005f, 0.005f, 1, 1},  // halves away from zero
      {-0.005f, -0.5f, -1, 0},
      {1e20f, 0.5f, std::numeric_limits<std::int32_t>::max(), 50},  // saturates
      {nan, nan, 0, 0},
  };
  for (const Case& c : cases) {
    AudioVolume v;
    v.set(c.volume, c.pan);
    EXPECT_EQ(v.volume, c.want_volume) << c.volume;
    EXPECT_EQ(v.pan, c.want_pan) << c.pan;
  }
  AudioVolume v;
  v.set(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(v.gain.left, 1.0f);  // gains follow
  EXPECT_FLOAT_EQ(v.gain.right, 0.0f);
}

TEST(MidiMessageTest, ToString) {
  struct Case {
    std::int32_t kind, channel;
    int number, value;
    const wchar_t* text;
  };
  // Channels are stored from 0 and printed from 1, so 15 reads Ch:16.
  const Case cases[] = {
      {MidiMessage::NoteOn, 0, 60, 100, L"Ch:1 Note:60 Vel:100"},
      {MidiMessage::ControlChange, 15, 7, 255, L"Ch:16 CC:7 Value:255"},
      {MidiMessage::None, 3, 60, 100, L""},
      {7, 0, 1, 1, L""},
  };
  for (const Case& c : cases) {
    MidiMessage m;
    m.kind = c.kind;
    m.channel = c.channel;
    m.number = static_cast<std::uint8_t>(c.number);
    m.value = static_cast<std::uint8_t>(c.value);
    EXPECT_EQ(m.ToString(), c.text);
  }
}

TEST(Transform2fTest, TranslateScaleAndMatrix) {
  Transform2f t;
  t.a = 2;
  t.b = 1;
  t.c = -1;
  t.d = 3;
  t.tx = 10;
  t.ty = 20;
  // The offset goes through the matrix before it is added: (1, 2) becomes (0, 7), moving the
  // origin from (10, 20) to (10, 27).
  const Transform2f moved = t.translate(1, 2);
  EXPECT_EQ(moved.tx, 2 * 1 + -1 * 2 + 10.0f);
  EXPECT_EQ(moved.ty, 1 * 1 + 3 * 2 + 20.0f);
  EXPECT_EQ(moved.a, 2);
  EXPECT_EQ(moved.d, 3);
  const Transform2f scaled = t.scale(2, 3);
  EXPECT_EQ(scaled.a, 4);
  EXPECT_EQ(scaled.b, 2);
  EXPECT_EQ(scaled.c, -3);
  EXPECT_EQ(scaled.d, 9);
  EXPECT_EQ(scaled.tx, 10);
  const Matrix3 m = to_mat3(t);
  // Stored column by column. The 20 also shows that translate, which returned 27, left t alone.
  const std::array<float, 9> want = {2, 1, 0, -1, 3, 0, 10, 20, 1};
  EXPECT_EQ(m.m, want);
}

// make_rect_matrix takes the centre, then half the size: 100 + 300 / 2 = 250 and 200 + 400 / 2 =
// 400, then 150 and 200.
TEST(Transform2fTest, RectMatrixCoversTheRectangle) {
  // Rectangle (100, 200, 300, 400) on the canvas.
  const Transform2f t = make_rect_matrix(250, 400, 150, 200);
  auto apply = [&](float x, float y) {
    return std::make_pair(t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty);
  };
  // Item (-1, 1) is the top-left corner (100, 200): x = 100 / 960 - 1, y = 1 - 200 / 540.
  auto top_left = apply(-1, 1);
  EXPECT_NEAR(top_left.first, 100.0f / 960 - 1, 1e-6);
  EXPECT_NEAR(top_left.second, 1 - 200.0f / 540, 1e-6);
  auto bottom_right = apply(1, -1);
  EXPECT_NEAR(bottom_right.first, 400.0f / 960 - 1, 1e-6);
  EXPECT_NEAR(bottom_right.second, 1 - 600.0f / 540, 1e-6);
  // The whole canvas is the unit square of device coordinates.
  const Transform2f full = make_rect_matrix(960, 540, 960, 540);
  EXPECT_FLOAT_EQ(full.a, 1);
  EXPECT_FLOAT_EQ(full.d, 1);
  EXPECT_FLOAT_EQ(full.tx, 0);
  EXPECT_FLOAT_EQ(full.ty, 0);
}

}  // namespace
}  // namespace yoreva::core
