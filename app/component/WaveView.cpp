/*
 * Shows a waveform with a beat grid, a play marker and a draggable range, rendering the costly
 * part on a thread of its own. Setters and resizes change input_ under worker_mutex_ and wake that
 * thread, which copies the input, renders it into a private buffer and copies the result to front_
 * under image_mutex_. Painting then lays the marker and the range overlays over front_, so moving
 * either needs a refresh but no new render. The range has its own lock, and the play position is
 * atomic.
 */
#include "app/component/WaveView.h"

#include "common/logger/Logger.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace yoreva::app {
namespace {

// NaN lets a single atomic float also say "no position". It compares unequal to itself, so it has
// to be tested with isnan.
constexpr float kHidden = std::numeric_limits<float>::quiet_NaN();

void SetRGB(cairo_t* c, int r, int g, int b, int a = 255) {
  cairo_set_source_rgba(c, r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

// The front image takes a copy of `source`: a surface of another size is replaced, the rows are
// copied honouring both strides; the scale stays 1.
void CopySurface(ui::CairoImage& target, cairo_surface_t* source) {
  if (!source) return;
  // Cairo wants a flush before its pixels are accessed directly and mark_dirty after they are
  // written; without them pending drawing or cached content could give a stale image.
  cairo_surface_flush(source);
  const int w = cairo_image_surface_get_width(source);
  const int h = cairo_image_surface_get_height(source);
  cairo_surface_t* surface = target.surface();
  if (surface && (cairo_image_surface_get_width(surface) != w || cairo_image_surface_get_height(surface) != h)) {
    target.Reset();
    surface = nullptr;
  }
  if (!surface) {
    target.Reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    surface = target.surface();
  }
  cairo_surface_flush(surface);
  const unsigned char* src = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int src_stride = cairo_image_surface_get_stride(source);
  const int dst_stride = cairo_image_surface_get_stride(surface);
  if (src && dst) {
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + std::ptrdiff_t(y) * dst_stride, src + std::ptrdiff_t(y) * src_stride, std::size_t(w) * 4);
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace

wxBEGIN_EVENT_TABLE(WaveView, wxWindow)
  EVT_PAINT(WaveView::OnPaint)
  EVT_SIZE(WaveView::OnSize)
  EVT_LEFT_DOWN(WaveView::OnLeftDown)
  EVT_LEFT_UP(WaveView::OnLeftUp)
  EVT_MOTION(WaveView::OnMouseMove)
  EVT_MOUSE_CAPTURE_LOST(WaveView::OnMouseCaptureLost)
wxEND_EVENT_TABLE()

WaveView::WaveView(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize& size, long, const wxString& name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, name) {
  marker_->view_alive_ = alive_;
  marker_->view_ = this;
  SetBackgroundColour(parent->GetBackgroundColour());
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  top_ = FromDIP(8);
  bottom_ = FromDIP(5);
  left_ = FromDIP(8);
  right_ = FromDIP(8);
  // The display scale as a factor: at 150 % FromDIP(96) is 144, which gives 1.5.
  dip_ = FromDIP(96) / 96.0;
  // Started last, because Run reads dip_ without a lock and may begin at once.
  thread_ = std::thread([this] { Run(); });
}

WaveView::~WaveView() {
  // Cleared before the lock is taken, so that a render that is still taking its snapshot leaves
  // its point loops at once too; the lock then keeps the waiting thread from missing it.
  running_ = false;
  { std::lock_guard<std::mutex> lock(worker_mutex_); }
  wake_.notify_all();
  // The thread draws into render_buffer_ until it ends, so the join must come before the surface
  // is destroyed.
  if (thread_.joinable()) thread_.join();
  if (render_buffer_) cairo_surface_destroy(render_buffer_);
}

// Callers hold worker_mutex_. Otherwise dirty_ could be set between the waiting thread's test and
// its sleep, and the wake-up would be missed.
void WaveView::Wake() {
  dirty_ = true;
  wake_.notify_all();
}

void WaveView::SetAudioData(const core::AudioData& audio) {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  input_.audio = audio;
  // Zero frames without samples makes a later SetFrame hide the marker instead of dividing by
  // zero.
  marker_->frames_ = audio.samples ? int(audio.frames) : 0;
  Wake();
}

void WaveView::SetBeatGrid(const std::optional<BeatGrid>& grid) {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  input_.grid = grid;
  Wake();
}

void WaveView::SetQuantizePattern(const std::vector<bool>& pattern) {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  input_.pattern = pattern;
  Wake();
}

void WaveView::SetRange(const core::AudioData::Range& range) {
  {
    std::unique_lock<std::shared_mutex> lock(range_lock_);
    range_ = range;
  }
  // The range is not part of the rendered input, so repainting is enough.
  Refresh(false);
}

void WaveView::PlayMarker::PostRefresh() {
  // One refresh at a time is queued, whatever the number of position changes before it runs; it
  // runs only while the view lives (and with it this marker).
  if (refresh_pending_.exchange(true)) return;
  ++posted_refreshes_;
  PostWhileAlive(view_alive_, [this] {
    // Cleared before the refresh, so that a position stored from now on can queue another one.
    refresh_pending_ = false;
    view_->Refresh(false);
  });
}

void WaveView::PlayMarker::SetPosition(std::optional<float> position) {
  const float value = position ? *position : kHidden;
  // The exchange stores the new value and returns the old in one step. Two hidden values count as
  // equal, so hiding a hidden marker posts nothing.
  const float old = position_.exchange(value);
  const bool same = (std::isnan(old) && std::isnan(value)) || old == value;
  if (!same) PostRefresh();
}

// Turns a frame into a fraction of the length: frame 250 of 1000 gives 0.25.
void WaveView::PlayMarker::SetFrame(int frame) {
  const int frames = frames_.load();
  if (frames > 0)
    SetPosition(float(frame) / float(frames));
  else
    SetPosition(std::nullopt);
}

std::optional<float> WaveView::PlayMarker::position() const {
  const float p = position_.load();
  if (std::isnan(p)) return std::nullopt;
  return p;
}

void WaveView::SetPlayPosition(std::optional<float> position) { marker_->SetPosition(position); }

void WaveView::SetPlayFrame(int frame) { marker_->SetFrame(frame); }

void WaveView::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  Refresh(false);
}

std::optional<float> WaveView::play_position() const { return marker_->position(); }

std::optional<core::AudioData::Range> WaveView::range() const {
  std::shared_lock<std::shared_mutex> lock(range_lock_);
  return range_;
}

std::optional<WaveView::BeatGrid> WaveView::beat_grid() const {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  return input_.grid;
}

core::AudioData WaveView::audio_data() const {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  return input_.audio;
}

int WaveView::Frames() const {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  return input_.audio.frames;
}

// Copies the front image row by row as 0xRRGGBB, with alpha masked off; empty until a first image
// exists.
std::vector<std::vector<std::uint32_t>> WaveView::FrontPixels() const {
  std::lock_guard<std::mutex> lock(image_mutex_);
  std::vector<std::vector<std::uint32_t>> rows;
  cairo_surface_t* s = front_.surface();
  if (!s) return rows;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) out[std::size_t(x)] = row[x] & 0xFFFFFFu;
    rows.push_back(std::move(out));
  }
  return rows;
}

// The probe runs on the render thread while worker_mutex_ is held, so it must not call anything
// that takes that mutex, such as Frames().
void WaveView::SetSnapshotProbe(std::function<void()> probe) {
  std::lock_guard<std::mutex> lock(worker_mutex_);
  snapshot_probe_ = std::move(probe);
}

// ----- render thread -----

void WaveView::Run() {
  for (;;) {
    Snapshot snapshot;
    {
      std::unique_lock<std::mutex> lock(worker_mutex_);
      wake_.wait(lock, [this] { return dirty_ || !running_; });
      // Cleared under the same lock as the copy below. Several changes made before it collapse
      // into one render, and a change made during the render sets it again for another round.
      dirty_ = false;
      if (!running_) return;
      snapshot = input_;
      if (snapshot_probe_) snapshot_probe_();
    }
    if (snapshot.width > 0 && snapshot.height > 0) {
      // Rendered without a lock, so setters and painting do not wait for it; image_mutex_ is held
      // just for the copy that follows.
      Render(render_buffer_, snapshot, dip_, running_);
      {
        std::lock_guard<std::mutex> lock(image_mutex_);
        CopySurface(front_, render_buffer_);
      }
      ++renders_;
    }
    // Refresh belongs to the GUI thread, so it is queued there.
    CallAfter([this] { Refresh(false); });
  }
}

// Draws from its arguments alone, which is what lets it run unlocked. The buffer is kept between
// calls and replaced when the size differs; a size of zero or less leaves it null.
void WaveView::Render(cairo_surface_t*& buffer, const Snapshot& s, double dip, const std::atomic<bool>& running) {
  const int W = s.width;
  const int H = s.height;
  if (buffer && (cairo_image_surface_get_width(buffer) != W || cairo_image_surface_get_height(buffer) != H)) {
    cairo_surface_destroy(buffer);
    buffer = nullptr;
  }
  if (W <= 0 || H <= 0) return;
  if (!buffer) buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* c = cairo_create(buffer);
  SetRGB(c, 25, 25, 26);
  cairo_paint(c);
  cairo_save(c);
  // Shifts the contents by one pixel, leaving room for the border drawn at the end.
  cairo_translate(c, 1, 1);
  const int w = W - 2;
  const int h = H - 2;

  // Both numbers are divisors below, so a grid with either at zero is not drawn.
  const bool grid = s.grid && s.grid->total != 0 && s.grid->beats_per_bar != 0;
  if (grid) {
    const int T = s.grid->total;
    const int B = s.grid->beats_per_bar;
    SetRGB(c, 46, 46, 47);
    // Shades every second beat: with 4 beats over 400 pixels, the bands start at 100 and 300, each
    // 100 wide.
    for (int i = 1; i < T; i += 2) cairo_rectangle(c, (w * i) / T, 0, w / T, h);
    cairo_fill(c);
    const int bars = T / B;
    if (bars > 0) {
      cairo_set_line_width(c, 1);
      cairo_set_source_rgb(c, 1, 1, 1);
      // Lines stand between bars, not at the outer edges. 16 beats of 4 per bar over 320 pixels
      // give lines at 80, 160 and 240.
      for (int i = 1; i < bars; ++i) {
        const int x = (B * w * i) / T;
        cairo_move_to(c, x, 0);
        cairo_line_to(c, x, h);
      }
      cairo_stroke(c);
    }
  }

  cairo_set_line_width(c, 1);
  cairo_set_source_rgb(c, 0.09, 0.78, 1.0);
  // Takes 21 points per pixel column, spread evenly over the audio: 100 columns give 2100 points,
  // so 210000 frames are read at every 100th. The products need 64 bits for long audio. With no
  // width N is 0 and the loops that divide by it do not run.
  const std::int64_t N = std::int64_t(std::max(w, 0)) * 21;
  const std::int64_t frames = s.audio.frames;
  const float* samples = s.audio.samples.get();
  if (!samples || frames <= 0) {
    cairo_move_to(c, 0, h / 2);
    cairo_line_to(c, w, h / 2);
  } else if (s.audio.channels == 1) {
    cairo_move_to(c, 0, h * 0.5);
    // Testing running at each point lets the destructor cut a long render short.
    for (std::int64_t j = 0; j < N && running; ++j) {
      const std::int64_t index = frames * j / N;
      // Maps -1 to the top and +1 to the bottom, with silence at half height.
      if (index < frames) cairo_line_to(c, j / 21.0, (samples[index] + 1) * h * 0.5);
    }
  } else if (s.audio.channels == 2) {
    // Samples are interleaved, and each channel gets half the height. At a height of 80, silence
    // lies at 20 for the first channel and at 60 for the second.
    for (int side = 0; side < 2; ++side) {
      cairo_move_to(c, 0, h * (side ? 0.75 : 0.25));
      for (std::int64_t j = 0; j < N && running; ++j) {
        const std::int64_t index = frames * j / N;
        if (index < frames) cairo_line_to(c, j / 21.0, (samples[index * 2 + side] + 1 + 2 * side) * h * 0.25);
      }
    }
  }
  cairo_stroke(c);

  if (!s.pattern.empty() && s.grid && s.grid->total != 0) {
    cairo_set_source_rgb(c, 1, 1, 0);
    const double g = std::round(2 * dip);
    // The pattern has 24 steps per beat and repeats over the grid. 4 beats give n = 96; a pattern
    // of 24 steps with only the first set marks 0, 24, 48, 72 and 96, the last on the right edge
    // because the loop includes n.
    const std::int64_t n = std::int64_t(s.grid->total) * 24;
    const std::size_t length = s.pattern.size();
    for (std::int64_t t = 0; t <= n; ++t) {
      if (!s.pattern[std::size_t(t) % length]) continue;
      const double x = double((std::int64_t(w) * t) / n);
      cairo_move_to(c, x - g, h);
      cairo_line_to(c, x, h - 2 * g);
      cairo_line_to(c, x + g, h);
      cairo_close_path(c);
    }
    cairo_fill(c);
  }
  cairo_restore(c);

  cairo_set_line_width(c, 1);
  SetRGB(c, 35, 35, 35);
  // The half-pixel offset puts the one-pixel line exactly on the outermost pixels instead of
  // blurring it over two.
  cairo_rectangle(c, 0.5, 0.5, W - 1, H - 1);
  cairo_stroke(c);
  cairo_destroy(c);
  cairo_surface_flush(buffer);
}

// ----- GUI thread -----

void WaveView::OnPaint(wxPaintEvent&) {
  // Created before the early returns, since a paint handler must make a paint DC even when it
  // draws nothing.
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  paint_buffer_.Resize(size.x, size.y, 1.0);
  if (!paint_buffer_.context()) return;
  Draw(paint_buffer_.context(), size.x, size.y);
  dc.DrawBitmap(paint_buffer_.GetBitmap(), 0, 0, false);
  if (!caption_.empty()) {
    wxFont font = GetFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 2.0 / 3.0);
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(caption_, left_ + FromDIP(2), top_);
  }
}

void WaveView::Draw(cairo_t* c, int, int) {
  ui::SetSourceColour(c, GetBackgroundColour());
  cairo_paint(c);
  int iw = 0;
  int ih = 0;
  {
    // Held while the surface is in use, because the render thread may replace it. The size is kept
    // for the marker and overlays, which thus fit the image shown even if the window has since
    // been resized.
    std::lock_guard<std::mutex> lock(image_mutex_);
    if (cairo_surface_t* s = front_.surface()) {
      iw = cairo_image_surface_get_width(s);
      ih = cairo_image_surface_get_height(s);
      cairo_set_source_surface(c, s, left_, top_);
      cairo_paint(c);
    }
  }
  if (iw < 1 || ih < 1) return;
  if (const std::optional<float> p = play_position()) {
    const int d = FromDIP(1);
    // Half of what a cap extends beyond the line: at 96 dpi d is 1 and e is 2, so a 5 by 5 square
    // sits above and below a line one pixel wide.
    const int e = (FromDIP(5) - d) / 2;
    const int x = int(std::lround(float(iw) * *p));
    if (x >= 0 && x <= iw) {
      SetRGB(c, 255, 192, 32);
      cairo_move_to(c, left_ + x, top_);
      cairo_rel_line_to(c, -e, 0);
      cairo_rel_line_to(c, 0, -(d + 2 * e));
      cairo_rel_line_to(c, d + 2 * e, 0);
      cairo_rel_line_to(c, 0, d + 2 * e);
      cairo_rel_line_to(c, -e, 0);
      cairo_rel_line_to(c, 0, ih);
      cairo_rel_line_to(c, e, 0);
      cairo_rel_line_to(c, 0, d + 2 * e);
      cairo_rel_line_to(c, -(d + 2 * e), 0);
      cairo_rel_line_to(c, 0, -(d + 2 * e));
      cairo_rel_line_to(c, e, 0);
      cairo_close_path(c);
      cairo_fill(c);
    }
  }
  const int F = Frames();
  const std::optional<core::AudioData::Range> r = range();
  if (F > 0 && r) {
    // A negative begin draws no left overlay, and a negative end means the last frame. With 1000
    // frames over 500 pixels, 200 to -1 puts the handles at 100 and 500.
    if (r->begin >= 0) DrawRangeOverlay(c, int(std::lround(double(r->begin) * iw / F)), iw, ih, false);
    const int e = r->end < 0 ? F : r->end;
    if (e <= F) DrawRangeOverlay(c, int(std::lround(double(iw) * e / F)), iw, ih, true);
  }
}

// Darkens and hatches the part outside the range, left of x or right of it for end_side, then
// draws the handle at x.
void WaveView::DrawRangeOverlay(cairo_t* c, int x, int iw, int ih, bool end_side) {
  const int lw = FromDIP(1);
  const int L = left_;
  const int Tp = top_;
  const int a = end_side ? L + x : L;
  const int b = end_side ? L + iw : L + x;
  cairo_rectangle(c, a, Tp, b - a, ih);
  SetRGB(c, 0, 0, 0, 160);
  cairo_fill(c);

  cairo_save(c);
  cairo_rectangle(c, a, Tp, b - a, ih);
  cairo_clip(c);
  SetRGB(c, 80, 80, 80, 112);
  cairo_set_line_width(c, lw);
  const int s = FromDIP(7);
  // Starting from a multiple of s keeps the hatching still while the edge is dragged. The lines
  // slope down to the left, so the loop runs past b until even their lower ends lie outside; the
  // clip trims them.
  for (int hx = a - (a % s) + 2; hx - ih < b; hx += s) {
    cairo_move_to(c, hx, Tp);
    cairo_line_to(c, hx - ih, Tp + ih);
  }
  cairo_stroke(c);
  cairo_restore(c);

  // Mirrors the handle: its grip points away from the kept range, to the side where HitTest
  // accepts the pointer.
  const int u = end_side ? 1 : -1;
  const int o = FromDIP(8);
  const int cc = FromDIP(2);
  SetRGB(c, 255, 75, 32);
  cairo_move_to(c, L + x - u * lw, Tp + ih);
  cairo_rel_line_to(c, 0, -(ih + o));
  cairo_rel_line_to(c, u * (o - cc), 0);
  cairo_rel_line_to(c, u * cc, cc);
  cairo_rel_line_to(c, 0, o - 2 * cc);
  cairo_rel_line_to(c, -u * cc, cc);
  cairo_rel_line_to(c, u * (lw + cc - o), 0);
  cairo_rel_line_to(c, 0, ih);
  cairo_close_path(c);
  cairo_fill(c);

  SetRGB(c, 188, 55, 24);
  for (int k = 0; k < 3; ++k)
    cairo_rectangle(c, L + x + u * lw + k * u * FromDIP(2), Tp - o + FromDIP(2), u * lw, FromDIP(4));
  cairo_fill(c);
}

// The left margin gives frame 0 and anything past the right edge the frame count; -1 means no
// room. With a margin of 8, 400 pixels and 1000 frames, x = 108 gives 250.
int WaveView::XToFrame(int x) const {
  const int wi = GetClientSize().x - left_ - right_;
  if (wi <= 0) return -1;
  if (x < left_) return 0;
  return int((std::int64_t(std::min(x - left_, wi)) * Frames()) / wi);
}

int WaveView::FrameToX(int frame) const {
  const int F = Frames();
  if (F == 0) return -1;
  const int wi = GetClientSize().x - left_ - right_;
  return left_ + int((std::int64_t(wi) * frame) / F);
}

int WaveView::HitTest(const wxPoint& point) const {
  // Frames() takes worker_mutex_ while this lock is held, so code holding worker_mutex_ must not
  // ask for range_lock_, or the two could deadlock.
  std::shared_lock<std::shared_mutex> lock(range_lock_);
  if (!range_) return 0;
  const int F = Frames();
  if (F <= 0 || range_->begin < 0) return 0;
  const int xb = FrameToX(range_->begin);
  const int xe = FrameToX(range_->end < 0 ? F : range_->end);
  // The grab zones reach four pixels outwards from the edges. Where both edges share a pixel, the
  // begin wins.
  if (xb - 4 <= point.x && point.x <= xb) return 1;
  if (xe <= point.x && point.x <= xe + 4) return 2;
  return 0;
}

void WaveView::OnLeftDown(wxMouseEvent& event) {
  const int h = HitTest(event.GetPosition());
  if (h != 0) {
    drag_mode_ = h;
    if (!HasCapture()) CaptureMouse();
  }
  event.Skip();
}

void WaveView::OnMouseMove(wxMouseEvent& event) {
  const bool has_range = range().has_value();
  if (has_range && drag_mode_ != 0) {
    const int F = Frames();
    const int f = XToFrame(event.GetX());
    {
      std::unique_lock<std::shared_mutex> lock(range_lock_);
      if (drag_mode_ == 1) {
        // The edges cannot cross: with the end at 600, dragging the begin to 700 leaves it at 600.
        // The end is likewise held between the begin and the frame count.
        const int limit = range_->end < 0 ? F : range_->end;
        range_->begin = std::min(f, limit);
        if (range_->begin <= 0) range_->begin = 0;
      } else {
        range_->end = std::max(range_->begin, std::min(F, f));
      }
      LOG(log::Debug, "[waveview] range changed begin=%d end=%d", range_->begin, range_->end);
    }
    Refresh(false);
  } else if (has_range) {
    SetCursor(HitTest(event.GetPosition()) != 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
  } else if (drag_mode_ != 0) {
    drag_mode_ = 0;
    SetCursor(wxNullCursor);
  }
  event.Skip();
}

void WaveView::OnLeftUp(wxMouseEvent& event) {
  if (drag_mode_ != 0) {
    // Listeners hear of the range once, on release, and get a copy with no lock held, so they may
    // call SetRange.
    if (const std::optional<core::AudioData::Range> r = range()) range_changed(*r);
  }
  drag_mode_ = 0;
  if (HasCapture()) ReleaseMouse();
  event.Skip();
}

// The capture is already gone here, so it is not released; the range stays as last dragged and
// range_changed is not called.
void WaveView::OnMouseCaptureLost(wxMouseCaptureLostEvent&) { drag_mode_ = 0; }

void WaveView::OnSize(wxSizeEvent& event) {
  const wxSize size = event.GetSize();
  {
    std::lock_guard<std::mutex> lock(worker_mutex_);
    // Margins are taken off and the result is kept at zero or above; at zero the thread skips
    // rendering. Until a new image is ready, painting shows the old one.
    input_.width = std::max(0, size.x - right_ - left_);
    input_.height = std::max(0, size.y - bottom_ - top_);
    Wake();
  }
  Refresh(false);
}

}  // namespace yoreva::app
