// The recording's mark, frame by frame: what each state of an attempt draws, where and how
// opaque, as the performer sees it gather, blink, pop in, tremble and leave.
#include "core/engine/RecordingIndicator.h"

#include "RecordingFakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace yoreva::core {
namespace {

using testing::TextureCalls;

// The centre lies away from the middle of the stage, which is 960, 540 here, and its two
// coordinates differ, so a swapped or forgotten offset shows in the results.
constexpr float kX = 700;
constexpr float kY = 300;

// Half the width, in stage pixels, of the square a quad matrix draws.
float half_size(const Matrix3& m) { return std::hypot(m(0, 0), m(1, 0)) * 960.0f; }

// For matrices that are products with a rotation, where rounding may differ in the last digits;
// the tests compare the others exactly where they can.
void expect_near(const Matrix3& a, const Matrix3& b) {
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-6) << i;
}

// Queues one frame of the indicator and runs it against a context that notes the texture, matrix
// and alpha of each draw call. Tests then check those calls in drawing order, later ones lying
// over earlier ones.
class RecordingIndicatorTest : public ::testing::Test {
 protected:
  // Runs the drawing queued for one frame of an attempt.
  const std::vector<TextureCalls::Call>& draw(std::int32_t state, std::int32_t n, std::int32_t steadiness = 5,
                                              float level = 0, bool with_picture = true) {
    DrawQueue queue;
    IndicatorFrame frame;
    frame.state = state;
    frame.n = n;
    frame.x = kX;
    frame.y = kY;
    frame.steadiness = steadiness;
    frame.level = level;
    if (with_picture) frame.picture = picture;
    queue_indicator(queue, frame);
    context.calls.clear();
    // A frame may queue one function or none, however many quads that function draws.
    EXPECT_LE(queue.size(), 1u);
    for (const auto& f : queue) f(context);
    // This refers to the single list that the next draw clears, so a test has to finish with one
    // frame's calls before it draws another.
    return context.calls;
  }
  // Built-in pictures are told apart by address, so a test compares pointers instead of contents.
  const ITexture* id(unsigned n) const { return context.builtin_picture(n); }

  TextureCalls context;
  std::shared_ptr<ITexture> picture = std::make_shared<TextureCalls::Picture>();
};

TEST_F(RecordingIndicatorTest, QuadsAreUprightSquaresCentredOnTheAttempt) {
  const Matrix3 q = indicator_quad(kX, kY, 100);
  // The quad's corners (-1, 1) and (1, -1) land on the square's top left and bottom right.
  const auto pixel = [&](float u, float v) {
    // Applies the matrix to a point of the quad and turns the result, which runs from -1 to 1 with
    // y upwards, into stage pixels with y downwards.
    const float nx = q(0, 0) * u + q(0, 1) * v + q(0, 2);
    const float ny = q(1, 0) * u + q(1, 1) * v + q(1, 2);
    return cv::Point2f((nx + 1) * 960, (1 - ny) * 540);
  };
  EXPECT_NEAR(pixel(-1, 1).x, 600, 1e-3);
  EXPECT_NEAR(pixel(-1, 1).y, 200, 1e-3);
  EXPECT_NEAR(pixel(1, -1).x, 800, 1e-3);
  EXPECT_NEAR(pixel(1, -1).y, 400, 1e-3);
  // A quarter turn counter-clockwise on the stage takes the quad's right edge to its top.
  const Matrix3 turned = q * quad_rotation(static_cast<float>(M_PI / 2));
  // Follows the middle of the right edge, the point (1, 0). After the quarter turn it lies 100
  // pixels above the centre: 300 - 100 = 200.
  const float top_y = (1 - (turned(1, 0) * 1 + turned(1, 2))) * 540;
  EXPECT_NEAR(top_y, 200, 1e-2);
  // A shift up by half a unit moves the square 50 pixels up.
  const Matrix3 shifted = q * quad_shift(0, 0.5f);
  // The shift is measured in units of the quad's half size, so 0.5 of 100 is 50 pixels.
  EXPECT_NEAR((1 - shifted(1, 2)) * 540, kY - 50, 1e-3);
}

// State 2 lasts from frame 0 to frame 5. The half size goes from 202.2, which is 0.6 of the full
// 337, to 337 while the alpha goes from 0 to 1.
TEST_F(RecordingIndicatorTest, TheFirstRingGrowsInWhileGathering) {
  const auto& first = draw(2, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].texture, id(24));
  EXPECT_NEAR(half_size(first[0].matrix), 202.20001f, 1e-3);
  EXPECT_EQ(first[0].alpha, 0.0f);
  const auto& last = draw(2, 5);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NEAR(half_size(last[0].matrix), 337.0f, 1e-3);
  EXPECT_NEAR(last[0].alpha, 1.0f, 1e-6);
}

// Rings of earlier states stay fully opaque while the newest fades in by a fifth a frame: 0.4 at
// frame 2 and 0.6 at frame 3. The size no longer grows here.
TEST_F(RecordingIndicatorTest, EachGatheringStateAddsARing) {
  const auto& second = draw(3, 2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].texture, id(24));
  EXPECT_EQ(second[0].alpha, 1.0f);
  EXPECT_EQ(second[1].texture, id(25));
  EXPECT_NEAR(second[1].alpha, 0.4f, 1e-6);
  const auto& third = draw(4, 3);
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(third[2].texture, id(26));
  EXPECT_NEAR(third[2].alpha, 0.6f, 1e-6);
  for (const auto& call : third) EXPECT_NEAR(half_size(call.matrix), 337.0f, 1e-3);
}

// A steadiness of 3 out of 5 gives the turning rings an alpha of 0.6. The third ring neither turns
// nor fades, so its matrix can be compared exactly.
TEST_F(RecordingIndicatorTest, SpinningRingsTurnAndFadeWithBadFrames) {
  const auto& calls = draw(5, 10, 3);
  ASSERT_EQ(calls.size(), 4u);
  const Matrix3 rings = indicator_quad(kX, kY, 337);
  EXPECT_EQ(calls[0].texture, id(24));
  expect_near(calls[0].matrix, rings * quad_rotation(0.5f));
  expect_near(calls[1].matrix, rings * quad_rotation(-0.1f));
  EXPECT_EQ(calls[2].texture, id(26));
  EXPECT_EQ(calls[2].matrix, rings);
  EXPECT_EQ(calls[2].alpha, 1.0f);
  EXPECT_EQ(calls[3].texture, id(27));
  expect_near(calls[3].matrix, rings * quad_rotation(-3.1415927f));
  for (int i : {0, 1, 3}) EXPECT_NEAR(calls[i].alpha, 0.6f, 1e-6) << i;
}

// The first ring stands at the same angle in every frame tested, so the blink is a matter of the
// fourth call alone: picture 28 on even frames and 27 on odd ones.
TEST_F(RecordingIndicatorTest, TheReadyMarkBlinksBetweenTheLastTwoRings) {
  for (int n = 0; n <= 6; ++n) {
    const auto& calls = draw(6, n);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].matrix, indicator_quad(kX, kY, 337) * quad_rotation(1.0f));
    EXPECT_EQ(calls[3].texture, id(n % 2 ? 27 : 28)) << n;
  }
}

// The attempt's picture is the fifth call and so lies over the four rings. Between frames 0 and 6
// its half size goes from 0 to 90 and its alpha from 0 to 1, while the rings go from 1 to 0.
TEST_F(RecordingIndicatorTest, ThePictureComesInAsTheRingsFade) {
  const auto& start = draw(7, 0);
  ASSERT_EQ(start.size(), 5u);
  EXPECT_EQ(start[4].texture, picture.get());
  EXPECT_EQ(half_size(start[4].matrix), 0.0f);
  EXPECT_EQ(start[4].alpha, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(start[i].alpha, 1.0f);
  const auto& end = draw(7, 6);
  EXPECT_NEAR(half_size(end[4].matrix), 90.0f, 1e-3);
  EXPECT_NEAR(end[4].alpha, 1.0f, 1e-6);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(end[i].alpha, 0.0f, 1e-6);
}

TEST_F(RecordingIndicatorTest, ThePicturePopsInAndBounces) {
  // Half sizes by frame, rounded to a tenth, hence the tolerance. The picture overshoots to 225, a
  // quarter above its resting 180, then swings around 180 in ever smaller steps.
  const float expected[] = {0, 225, 202.5f, 157.5f, 185.6f, 182.8f, 177.2f, 180.7f, 180.4f, 179.6f, 180};
  for (int n = 0; n <= 10; ++n) {
    const auto& calls = draw(8, n);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(half_size(calls[0].matrix), expected[n], 0.1f) << n;
    EXPECT_EQ(calls[0].alpha, 1.0f);
  }
  // Frame 10 has to hit 180 exactly, the size at which the armed state draws the picture, or there
  // would be a jump between the two states.
  EXPECT_EQ(indicator_bounce(10), 180.0f);
  EXPECT_EQ(indicator_bounce(0), 0.0f);
}

TEST_F(RecordingIndicatorTest, ArmedAndLeavingPictures) {
  const auto& armed = draw(9, 4);
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_EQ(armed[0].matrix, indicator_quad(kX, kY, 180));
  // The leaving picture starts at the resting size, so it takes over without a jump, and shrinks
  // to 100 by frame 10 without vanishing.
  EXPECT_NEAR(half_size(draw(12, 0)[0].matrix), 180.0f, 1e-3);
  EXPECT_NEAR(half_size(draw(12, 10)[0].matrix), 100.0f, 1e-3);
}

TEST_F(RecordingIndicatorTest, ThePictureTremblesWithTheInputLevel) {
  const auto& silent = draw(10, 7, 5, 0.0f);
  ASSERT_EQ(silent.size(), 3u);
  // The shift by zero is multiplied in on purpose: an exact comparison needs the same arithmetic
  // as the drawing.
  EXPECT_EQ(silent[0].matrix, indicator_quad(kX, kY, 180) * quad_shift(0, 0));
  EXPECT_EQ(silent[0].alpha, 0.5f);
  EXPECT_EQ(silent[1].alpha, 0.5f);
  EXPECT_EQ(silent[2].texture, id(29));
  EXPECT_EQ(silent[2].matrix, indicator_quad(kX, kY, 180));

  float furthest = 0;
  // At full level the two picture quads move together by at most 36 pixels along each axis, a
  // fifth of the half size of 180. The many frames serve the check after the loop, that some
  // offset comes close to that bound.
  for (int n = 0; n < 200; ++n) {
    const auto& loud = draw(10, n, 5, 1.0f);
    ASSERT_EQ(loud.size(), 3u);
    EXPECT_EQ(loud[0].alpha, 1.0f);
    EXPECT_EQ(loud[0].matrix, loud[1].matrix);
    // The last column of the matrix is where the centre lands, turned back into stage pixels and
    // measured from the attempt's position.
    const float dx = (loud[0].matrix(0, 2) + 1) * 960 - kX;
    const float dy = (1 - loud[0].matrix(1, 2)) * 540 - kY;
    EXPECT_LE(std::abs(dx), 36.001f);
    EXPECT_LE(std::abs(dy), 36.001f);
    furthest = std::max({furthest, std::abs(dx), std::abs(dy)});
  }
  EXPECT_GT(furthest, 35.0f);
}

// A missing picture drops the quads that would show it and leaves the rest: the microphone in
// state 10, nothing in state 8, the four rings in state 7.
TEST_F(RecordingIndicatorTest, WithoutAPictureOnlyTheMicrophoneShows) {
  const auto& calls = draw(10, 3, 5, 0.5f, false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].texture, id(29));
  EXPECT_TRUE(draw(8, 5, 5, 0, false).empty());
  EXPECT_EQ(draw(7, 3, 5, 0, false).size(), 4u);
}

// The queue itself is examined here, because draw would return the same empty list for a queued
// function that draws nothing.
TEST_F(RecordingIndicatorTest, WaitingWritingAndFinishedStatesQueueNothing) {
  for (int state : {1, 11, 13}) {
    DrawQueue queue;
    IndicatorFrame frame;
    frame.state = state;
    queue_indicator(queue, frame);
    EXPECT_TRUE(queue.empty()) << state;
  }
}

}  // namespace
}  // namespace yoreva::core
