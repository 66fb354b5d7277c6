#pragma once
// The live indicators of the holder's control bar: two bars for the input and output level of
// the current audio stream, and six lamps for note, control-change and clock traffic received
// (top row) and sent (bottom row) on the current MIDI stream.
//
// A collector listens to its stream's signals on the device threads and only raises atomic
// values there, without locks or allocation; the holder's 30 ms timer moves what was collected
// into the panel on the GUI thread (Tick), which takes and resets each value in one exchange, so
// that what arrives between two ticks shows at the next. The collectors' slots keep the values
// they write alive themselves, so a slot call still running on a device thread when a collector
// goes finds its storage.
#include "common/util/RealTimeSignal.h"
#include "core/stream/Stream.h"

#include <boost/signals2/connection.hpp>
#include <wx/bitmap.h>
#include <wx/window.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace yoreva::app {

class AudioIndicator {
 public:
  AudioIndicator();
  AudioIndicator(const AudioIndicator&) = delete;
  AudioIndicator& operator=(const AudioIndicator&) = delete;

  // Disconnects from the last stream and listens to `stream` (null: none). Any thread.
  void SetStream(device::audio::AudioStream* stream);
  device::audio::AudioStream* GetStream() const { return stream_; }

  // The level slots, on the stream's thread: the peak since the last tick rises to `level`.
  void OnInputLevel(float level);
  void OnOutputLevel(float level);

  // The peaks since the last tick, reset to 0 in the same step (input, output).
  std::array<float, 2> TakePeaks();

 private:
  struct Peaks {
    std::atomic<float> input{0};
    std::atomic<float> output{0};
  };
  std::shared_ptr<Peaks> peaks_;
  device::audio::AudioStream* stream_ = nullptr;
  realtime::ScopedConnection input_connection_;
  realtime::ScopedConnection output_connection_;
};

class MidiIndicator {
 public:
  // The lamps, in flag order.
  enum Lamp { kNoteIn, kControlIn, kClockIn, kNoteOut, kControlOut, kClockOut, kLampCount };

  MidiIndicator();
  MidiIndicator(const MidiIndicator&) = delete;
  MidiIndicator& operator=(const MidiIndicator&) = delete;

  // Disconnects from the last stream and listens to `stream` (null: none). Any thread.
  void SetStream(device::midi::MidiStream* stream);
  device::midi::MidiStream* GetStream() const { return stream_; }

  // The message slots, on the MIDI threads.
  void OnMidiIn(const std::vector<unsigned char>& message);
  void OnMidiOut(const std::vector<unsigned char>& message);

  // The kind of traffic a message is: kNoteIn, kControlIn or kClockIn (the out lamps are these
  // plus 3), or -1 for a message that lights nothing.
  static int Classify(const std::vector<unsigned char>& message);

  // The lamps lit since the last tick, cleared in the same step.
  std::array<bool, kLampCount> TakeFlags();

 private:
  using Flags = std::array<std::atomic<bool>, kLampCount>;
  // Lights the lamp of the message's kind in the row that begins at `row`.
  static void Light(Flags& flags, const std::vector<unsigned char>& message, int row);
  std::shared_ptr<Flags> flags_;
  device::midi::MidiStream* stream_ = nullptr;
  boost::signals2::scoped_connection input_connection_;
  realtime::ScopedConnection output_connection_;
};

// The two level bars; levels nominally 0..1, a level above 1 drawn clipped at the edge.
class AudioIndicatorPanel : public wxWindow {
 public:
  explicit AudioIndicatorPanel(wxWindow* parent);

  // level = max(log10(9 * peak + 1), level / 2) for each bar: a peak of 1 fills the bar, silence
  // halves it at every tick. GUI thread.
  void Tick(AudioIndicator& indicator);
  float GetLevel(int index) const { return levels_[static_cast<std::size_t>(index)]; }

 private:
  void OnPaint(wxPaintEvent& event);

  std::array<float, 2> levels_{};

  wxDECLARE_EVENT_TABLE();
};

// The six lamps; each counter is 3 at the tick after a message and fades by one per tick.
class MidiIndicatorPanel : public wxWindow {
 public:
  explicit MidiIndicatorPanel(wxWindow* parent);

  void Tick(MidiIndicator& indicator);
  int GetCounter(int lamp) const { return counters_[static_cast<std::size_t>(lamp)]; }

 private:
  void OnPaint(wxPaintEvent& event);

  std::array<int, MidiIndicator::kLampCount> counters_{};
  // The lamp's picture by counter: dark at 0, the accent ring at full strength at 3.
  std::array<wxBitmap, 4> lamps_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
