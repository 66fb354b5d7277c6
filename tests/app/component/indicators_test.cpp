/*
 * Checks the two indicators without a window. Fake streams emit signals, some from a second
 * thread, and the indicators gather them until TakeFlags or TakePeaks hands over the result and
 * clears it. Further tests swap the stream, remove it or destroy the indicator, and confirm that
 * signals from a former stream no longer arrive.
 */
#include "app/component/Indicators.h"

#include "app/component/IndicatorFakes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using Message = std::vector<unsigned char>;

// Both the first byte and the length decide. The low four bits of a note or control message do not
// matter, so 0xB0 and 0xBF give the same lamp, while 0xF8 alone is a clock message but with one
// more byte gives -1.
TEST(MidiIndicator, MessagesLightTheLampOfTheirKind) {
  struct Case {
    Message message;
    int lamp;
  };
  const Case cases[] = {
      {{0xF8}, MidiIndicator::kClockIn},       {{0xFA}, MidiIndicator::kClockIn},
      {{0xFB}, MidiIndicator::kClockIn},       {{0xFC}, MidiIndicator::kClockIn},
      {{0x80, 60, 0}, MidiIndicator::kNoteIn}, {{0x9F, 60, 100}, MidiIndicator::kNoteIn},
      {{0xB0, 7, 1}, MidiIndicator::kControlIn}, {{0xBF, 7, 1}, MidiIndicator::kControlIn},
      {{0xF2, 0, 1}, MidiIndicator::kClockIn},
      // Program change, running-status data, aftertouch, other lengths: nothing.
      {{0xC0, 5}, -1}, {{60, 100}, -1}, {{0xA0, 60, 10}, -1}, {{0xE0, 0, 64}, -1},
      {{0xF8, 0}, -1}, {{0x90, 60}, -1}, {{0x90, 60, 100, 0}, -1}, {{}, -1}, {{0xFE}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MidiIndicator::Classify(c.message), c.lamp) << ::testing::PrintToString(c.message);
}

TEST(MidiIndicator, ReceivedAndSentMessagesLightTheirRowUntilTheTick) {
  testing::FakeMidiStream stream;
  MidiIndicator indicator;
  indicator.SetStream(&stream);
  // The join completes all the signals before the flags are read, so the result does not depend on
  // timing.
  std::thread([&] {
    stream.received(Message{0x90, 60, 100});
    stream.sent(Message{0xB0, 1, 2});
    stream.sent(Message{0xF8});
    stream.received(Message{0xC0, 3});
  }).join();
  // The received note sets entry 0, the sent control change and clock set entries 4 and 5, and the
  // program change sets nothing.
  const std::array<bool, 6> expected = {true, false, false, false, true, true};
  EXPECT_EQ(indicator.TakeFlags(), expected);
  EXPECT_EQ(indicator.TakeFlags(), (std::array<bool, 6>{}));  // taken and cleared

  // A new stream: the old one reaches nothing any more.
  testing::FakeMidiStream next;
  indicator.SetStream(&next);
  stream.received(Message{0x90, 60, 100});
  EXPECT_EQ(indicator.TakeFlags(), (std::array<bool, 6>{}));
  next.received(Message{0xF2, 0, 0});
  EXPECT_TRUE(indicator.TakeFlags()[MidiIndicator::kClockIn]);
  indicator.SetStream(nullptr);
  next.received(Message{0xF2, 0, 0});
  EXPECT_FALSE(indicator.TakeFlags()[MidiIndicator::kClockIn]);
}

TEST(AudioIndicator, ThePeakSinceTheLastTickIsTakenOnce) {
  testing::FakeAudioStream stream;
  AudioIndicator indicator;
  indicator.SetStream(&stream);
  std::thread([&] {
    stream.input(0.2f);
    stream.input(0.6f);
    stream.input(0.4f);
    stream.output(0.1f);
  }).join();
  // Of 0.2, 0.6 and 0.4 the largest is kept, not the latest.
  EXPECT_EQ(indicator.TakePeaks(), (std::array<float, 2>{0.6f, 0.1f}));
  EXPECT_EQ(indicator.TakePeaks(), (std::array<float, 2>{0.0f, 0.0f}));
  // What the old stream reported before a change still shows at the next tick.
  stream.input(0.3f);
  testing::FakeAudioStream next;
  indicator.SetStream(&next);
  stream.input(0.9f);
  next.output(0.5f);
  EXPECT_EQ(indicator.TakePeaks(), (std::array<float, 2>{0.3f, 0.5f}));
}

TEST(AudioIndicator, AStreamSignallingAfterTheIndicatorIsGoneReachesNothing) {
  testing::FakeAudioStream stream;
  {
    AudioIndicator indicator;
    indicator.SetStream(&stream);
  }
  stream.input(1.0f);
  // The slot itself must be gone, so a stream that outlives many indicators does not collect dead
  // connections.
  EXPECT_EQ(stream.input.num_slots(), 0u);
}

}  // namespace
}  // namespace yoreva::app
