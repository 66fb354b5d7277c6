#include "app/component/Player.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::app {
namespace {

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
  const CueSpan three{4, 6, 16, 22, 8 * kSecond, 11 * kSecond};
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

TEST(PositionInSpans, ASpanWithoutBeatsGivesItsStartInsteadOfNoNumber) {
  const CueSpan empty{0, 1, 4, 4, 2 * kSecond, 2 * kSecond};
  const TimelinePosition at = PositionInSpans({empty}, 0);  // before its first beat: this span
  EXPECT_EQ(at.bar, 0);
  EXPECT_FLOAT_EQ(at.seconds, 2.0f);
}

}  // namespace
}  // namespace yoreva::app
