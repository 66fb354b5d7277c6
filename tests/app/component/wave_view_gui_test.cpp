#include "app/component/WaveView.h"

#include "support/Artefacts.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
using Pixels = std::vector<std::vector<std::uint32_t>>;

constexpr std::uint32_t Rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }
int R(std::uint32_t p) { return int(p >> 16 & 255); }
int G(std::uint32_t p) { return int(p >> 8 & 255); }
int B(std::uint32_t p) { return int(p & 255); }
bool Waveform(std::uint32_t p) { return B(p) > 90 && B(p) > R(p) + 40; }
bool Yellow(std::uint32_t p) { return R(p) > 180 && G(p) > 180 && B(p) < 90; }
bool White(std::uint32_t p) { return R(p) > 120 && G(p) > 120 && B(p) > 120 && R(p) == G(p); }

// Runs of adjacent columns of `row` that pass `test`.
template <class Test>
int Runs(const std::vector<std::uint32_t>& row, Test test) {
  int runs = 0;
  for (std::size_t x = 0; x < row.size(); ++x)
    if (test(row[x]) && (x == 0 || !test(row[x - 1]))) ++runs;
  return runs;
}

core::AudioData Constant(int channels, int frames, std::vector<float> values) {
  core::AudioData audio = core::AudioData::allocate(44100, std::uint32_t(channels), std::uint32_t(frames));
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) audio.samples[std::size_t(f * channels + c)] = values[std::size_t(c)];
  return audio;
}

cv::Mat4b ToMat(const Pixels& pixels) {
  cv::Mat4b out(int(pixels.size()), pixels.empty() ? 0 : int(pixels[0].size()));
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      const std::uint32_t p = pixels[std::size_t(y)][std::size_t(x)];
      out(y, x) = cv::Vec4b(std::uint8_t(R(p)), std::uint8_t(G(p)), std::uint8_t(B(p)), 255);
    }
  return out;
}

// A 416 x 73 view: margins 8 + 8 across and 8 + 5 down leave a 400 x 60 waveform image.
struct View {
  TestFrame frame{wxSize(480, 200)};
  WaveView* view = new WaveView(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(416, 73), 0, "wave view");
  View() {
    view->SetSize(416, 73);
    PumpUntil([&] { return view->renders() > 0; });
  }
  // Applies a change and waits for the render it brings.
  template <class Change>
  Pixels Render(Change change) {
    const int before = view->renders();
    change(*view);
    PumpUntil([&] { return view->renders() > before; });
    Pump(5);
    return view->FrontPixels();
  }
  Pixels Composed() {
    ui::CairoRenderer buffer;
    buffer.Resize(416, 73, 1.0);
    view->Draw(buffer.context(), 416, 73);
    cairo_surface_flush(buffer.surface());
    Pixels rows;
    const unsigned char* data = cairo_image_surface_get_data(buffer.surface());
    const int stride = cairo_image_surface_get_stride(buffer.surface());
    for (int y = 0; y < 73; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      rows.emplace_back(row, row + 416);
      for (auto& p : rows.back()) p &= 0xFFFFFFu;
    }
    return rows;
  }
};

TEST(WaveView, DrawsTheWaveformGridMarksAndFrameIntoItsImage) {
  View v;
  ASSERT_EQ(v.view->FrontPixels().size(), 60u);
  ASSERT_EQ(v.view->FrontPixels()[0].size(), 400u);

  // Positive samples run down: +1.0 along the inner area's bottom row, -1.0 along its top row.
  Pixels up = v.Render([](WaveView& w) { w.SetAudioData(Constant(1, 1000, {1.0f})); });
  EXPECT_TRUE(Waveform(up[58][200]));
  EXPECT_FALSE(Waveform(up[1][200]));
  Pixels down = v.Render([](WaveView& w) { w.SetAudioData(Constant(1, 1000, {-1.0f})); });
  EXPECT_TRUE(Waveform(down[1][200]));
  EXPECT_FALSE(Waveform(down[58][200]));
  // Stereo: left in the upper half, right in the lower half.
  Pixels stereo = v.Render([](WaveView& w) { w.SetAudioData(Constant(2, 1000, {-1.0f, 1.0f})); });
  EXPECT_TRUE(Waveform(stereo[1][200]));
  EXPECT_TRUE(Waveform(stereo[58][200]));
  EXPECT_FALSE(Waveform(stereo[30][200]));

  // 16 beats of 4: bands on every odd beat and a white line at each inner bar boundary.
  Pixels grid = v.Render([](WaveView& w) { w.SetBeatGrid(WaveView::BeatGrid{16, 4}); });
  EXPECT_EQ(Runs(grid[10], [](std::uint32_t p) { return p == Rgb(46, 46, 47); }), 8);
  EXPECT_EQ(Runs(grid[10], White), 3);
  EXPECT_EQ(grid[0][0], Rgb(35, 35, 35));
  EXPECT_EQ(grid[59][399], Rgb(35, 35, 35));
  EXPECT_EQ(grid[10][5], Rgb(25, 25, 26));

  // A 24-tick pattern with bit 0 over 4 beats: a mark on every beat and one at the loop's end.
  std::vector<bool> pattern(24, false);
  pattern[0] = true;
  Pixels marks = v.Render([&](WaveView& w) {
    w.SetBeatGrid(WaveView::BeatGrid{4, 4});
    w.SetQuantizePattern(pattern);
  });
  EXPECT_EQ(Runs(marks[57], Yellow), 5);
  for (int x : {1, 100, 200, 299, 399}) {
    bool near = false;
    for (int y = 56; y <= 58; ++y)
      for (int dx = -1; dx <= 1; ++dx) near = near || Yellow(marks[std::size_t(y)][std::size_t(x + dx)]);
    EXPECT_TRUE(near) << x;
  }

  // Without a grid there are no bands, lines or marks.
  Pixels bare = v.Render([](WaveView& w) { w.SetBeatGrid(std::nullopt); });
  EXPECT_EQ(Runs(bare[57], Yellow), 0);
  EXPECT_EQ(Runs(bare[10], White), 0);

  // The play marker at 0.5 stands 200 px right of the left margin, with caps in the margins.
  v.Render([&](WaveView& w) {
    w.SetBeatGrid(WaveView::BeatGrid{16, 4});
    w.SetQuantizePattern(pattern);
    w.SetAudioData(Constant(1, 1000, {0.5f}));
  });
  v.view->SetPlayPosition(0.5f);
  EXPECT_EQ(v.view->play_position(), 0.5f);
  const Pixels composed = v.Composed();
  EXPECT_EQ(composed[30][208], Rgb(255, 192, 32));
  EXPECT_EQ(composed[3][208], Rgb(255, 192, 32));
  EXPECT_NE(composed[30][215], Rgb(255, 192, 32));
  yoreva::testing::write_png(yoreva::testing::artefact_path("wave_view.png"), ToMat(composed));
  v.view->SetPlayPosition(1.5f);
  const Pixels beyond = v.Composed();
  for (int x = 0; x < 416; ++x) EXPECT_NE(beyond[30][std::size_t(x)], Rgb(255, 192, 32)) << x;
}

// The play range as painted over the image (left margin 8, top margin 8, image 400 x 60): outside
// the range the image is darkened and hatched, a red bar stands just inside each boundary with a
// flag in the top margin pointing away from the range, and each flag carries three dark grips.
TEST(WaveView, ThePlayRangeShadesAndHatchesWhatLiesOutsideAndDrawsItsHandles) {
  View v;
  v.Render([](WaveView& w) { w.SetAudioData(Constant(1, 1000, {0.0f})); });
  const std::uint32_t handle = Rgb(255, 75, 32);
  const std::uint32_t grip = Rgb(188, 55, 24);
  const auto shaded = [](std::uint32_t p) { return R(p) < 20 && G(p) < 20 && B(p) < 20; };
  const auto hatch = [](std::uint32_t p) { return R(p) > 25 && R(p) < 60 && R(p) == G(p); };
  const auto background = Rgb(72, 72, 74);
  v.view->SetBackgroundColour(wxColour(72, 72, 74));
  struct Case {
    core::AudioData::Range range;
    int begin_x;  // window x of the begin boundary
    int end_x;    // window x of the end boundary
  };
  const Case cases[] = {{{250, 750}, 108, 308}, {{0, -1}, 8, 408}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.range.begin << ".." << c.range.end);
    v.view->SetRange(c.range);
    const Pixels p = v.Composed();
    // Outside: darker than the image and crossed by a hatch line every 7 px; inside untouched.
    int dark = 0;
    int lines = 0;
    for (int x = 8; x < 416 - 8; ++x) {
      const bool outside = x < c.begin_x || x >= c.end_x;
      const std::uint32_t q = p[20][std::size_t(x)];
      if (!outside) {
        if (x != c.begin_x && x != c.end_x - 1) {
          EXPECT_EQ(q, Rgb(25, 25, 26)) << x;
        }
        continue;
      }
      EXPECT_TRUE(shaded(q) || hatch(q)) << x;
      dark += shaded(q) ? 1 : 0;
      lines += hatch(q) && !hatch(p[20][std::size_t(x - 1)]) ? 1 : 0;
    }
    const int outside = (c.begin_x - 8) + (408 - c.end_x);
    EXPECT_GE(dark, outside / 2);
    EXPECT_NEAR(lines, outside / 7, 3);
    // The bars, each 1 px inside the range over the image's height.
    for (int y : {9, 38, 67}) {
      EXPECT_EQ(p[std::size_t(y)][std::size_t(c.begin_x)], handle) << y;
      EXPECT_EQ(p[std::size_t(y)][std::size_t(c.end_x - 1)], handle) << y;
    }
    // The flags in the top margin: the begin's left of its bar, the end's right of its bar, 8 px
    // wide with cut corners; the grips on every second column of their middle rows.
    for (int x = c.begin_x - 6; x <= c.begin_x; ++x)
      EXPECT_EQ(p[1][std::size_t(x)], handle) << "begin flag at " << x;
    EXPECT_NE(p[0][std::size_t(c.begin_x - 7)], handle) << "a cut corner";
    for (int x = c.end_x - 1; x <= c.end_x + 5; ++x)
      EXPECT_EQ(p[1][std::size_t(x)], handle) << "end flag at " << x;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p[3][std::size_t(c.begin_x - 2 - 2 * k)], grip) << k;
      EXPECT_EQ(p[3][std::size_t(c.begin_x - 1 - 2 * k)], handle) << k;
      EXPECT_EQ(p[3][std::size_t(c.end_x + 1 + 2 * k)], grip) << k;
      EXPECT_EQ(p[3][std::size_t(c.end_x + 2 * k)], handle) << k;
    }
    // Away from the flags the top margin keeps the window's background.
    EXPECT_EQ(p[3][200], background);
    yoreva::testing::write_png(
        yoreva::testing::artefact_path("wave_view_range_" + std::to_string(c.range.begin) + ".png"), ToMat(p));
  }
}

// Sends a mouse event of `type` at window x to the view, as the toolkit would.
void Mouse(WaveView* view, wxEventType type, int x) {
  wxMouseEvent event(type);
  event.SetEventObject(view);
  event.SetPosition(wxPoint(x, 30));
  event.m_x = x;
  event.m_y = 30;
  view->GetEventHandler()->ProcessEvent(event);
}

TEST(WaveView, HandleDragsStopAtTheOtherHandleAndReportOnRelease) {
  View v;
  v.Render([](WaveView& w) { w.SetAudioData(Constant(1, 1000, {0.0f})); });
  std::vector<core::AudioData::Range> reported;
  v.view->range_changed.connect([&](const core::AudioData::Range& r) { reported.push_back(r); });

  // Frames map over the 400 px inner width: frame 100 at x 48, frame 500 at x 208.
  v.view->SetRange({100, 500});
  EXPECT_EQ(v.view->FrameToX(100), 48);
  EXPECT_EQ(v.view->XToFrame(208), 500);
  EXPECT_EQ(v.view->XToFrame(0), 0);
  EXPECT_EQ(v.view->HitTest(wxPoint(44, 30)), 1);
  EXPECT_EQ(v.view->HitTest(wxPoint(212, 30)), 2);
  EXPECT_EQ(v.view->HitTest(wxPoint(150, 30)), 0);

  // A click off the handles captures nothing and reports nothing.
  Mouse(v.view, wxEVT_LEFT_DOWN, 150);
  EXPECT_FALSE(v.view->has_capture_drag());
  Mouse(v.view, wxEVT_MOTION, 300);
  Mouse(v.view, wxEVT_LEFT_UP, 300);
  EXPECT_TRUE(reported.empty());

  // The begin handle dragged past the end stops at the end.
  Mouse(v.view, wxEVT_LEFT_DOWN, 46);
  EXPECT_TRUE(v.view->has_capture_drag());
  Mouse(v.view, wxEVT_MOTION, 350);
  EXPECT_EQ(v.view->range()->begin, 500);
  Mouse(v.view, wxEVT_LEFT_UP, 350);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].begin, 500);

  // The end handle dragged left of the begin stops at the begin.
  v.view->SetRange({100, 500});
  Mouse(v.view, wxEVT_LEFT_DOWN, 210);
  Mouse(v.view, wxEVT_MOTION, 20);
  EXPECT_EQ(v.view->range()->end, 100);
  Mouse(v.view, wxEVT_LEFT_UP, 20);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].end, 100);

  // A begin drag left of the image gives 0; a release without a move still reports once.
  v.view->SetRange({100, 500});
  Mouse(v.view, wxEVT_LEFT_DOWN, 46);
  Mouse(v.view, wxEVT_MOTION, 2);
  EXPECT_EQ(v.view->range()->begin, 0);
  Mouse(v.view, wxEVT_LEFT_UP, 2);
  v.view->SetRange({100, 500});
  Mouse(v.view, wxEVT_LEFT_DOWN, 46);
  Mouse(v.view, wxEVT_LEFT_UP, 46);
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[3].begin, 100);
  EXPECT_EQ(reported[3].end, 500);
}

TEST(WaveView, PlayPositionsFromAnotherThreadPostOneRefreshUntilItRuns) {
  View v;
  v.Render([](WaveView& w) { w.SetAudioData(Constant(1, 1000, {0.0f})); });
  const int before = v.view->posted_refreshes();
  // The render thread is held while it takes its snapshot: the play frames do not wait for it.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  v.view->SetSnapshotProbe([&, released] {
    if (!first.exchange(false)) return;
    entered.set_value();
    released.wait();
  });
  v.view->SetQuantizePattern({true});
  entered.get_future().wait();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int frame = 1; frame <= 100; ++frame) v.view->SetPlayFrame(frame);
    v.view->SetPlayPosition(std::nullopt);
    done = true;
  });
  // A bound against a hang, not a measure of speed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done) << "a play frame waited for the render thread";
  release.set_value();
  audio.join();
  v.view->SetSnapshotProbe(nullptr);
  EXPECT_EQ(v.view->posted_refreshes(), before + 1);
  EXPECT_FALSE(v.view->play_position());
  Pump();
  v.view->SetPlayPosition(0.25f);
  v.view->SetPlayPosition(0.25f);  // unchanged: nothing more
  EXPECT_EQ(v.view->posted_refreshes(), before + 2);
  EXPECT_EQ(v.view->play_position(), 0.25f);
}

TEST(WaveView, DestroyedMidRenderJoinsItsThread) {
  TestFrame frame;
  auto* view = new WaveView(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(416, 73), 0, "wave view");
  // An image of 32000 x 300 px and a sound that swings from -1 to +1 at every one of its 21 points
  // per pixel: drawn in full, the stroke alone takes seconds.
  view->SetSize(32016, 313);
  const int points = (32000 - 2) * 21;
  core::AudioData swinging = core::AudioData::allocate(44100, 2, std::uint32_t(points));
  for (int i = 0; i < points * 2; ++i) swinging.samples[std::size_t(i)] = (i / 2) % 2 ? 1.0f : -1.0f;
  Pump(5);
  // The render thread is held in the snapshot of that sound until the view is being destroyed.
  std::atomic<bool> destroying{false};
  std::promise<void> entered;
  std::atomic<bool> first{true};
  view->SetSnapshotProbe([&] {
    if (!first.exchange(false)) return;
    entered.set_value();
    while (!destroying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  view->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    destroying = true;
    event.Skip();
  });
  view->SetAudioData(swinging);
  entered.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  view->Destroy();
  const auto took = std::chrono::steady_clock::now() - start;
  // A bound against a render that ignores the stop, not a measure of speed.
  EXPECT_LT(took, std::chrono::seconds(2)) << std::chrono::duration<double>(took).count() << " s";
  Pump(5);
}

}  // namespace
}  // namespace yoreva::app
