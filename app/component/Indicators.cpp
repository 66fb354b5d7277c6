/*
 * Collects audio peaks and MIDI traffic from device streams and paints them as bars and lamps. The
 * slots connected in SetStream write into atomics held through a shared pointer; a panel's Tick
 * drains these by exchange and folds them into the panel's own decaying state, which OnPaint then
 * reads. Tick only updates that state and requests no repaint itself.
 */
#include "app/component/Indicators.h"

#include "app/Images.h"
#include "app/component/Colours.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ResIcon.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

namespace yoreva::app {
namespace {

// Raises `peak` to `level` without a lock.
void RaiseTo(std::atomic<float>& peak, float level) {
  float seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen` with the stored value, so the loop ends once this level is in
  // or another thread has stored one at least as high. With 0.4 stored, a level of 0.3 leaves it
  // alone and 0.6 replaces it. Relaxed order is enough because no other data is published through
  // the peak.
  while (level > seen && !peak.compare_exchange_weak(seen, level, std::memory_order_relaxed)) {
  }
}

void DrawLamp(cairo_t* cr, int strength) {
  cairo_arc(cr, 3.5, 3.5, 3.5, 0, 2 * M_PI);
  ui::SetSourceColour(cr, colours::kTrackGrey);
  cairo_fill(cr);
  cairo_arc(cr, 3.5, 3.5, 2.5, 0, 2 * M_PI);
  cairo_set_line_width(cr, 2);
  const wxColour& accent = colours::kAccentBlue;
  // The opacity runs 0, 0.58, 0.82, 1 for strengths 0 to 3; at 0 the ring is invisible and only
  // the grey disc shows.
  cairo_set_source_rgba(cr, accent.Red() / 255.0, accent.Green() / 255.0, accent.Blue() / 255.0,
                        std::sqrt(strength / 3.0));
  cairo_stroke(cr);
}

}  // namespace

// ----- AudioIndicator -----

AudioIndicator::AudioIndicator() : peaks_(std::make_shared<Peaks>()) {}

void AudioIndicator::SetStream(device::audio::AudioStream* stream) {
  // The old slots go before the new ones are made, so two streams do not feed the same peaks
  // through these connections. The peaks are not cleared: a level already collected from the old
  // stream still shows at the next tick.
  input_connection_.disconnect();
  output_connection_.disconnect();
  stream_ = stream;
  if (!stream) return;
  // The slots hold the peaks: a call still running when the indicator goes writes into them.
  input_connection_ = stream->ConnectInputLevel([peaks = peaks_](float level) { RaiseTo(peaks->input, level); });
  output_connection_ = stream->ConnectOutputLevel([peaks = peaks_](float level) { RaiseTo(peaks->output, level); });
}

void AudioIndicator::OnInputLevel(float level) { RaiseTo(peaks_->input, level); }

void AudioIndicator::OnOutputLevel(float level) { RaiseTo(peaks_->output, level); }

std::array<float, 2> AudioIndicator::TakePeaks() { return {peaks_->input.exchange(0), peaks_->output.exchange(0)}; }

// ----- MidiIndicator -----

MidiIndicator::MidiIndicator() : flags_(std::make_shared<Flags>()) {
  for (auto& flag : *flags_) flag.store(false);
}

// Single bytes count as clock traffic only for timing clock, start, continue and stop; active
// sensing (0xFE), for one, lights nothing. Among three-byte messages, 0x80 to 0x9F takes in note
// off and note on for all 16 channels, and 0xF2 is the song position. Other lengths give -1, so a
// two-byte program change is ignored.
int MidiIndicator::Classify(const std::vector<unsigned char>& message) {
  if (message.size() == 1) {
    const unsigned char m = message[0];
    return m == 0xF8 || m == 0xFA || m == 0xFB || m == 0xFC ? kClockIn : -1;
  }
  if (message.size() != 3) return -1;
  const unsigned char status = message[0];
  if (status >= 0x80 && status <= 0x9F) return kNoteIn;
  if (status >= 0xB0 && status <= 0xBF) return kControlIn;
  if (status == 0xF2) return kClockIn;
  return -1;
}

void MidiIndicator::SetStream(device::midi::MidiStream* stream) {
  input_connection_.disconnect();
  output_connection_.disconnect();
  stream_ = stream;
  if (!stream) return;
  input_connection_ = stream->ConnectInput(
      [flags = flags_](const std::vector<unsigned char>& message) { Light(*flags, message, kNoteIn); });
  output_connection_ = stream->ConnectOutput(
      [flags = flags_](const std::vector<unsigned char>& message) { Light(*flags, message, kNoteOut); });
}

void MidiIndicator::Light(Flags& flags, const std::vector<unsigned char>& message, int row) {
  const int lamp = Classify(message);
  // Adding the row depends on the out lamps following the in lamps in the same order: a control
  // change sent gives 1 + 3 = 4, kControlOut.
  if (lamp >= 0) flags[static_cast<std::size_t>(lamp + row)].store(true);
}

void MidiIndicator::OnMidiIn(const std::vector<unsigned char>& message) { Light(*flags_, message, kNoteIn); }

void MidiIndicator::OnMidiOut(const std::vector<unsigned char>& message) { Light(*flags_, message, kNoteOut); }

std::array<bool, MidiIndicator::kLampCount> MidiIndicator::TakeFlags() {
  std::array<bool, kLampCount> taken{};
  for (std::size_t i = 0; i < taken.size(); ++i) taken[i] = (*flags_)[i].exchange(false);
  return taken;
}

// ----- AudioIndicatorPanel -----

wxBEGIN_EVENT_TABLE(AudioIndicatorPanel, wxWindow)
  EVT_PAINT(AudioIndicatorPanel::OnPaint)
wxEND_EVENT_TABLE()

AudioIndicatorPanel::AudioIndicatorPanel(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  // The buffered paint DC needs this style; nothing else erases the background, so OnPaint has to
  // clear the whole client area first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(colours::kDarkBackground);
  // The height is two bars of 7 with a gap of 1, as OnPaint lays them out.
  SetInitialSize(FromDIP(wxSize(23, 15)));
}

void AudioIndicatorPanel::Tick(AudioIndicator& indicator) {
  const std::array<float, 2> peaks = indicator.TakePeaks();
  for (std::size_t i = 0; i < 2; ++i) {
    // The logarithm lifts quiet signals: a peak of 0.1 gives log10(1.9), about 0.28. Right after a
    // full bar that still shows 0.5, since the halved old level is the larger.
    levels_[i] = std::max(std::log10(9 * peaks[i] + 1), 0.5f * levels_[i]);
  }
}

void AudioIndicatorPanel::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  const int width = GetClientSize().x;
  const int bar = FromDIP(7);
  const int gap = FromDIP(1);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colours::kTrackGrey));
  dc.DrawRectangle(0, 0, width, bar);
  dc.DrawRectangle(0, bar + gap, width, bar);
  dc.SetBrush(wxBrush(colours::kAccentBlue));
  dc.DrawRectangle(0, 0, static_cast<int>(width * levels_[0]), bar);
  dc.DrawRectangle(0, bar + gap, static_cast<int>(width * levels_[1]), bar);
}

// ----- MidiIndicatorPanel -----

wxBEGIN_EVENT_TABLE(MidiIndicatorPanel, wxWindow)
  EVT_PAINT(MidiIndicatorPanel::OnPaint)
wxEND_EVENT_TABLE()

MidiIndicatorPanel::MidiIndicatorPanel(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(colours::kDarkBackground);
  // Three lamps at a pitch of 8 with the last 7 wide make 2 * 8 + 7 = 23; two rows make 8 + 7 =
  // 15.
  SetInitialSize(FromDIP(wxSize(23, 15)));
  for (int i = 0; i < 4; ++i) {
    // The four pictures are rendered once, at the content scale found here, and the array index is
    // the strength, so painting needs only a lookup.
    const ui::ResIcon lamp(7, 7, [i](cairo_t* cr) { DrawLamp(cr, i); });
    lamps_[static_cast<std::size_t>(i)] =
        RenderIcon(lamp, colours::kDarkBackground, wxSize(7, 7), GetContentScaleFactor());
  }
}

void MidiIndicatorPanel::Tick(MidiIndicator& indicator) {
  const auto flags = indicator.TakeFlags();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) {
      // A message arriving in every interval holds the lamp at 3. After the last one it shows 3,
      // 2, 1 and is dark at the third tick without traffic.
      counters_[i] = 3;
    } else if (counters_[i] > 0) {
      --counters_[i];
    }
  }
}

void MidiIndicatorPanel::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  const int pitch = FromDIP(8);
  for (int k = 0; k < MidiIndicator::kLampCount; ++k) {
    // The counter is used directly as an index, so it must stay within 0 to 3; changing the start
    // value in Tick means changing the number of pictures too.
    const wxBitmap& lamp = lamps_[static_cast<std::size_t>(counters_[static_cast<std::size_t>(k)])];
    const int x = k < 3 ? k * pitch : (k - 3) * pitch;
    const int y = k < 3 ? 0 : pitch;
    dc.DrawBitmap(lamp, x, y);
  }
}

}  // namespace yoreva::app
