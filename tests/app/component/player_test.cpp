/*
 * Checks four free functions of the stage with plain numbers and no window. PositionInSpans turns
 * a tick into a bar, a beat and seconds, HitTestCorner finds the corner handle under a point,
 * LimitedMove bounds the move of a group, and ResizedRects scales a group by one corner. Apart
 * from Player.h the tests share only constants, so they can run in any order. Distances are in
 * stage units on a stage 1920 wide.
 */
#include "app/component/Player.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::app {
namespace {

// Spans carry their times in nanoseconds, while the expected positions are in seconds.
constexpr std::int64_t kSecond = 1000000000;

struct SpanCase {
  const char* name;
  std::vector<CueSpan> spans;
  std::int64_t tick;
  TimelinePosition expected;
};

TEST(PositionInSpans, BarBeatAndSecondsOfATick) {
  // A cue of four 4/4 bars at 120 bpm (8 seconds), and one of two 3/4 bars after it.
  const CueSpan four{0, 4, 0, 16, 0, 8 * kSecond};
  // Bars 4 to 6, beats 16 to 22, seconds 8 to 11, each end exclusive. Six beats over two bars make
  // three beats a bar, so beat 17 is bar 4, beat 1, at 8 + 3 * 1/6 = 8.5 seconds.
  const CueSpan three{4, 6, 16, 22, 8 * kSecond, 11 * kSecond};
  // Starts at beat 8, so tick 24 * 4 lies four beats before it. The position is extrapolated
  // backwards: one bar before bar 2, and 4 - 2 = 2 seconds.
  const CueSpan later{2, 4, 8, 16, 4 * kSecond, 8 * kSecond};
  const CueSpan barless{0, 0, 0, 16, 0, 8 * kSecond};
  const SpanCase cases[] = {
      {"no spans", {}, 500, {0, 0, 0.0f}},
      {"start", {four}, 0, {0, 0, 0.0f}},
      {"bar 2, beat 1", {four}, 24 * 9, {2, 1, 4.5f}},
      {"within a beat", {four}, 24 * 9 + 12, {2, 1, 4.75f}},
      {"last beat", {four}, 24 * 16 - 1, {3, 3, 7.9791665f}},
      {"at the end", {four}, 24 * 16, {4, 0, 8.0f}},
      {"long after the end", {four, three}, 24 * 100, {6, 0, 11.0f}},
      {"second cue", {four, three}, 24 * 17, {4, 1, 8.5f}},
      {"second cue's second bar", {four, three}, 24 * 19, {5, 0, 9.5f}},
      {"before the first cue", {later}, 24 * 4, {1, 0, 2.0f}},
      {"a span without bars", {barless}, 24 * 9, {0, 0, 4.5f}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TimelinePosition at = PositionInSpans(c.spans, c.tick);
    EXPECT_EQ(at.bar, c.expected.bar);
    EXPECT_EQ(at.beat, c.expected.beat);
    EXPECT_FLOAT_EQ(at.seconds, c.expected.seconds);
  }
}

// Beats 4 to 4 leave a length of zero, and a share of it would be 0 / 0. The result has to be the
// span's start, 2 seconds.
TEST(PositionInSpans, ASpanWithoutBeatsGivesItsStartInsteadOfNoNumber) {
  const CueSpan empty{0, 1, 4, 4, 2 * kSecond, 2 * kSecond};
  const TimelinePosition at = PositionInSpans({empty}, 0);  // before its first beat: this span
  EXPECT_EQ(at.bar, 0);
  EXPECT_FLOAT_EQ(at.seconds, 2.0f);
}

}  // namespace
}  // namespace yoreva::app

namespace yoreva::app {
namespace {

using core::Rect2f;

TEST(StageCorners, TheHandlesAreOpenSquaresAroundTheCornersTopFirst) {
  const Rect2f r{100, 100, 200, 100};
  struct Case {
    cv::Point2f p;
    ResizeCorner corner;
  } cases[] = {
      {{100, 100}, kTopLeft},     {{105.9f, 94.1f}, kTopLeft}, {{106, 100}, kNoCorner}, {{300, 100}, kTopRight},
      {{100, 200}, kBottomLeft}, {{303, 197}, kBottomRight}, {{200, 100}, kNoCorner}, {{100, 150}, kNoCorner},
  };
  // The 6 is half a handle's side, and the edge itself is outside: 105.9 hits the corner at 100,
  // 106 does not.
  for (const Case& c : cases) EXPECT_EQ(HitTestCorner(r, c.p, 6), c.corner) << c.p.x << ", " << c.p.y;
  // A rectangle lower than the handles: a point level with the top corners never reaches the
  // bottom ones.
  EXPECT_EQ(HitTestCorner({0, 0, 100, 4}, {50, 3}, 6), kNoCorner);
}

TEST(StageMoves, AGroupStaysOnTheStageOrWhereItAlreadyReachesOver) {
  // The right edge is at 400, which leaves 1920 - 400 = 1520 of the 5000 asked for.
  EXPECT_EQ(LimitedMove({100, 100, 300, 100}, 5000, 0), cv::Point2f(1520, 0));
  EXPECT_EQ(LimitedMove({100, 100, 300, 100}, -500, -500), cv::Point2f(-100, -100));
  EXPECT_EQ(LimitedMove({1700, 0, 300, 100}, 50, 0), cv::Point2f(0, 0));     // reaches x = 2000 already
  EXPECT_EQ(LimitedMove({1700, 0, 300, 100}, -50, 0), cv::Point2f(-50, 0));  // but may come back
  EXPECT_EQ(LimitedMove({10, 10, 100, 100}, 20, 30), cv::Point2f(20, 30));
}

TEST(StageResizes, OneFactorForAllWithinTheStageAndNoSideBelowThirty) {
  const Rect2f wide{100, 100, 200, 100};
  struct Case {
    const char* name;
    std::vector<Rect2f> start;
    ResizeCorner corner;
    cv::Point2f p;
    // Only the proportions count: the longer side picks the axis that is followed. Dragging to x =
    // 400 makes the width 300, a factor of 1.5, so the height becomes 150.
    int picture_width, picture_height;
    std::vector<Rect2f> expected;
  } cases[] = {
      {"wide picture, width decides", {wide}, kBottomRight, {400, 0}, 40, 20, {{100, 100, 300, 150}}},
      {"tall picture, height decides", {wide}, kBottomRight, {400, 250}, 20, 40, {{100, 100, 300, 150}}},
      {"top-left keeps the bottom-right", {wide}, kTopLeft, {200, 0}, 40, 20, {{200, 150, 100, 50}}},
      {"no picture keeps the size", {wide}, kBottomRight, {900, 900}, 0, 0, {wide}},
      {"stops at the stage's edge", {wide}, kBottomRight, {5000, 0}, 40, 20, {{100, 100, 1820, 910}}},
      {"never below 30", {wide}, kBottomRight, {0, 0}, 40, 20, {{100, 100, 60, 30}}},
      {"the group shares the factor",
       {wide, {1000, 500, 100, 100}},
       kBottomRight,
       {500, 0},
       40,
       20,
       {{100, 100, 400, 200}, {1000, 500, 200, 200}}},
      // An item without width or height stays as it is and does not bound the others.
      {"a flat item stays", {wide, {500, 500, -10, 50}, {700, 700, 0, 0}}, kBottomRight, {400, 0}, 40, 20,
       {{100, 100, 300, 150}, {500, 500, -10, 50}, {700, 700, 0, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResizedRects(c.start, c.start[0], c.corner, c.p, c.picture_width, c.picture_height), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace yoreva::app
