#pragma once
// The stage's OpenGL canvas: the engine's drawing surface. The engine thread draws every frame
// into an offscreen target of the stage (the main target, which follows the window's size in
// pixels) and the stage copies it into its window, mirrored left to right when the setting
// mirror.main asks for it. While clone canvases are registered, the engine also draws into a
// fixed 1920 x 1080 secondary target, which the stage copies into every clone canvas, mirrored
// when mirror.ext asks for it. The GUI thread never draws: paint and size events only record the
// size and wake the engine.
//
// Three OpenGL contexts share their objects: the GUI context (current on the GUI thread, used to
// load the entry points), the engine context (made current by the engine thread on the stage and
// on each clone canvas) and the texture context on a hidden 1 x 1 canvas, current on the texture
// manager's thread. Canvases are realized as soon as they are made, so that a context can be made
// current on them before their window is first shown.
//
// Threads: construction, destruction, the event handlers and the clone registration run on the
// GUI thread; every renderer operation runs on the engine thread, which the owner stops before it
// destroys the canvas.
#include "core/graphics/gl/GL.h"  // GLEW before the toolkit's GL header

#include "core/graphics/gl/GLGraphicsContext.h"
#include "core/graphics/gl/GLTexture.h"
#include "core/graphics/gl/GLTextureManager.h"
#include "core/graphics/gl/IRenderer.h"

#include <boost/signals2/signal.hpp>
#include <wx/glcanvas.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class Config;
class SecondaryPlayerPanel;

// A width and a height written on one thread and read on another, always together.
class AtomicSize {
 public:
  void store(int width, int height) {
    value_.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32) |
                 static_cast<std::uint32_t>(height));
  }
  wxSize load() const {
    const std::uint64_t v = value_.load();
    return wxSize(static_cast<std::int32_t>(v >> 32), static_cast<std::int32_t>(v & 0xffffffffu));
  }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class PlayerPanel : public wxGLCanvas, public core::IRenderer {
 public:
  static constexpr int kWindowId = 6024;
  // The size of both targets when they are made; the secondary target keeps it.
  static constexpr int kTargetWidth = 1920;
  static constexpr int kTargetHeight = 1080;

  // The pixel format of the stage, its hidden canvas and every clone canvas: the platform's
  // defaults, RGBA and double buffering, without depth or stencil bits.
  static wxGLAttributes PixelAttributes();
  // Makes the canvas's native window now (with its parents'), shown or not.
  static void Realize(wxGLCanvas& canvas);

  // Builds the canvas and its contexts and starts the texture manager. When the GUI context
  // cannot be made current or the entry points cannot be loaded, construction stops there: no
  // engine or texture context, no texture manager, and Initialize() fails.
  PlayerPanel(wxWindow* parent, Config& config);
  // Stops the texture manager and deletes the contexts; the OpenGL objects of the targets are
  // released by ReleaseGL() on the engine thread.
  ~PlayerPanel() override;
  PlayerPanel(const PlayerPanel&) = delete;
  PlayerPanel& operator=(const PlayerPanel&) = delete;

  // Empty when construction stopped early.
  std::shared_ptr<core::GLTextureManager> GetTextureManager() const { return texture_manager_; }

  // Registration of the clone canvases (not owned), in order. Each emits secondary_changed after
  // the list is updated, with true while at least one clone remains; removing a canvas that is not
  // registered changes nothing but emits all the same. GUI thread.
  void AddSecondaryPanel(SecondaryPlayerPanel* panel);
  void RemoveSecondaryPanel(SecondaryPlayerPanel* panel);

  // --- the engine's renderer (engine thread); the frame operations ignore their argument ---
  // Makes the engine context current on the stage, sets up the graphics context and makes both
  // targets at 1920 x 1080. False when the context cannot be made current.
  bool Initialize() override;
  // Releases the graphics context's objects and the targets, and leaves the context.
  void ReleaseGL() override;
  // The main target, reallocated when the canvas's pixel size changed, bound with its viewport;
  // null (the frame is skipped) when the context cannot be made current or the canvas has no area.
  core::IGraphicsContext* BeginFrame(int state) override;
  // Copies the main target into the window and swaps the buffers; the swap's result.
  bool EndFrame(int state) override;
  // The secondary target, bound; null when no clone is registered or there is no target.
  core::IGraphicsContext* BeginSecondaryFrame(int state) override;
  // Copies the secondary target into every clone canvas that has an area, and swaps each.
  void EndSecondaryFrame(int state) override;

  // The canvas size of the last size event, in window units (mouse coordinates), and in pixels
  // of the drawable (the size times the window's content scale).
  wxSize StoredSize() const { return size_.load(); }
  wxSize StoredPixelSize() const { return pixel_size_.load(); }
  // The storage size of the main (0) and secondary (1) target; 0 x 0 before Initialize().
  wxSize TargetSize(int index) const { return target_sizes_[index].load(); }
  // How often the main target was reallocated for a new canvas size.
  int MainTargetReallocations() const { return main_reallocations_.load(); }

  // Emitted on the GUI thread after a clone canvas was added or removed: true while at least one
  // remains.
  boost::signals2::signal<void(bool)> secondary_changed;

 protected:
  // The engine; empty until the stage sets it. Size and paint events wake it.
  std::shared_ptr<core::Core> core_;
  Config& config_;

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  // Allocates the colour texture and the depth buffer of target `index` at `size`.
  void AllocateTarget(int index, wxSize size);
  void DrawTarget(int index, bool mirror);

  AtomicSize size_;
  AtomicSize pixel_size_;
  std::unique_ptr<wxGLContext> gui_context_;
  std::unique_ptr<wxGLContext> engine_context_;
  std::unique_ptr<wxGLContext> texture_context_;
  // Child of the stage's parent, destroyed with it (after the stage, which was made first).
  wxGLCanvas* hidden_canvas_ = nullptr;
  core::GLGraphicsContext graphics_;
  std::shared_ptr<core::GLTextureManager> texture_manager_;
  // Index 0 the main target, 1 the secondary target; 0 names none.
  std::array<GLuint, 2> framebuffers_{};
  std::array<GLuint, 2> colour_textures_{};
  std::array<GLuint, 2> depth_buffers_{};
  std::array<core::GLTexture, 2> textures_;
  std::array<AtomicSize, 2> target_sizes_;
  std::atomic<int> main_reallocations_{0};
  // The pixel size that the main frame in progress was begun with; engine thread.
  wxSize frame_size_;
  // Guards the clone list; EndSecondaryFrame holds it while it copies, swaps included.
  std::mutex secondary_mutex_;
  std::vector<SecondaryPlayerPanel*> clones_;

  wxDECLARE_EVENT_TABLE();
};

// A canvas that shows the stage's secondary picture (in the clone window). The stage reads its
// stored size on the engine thread when it copies into it.
class SecondaryPlayerPanel : public wxGLCanvas {
 public:
  SecondaryPlayerPanel(wxWindow* parent, const std::shared_ptr<core::Core>& core);
  ~SecondaryPlayerPanel() override;

  // The size of the last size event in pixels of the drawable; 0 x 0 before one.
  wxSize StoredPixelSize() const { return size_.load(); }

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void Wake();

  std::weak_ptr<core::Core> core_;
  AtomicSize size_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
