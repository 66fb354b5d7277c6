#pragma once
// Shows a sound as a waveform over a beat grid, with the quantize marks of a tick pattern, a play
// marker, an optional play range with two draggable handles and a caption. The waveform image is
// drawn by the view's own render thread into an off-screen cairo image; the GUI thread paints the
// last finished image and the cheap overlays on it.
//
// Threads: the setters, paint, size and mouse handlers run on the GUI thread; the play marker may
// also be moved from the audio thread (it stores the position in an atomic and posts at most one
// pending refresh, never waiting), also through its shared PlayMarker after the view has gone. The
// worker mutex guards what the render thread reads (size, sound, grid, pattern, dirty, running)
// and is held only to copy values; the image mutex guards the front image; the two are never held
// together.
#include "app/component/GuiPost.h"
#include "common/ui/CairoRenderer.h"
#include "core/media/AudioData.h"

#include <boost/signals2/signal.hpp>
#include <wx/window.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {

class WaveView : public wxWindow {
 public:
  struct BeatGrid {
    int total = 0;          // beats of the whole sound
    int beats_per_bar = 0;  // beats of one bar
  };
  // What one render draws: the image size in pixels and the inputs.
  struct Snapshot {
    int width = 0;
    int height = 0;
    core::AudioData audio;
    std::optional<BeatGrid> grid;
    std::vector<bool> pattern;
  };

  // The play marker as another thread holds it (a preview's functions on the audio thread): it
  // outlives the view, and once the view has gone its setters only store. Any thread; never waits.
  class PlayMarker {
   public:
    // A fraction 0..1 of the image width, or none to hide the marker.
    void SetPosition(std::optional<float> position);
    // The marker at `frame` of the view's sound; hidden without samples.
    void SetFrame(int frame);
    std::optional<float> position() const;

   private:
    friend class WaveView;
    void PostRefresh();

    std::atomic<float> position_{std::numeric_limits<float>::quiet_NaN()};  // NaN while hidden
    std::atomic<int> frames_{0};   // of the view's sound; 0 without samples
    std::atomic<bool> refresh_pending_{false};
    std::atomic<int> posted_refreshes_{0};
    std::weak_ptr<bool> view_alive_;
    WaveView* view_ = nullptr;
  };

  WaveView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
           const wxString& name);
  ~WaveView() override;

  void SetAudioData(const core::AudioData& audio);
  void SetBeatGrid(const std::optional<BeatGrid>& grid);
  void SetQuantizePattern(const std::vector<bool>& pattern);
  void SetRange(const core::AudioData::Range& range);
  // Any thread: a fraction 0..1 of the image width, or none to hide the marker.
  void SetPlayPosition(std::optional<float> position);
  // Any thread: the marker at `frame` of the shown sound; hidden without samples.
  void SetPlayFrame(int frame);
  void SetCaption(const std::wstring& caption);
  const std::shared_ptr<PlayMarker>& play_marker() const { return marker_; }

  std::optional<float> play_position() const;
  std::optional<core::AudioData::Range> range() const;
  std::optional<BeatGrid> beat_grid() const;
  core::AudioData audio_data() const;
  const std::wstring& caption() const { return caption_; }
  bool has_capture_drag() const { return drag_mode_ != 0; }
  // Refreshes that play position changes have posted so far.
  int posted_refreshes() const { return marker_->posted_refreshes_.load(); }
  // Renders done so far (each publishes a new front image).
  int renders() const { return renders_.load(); }
  // A copy of the front image's pixels as 0xRRGGBB rows; empty before the first render.
  std::vector<std::vector<std::uint32_t>> FrontPixels() const;
  // Runs on the render thread each time it takes a snapshot, with the worker mutex held (tests
  // hold the thread there).
  void SetSnapshotProbe(std::function<void()> probe);

  int XToFrame(int x) const;
  int FrameToX(int frame) const;
  // 1 on the begin handle, 2 on the end handle, else 0.
  int HitTest(const wxPoint& point) const;

  // Draws the waveform image of `snapshot` into `buffer`, an ARGB32 image surface that is made
  // (again) at the snapshot's size when needed; `dip` converts DIP to pixels and the point loops
  // stop as soon as `running` is cleared. Needs no window and no toolkit: the render thread
  // calls it. The caller destroys the surface.
  static void Render(cairo_surface_t*& buffer, const Snapshot& snapshot, double dip, const std::atomic<bool>& running);

  // What a paint shows, without the caption: the front image and the overlays on the window's
  // background, into a buffer of the window's size.
  void Draw(cairo_t* context, int width, int height);

  boost::signals2::signal<void(const core::AudioData::Range&)> range_changed;

  int left_margin() const { return left_; }
  int top_margin() const { return top_; }

 protected:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);

 private:
  void Run();
  void Wake();
  void DrawRangeOverlay(cairo_t* context, int x, int iw, int ih, bool end_side);
  int Frames() const;

  int drag_mode_ = 0;
  mutable std::shared_mutex range_lock_;
  std::optional<core::AudioData::Range> range_;
  GuiToken alive_ = MakeGuiToken();
  std::shared_ptr<PlayMarker> marker_ = std::make_shared<PlayMarker>();
  std::wstring caption_;
  ui::CairoRenderer paint_buffer_;
  cairo_surface_t* render_buffer_ = nullptr;
  mutable std::mutex image_mutex_;
  ui::CairoImage front_;

  mutable std::mutex worker_mutex_;
  std::condition_variable wake_;
  Snapshot input_;
  std::function<void()> snapshot_probe_;
  std::atomic<bool> running_{true};
  bool dirty_ = true;
  std::atomic<int> renders_{0};

  int top_ = 0;
  int bottom_ = 0;
  int left_ = 0;
  int right_ = 0;
  double dip_ = 1.0;
  std::thread thread_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
