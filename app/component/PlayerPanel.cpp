#include "app/component/PlayerPanel.h"

#include "app/Config.h"
#include "common/logger/Logger.h"
#include "core/engine/Core.h"
#include "platform/glx/Glx.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>

namespace yoreva::app {
namespace {

// Every context asks for a core profile; the engine's programs need OpenGL 3.3. The platform's
// defaults come first: they ask for direct rendering, which the toolkit leaves unset otherwise
// (an indirect context is refused by X servers that allow none).
wxGLContextAttrs ContextAttributes() {
  wxGLContextAttrs attributes;
  attributes.PlatformDefaults().CoreProfile().OGLVersion(3, 3).EndList();
  return attributes;
}

// The size of a window in pixels of its drawable.
wxSize PixelSize(const wxWindow& window, const wxSize& size) {
  const double scale = window.GetContentScaleFactor();
  return wxSize(static_cast<int>(std::lround(size.x * scale)), static_cast<int>(std::lround(size.y * scale)));
}

}  // namespace

wxBEGIN_EVENT_TABLE(PlayerPanel, wxGLCanvas)
  EVT_SIZE(PlayerPanel::OnSize)
  EVT_PAINT(PlayerPanel::OnPaint)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(SecondaryPlayerPanel, wxGLCanvas)
  EVT_SIZE(SecondaryPlayerPanel::OnSize)
  EVT_PAINT(SecondaryPlayerPanel::OnPaint)
  EVT_ERASE_BACKGROUND(SecondaryPlayerPanel::OnEraseBackground)
wxEND_EVENT_TABLE()

wxGLAttributes PlayerPanel::PixelAttributes() {
  wxGLAttributes attributes;
  attributes.PlatformDefaults().RGBA().DoubleBuffer().EndList();
  return attributes;
}

void PlayerPanel::Realize(wxGLCanvas& canvas) {
  // GTK makes a widget's native window only when the widget is realized, which showing its
  // top-level window does; GLX needs that window before a context can be current on it.
  // Other threads make contexts current on the canvas (the texture thread on the hidden canvas,
  // the engine on the clones), which asks the toolkit for the window's X id; a window that is not
  // native yet becomes native there, and that rebuilds the toolkit's window regions off the GUI
  // thread, against its own work on them. So it becomes native here.
  if (!canvas.m_wxwindow) return;
  gtk_widget_realize(canvas.m_wxwindow);
  if (GdkWindow* window = gtk_widget_get_window(canvas.m_wxwindow)) gdk_window_ensure_native(window);
}

PlayerPanel::PlayerPanel(wxWindow* parent, Config& config)
    : wxGLCanvas(parent, PixelAttributes(), kWindowId, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "GLCanvas"),
      config_(config) {
  Realize(*this);
  const wxGLContextAttrs attributes = ContextAttributes();
  gui_context_ = std::make_unique<wxGLContext>(this, nullptr, &attributes);
  if (!gui_context_->IsOK() || !gui_context_->SetCurrent(*this)) return;
  if (!core::load_gl_entry_points()) return;  // GLEW's error is logged there
  LOG(log::Info, "[player] OpenGL Version: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));

  engine_context_ = std::make_unique<wxGLContext>(this, gui_context_.get(), &attributes);

  hidden_canvas_ = new wxGLCanvas(parent, PixelAttributes(), wxID_ANY, wxPoint(0, 0), wxSize(1, 1), 0, "GLCanvas");
  hidden_canvas_->Hide();
  Realize(*hidden_canvas_);
  texture_context_ = std::make_unique<wxGLContext>(hidden_canvas_, gui_context_.get(), &attributes);

  texture_manager_ = std::make_shared<core::GLTextureManager>();
  texture_manager_->activate = [context = texture_context_.get(), canvas = hidden_canvas_] {
    return context->IsOK() && context->SetCurrent(*canvas);
  };
  texture_manager_->deactivate = [] { platform::glx::release_current(); };
  texture_manager_->start();
}

PlayerPanel::~PlayerPanel() {
  if (texture_manager_) texture_manager_->stop();
  texture_context_.reset();
  engine_context_.reset();
  gui_context_.reset();
}

void PlayerPanel::AddSecondaryPanel(SecondaryPlayerPanel* panel) {
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(secondary_mutex_);
    clones_.push_back(panel);
    any = !clones_.empty();
  }
  secondary_changed(any);
}

void PlayerPanel::RemoveSecondaryPanel(SecondaryPlayerPanel* panel) {
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(secondary_mutex_);
    const auto found = std::find(clones_.begin(), clones_.end(), panel);
    if (found != clones_.end()) clones_.erase(found);
    any = !clones_.empty();
  }
  secondary_changed(any);
}

void PlayerPanel::AllocateTarget(int index, wxSize size) {
  const auto i = static_cast<std::size_t>(index);
  glBindTexture(GL_TEXTURE_2D, colour_textures_[i]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_buffers_[i]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  target_sizes_[i].store(size.x, size.y);
}

bool PlayerPanel::Initialize() {
  if (!engine_context_ || !engine_context_->SetCurrent(*this)) return false;
  graphics_.initialize();
  if (!glGenFramebuffers) return true;  // frames are then drawn straight into the window

  glGenTextures(2, colour_textures_.data());
  glGenRenderbuffers(2, depth_buffers_.data());
  glGenFramebuffers(2, framebuffers_.data());
  for (std::size_t i = 0; i < 2; ++i) {
    textures_[i] = core::GLTexture();
    textures_[i].id = colour_textures_[i];
    glBindTexture(GL_TEXTURE_2D, colour_textures_[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    AllocateTarget(static_cast<int>(i), wxSize(kTargetWidth, kTargetHeight));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_textures_[i], 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffers_[i]);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      LOG(log::Error, "[player] glCheckFramebufferStatus failed %d", static_cast<int>(status));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return true;
}

void PlayerPanel::ReleaseGL() {
  graphics_.release_resources();
  if (framebuffers_[0] != 0) glDeleteFramebuffers(2, framebuffers_.data());
  if (depth_buffers_[0] != 0) glDeleteRenderbuffers(2, depth_buffers_.data());
  if (colour_textures_[0] != 0) glDeleteTextures(2, colour_textures_.data());
  framebuffers_ = {};
  depth_buffers_ = {};
  colour_textures_ = {};
  for (std::size_t i = 0; i < 2; ++i) {
    textures_[i] = core::GLTexture();
    target_sizes_[i].store(0, 0);
  }
  // The context is deleted on the GUI thread later; it must not stay current on this one.
  platform::glx::release_current();
}

core::IGraphicsContext* PlayerPanel::BeginFrame(int) {
  if (!engine_context_ || !engine_context_->SetCurrent(*this)) return nullptr;
  const wxSize size = pixel_size_.load();
  // Before the first size event, or while the window is folded away, there is nothing to draw
  // into: a target without area is incomplete, and every call drawing into it an error.
  if (size.x <= 0 || size.y <= 0) return nullptr;
  frame_size_ = size;
  if (framebuffers_[0] != 0) {
    if (size != target_sizes_[0].load()) {
      AllocateTarget(0, size);
      ++main_reallocations_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
  }
  graphics_.width = size.x;
  graphics_.height = size.y;
  glViewport(0, 0, size.x, size.y);
  return &graphics_;
}

void PlayerPanel::DrawTarget(int index, bool mirror) {
  core::Matrix3 model;
  if (mirror) model.Scale(-1, 1);
  graphics_.draw_texture(&textures_[static_cast<std::size_t>(index)], model, core::Matrix3(), 1.0f);
}

bool PlayerPanel::EndFrame(int) {
  if (framebuffers_[0] != 0) {
    // The main target has the frame's size, so a straight copy shows it pixel for pixel; the
    // mirror swaps the destination's ends. (A textured quad would run a filtering shader over
    // every pixel for the same picture.)
    const GLint w = frame_size_.x;
    const GLint h = frame_size_.y;
    const bool mirror = config_.settings().mirror.main;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, mirror ? w : 0, 0, mirror ? 0 : w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return SwapBuffers();
}

core::IGraphicsContext* PlayerPanel::BeginSecondaryFrame(int) {
  {
    std::lock_guard<std::mutex> lock(secondary_mutex_);
    if (clones_.empty()) return nullptr;
  }
  if (!engine_context_ || !engine_context_->SetCurrent(*this)) return nullptr;
  if (framebuffers_[1] == 0) return nullptr;
  const wxSize size = target_sizes_[1].load();
  graphics_.width = size.x;
  graphics_.height = size.y;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
  glViewport(0, 0, size.x, size.y);
  return &graphics_;
}

void PlayerPanel::EndSecondaryFrame(int) {
  if (framebuffers_[1] == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const bool mirror = config_.settings().mirror.ext;
  std::lock_guard<std::mutex> lock(secondary_mutex_);
  for (SecondaryPlayerPanel* clone : clones_) {
    const wxSize size = clone->StoredPixelSize();
    if (!engine_context_ || size.x <= 0 || size.y <= 0) continue;
    if (!engine_context_->SetCurrent(*clone)) continue;
    glViewport(0, 0, size.x, size.y);
    DrawTarget(1, mirror);
    clone->SwapBuffers();
  }
  // The context stays current on the last clone; the next main frame takes it back.
}

void PlayerPanel::OnSize(wxSizeEvent& event) {
  const wxSize size = event.GetSize();
  const wxSize pixels = PixelSize(*this, size);
  size_.store(size.x, size.y);
  pixel_size_.store(pixels.x, pixels.y);
  if (core_) core_->wake();
}

void PlayerPanel::OnPaint(wxPaintEvent&) {
  { wxPaintDC painted(this); }
  if (core_) core_->wake();
}

SecondaryPlayerPanel::SecondaryPlayerPanel(wxWindow* parent, const std::shared_ptr<core::Core>& core)
    : wxGLCanvas(parent, PlayerPanel::PixelAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "GLCanvas"),
      core_(core) {
  PlayerPanel::Realize(*this);
}

SecondaryPlayerPanel::~SecondaryPlayerPanel() = default;

void SecondaryPlayerPanel::Wake() {
  if (auto core = core_.lock()) core->wake();
}

void SecondaryPlayerPanel::OnSize(wxSizeEvent& event) {
  const wxSize pixels = PixelSize(*this, event.GetSize());
  size_.store(pixels.x, pixels.y);
  Wake();
}

void SecondaryPlayerPanel::OnPaint(wxPaintEvent&) {
  { wxPaintDC painted(this); }
  Wake();
}

void SecondaryPlayerPanel::OnEraseBackground(wxEraseEvent&) {}

}  // namespace yoreva::app
