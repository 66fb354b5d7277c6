#include "common/ui/ywDropSource.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/popupwin.h>
#include <wx/utils.h>

namespace yoreva::ui {

namespace {

// A fully transparent 1 x 1 icon for the toolkit's own drag icon.
wxIcon EmptyIcon() {
  wxImage image(1, 1);
  image.SetAlpha();
  image.SetAlpha(0, 0, 0);
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

// How often the picture catches up with the pointer during a drag, in milliseconds.
constexpr int kFollowInterval = 10;

// A borderless popup that paints one bitmap.
class PicturePopup : public wxPopupWindow {
 public:
  PicturePopup(wxWindow* parent, const wxBitmap& bitmap) : wxPopupWindow(parent, wxBORDER_NONE), bitmap_(bitmap) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(bitmap.GetLogicalSize());
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.DrawBitmap(bitmap_, 0, 0, true);
    });
  }

 private:
  wxBitmap bitmap_;
};

// The picture lies under the pointer: it takes no pointer input at all, so that the drag's search
// for the window under the pointer (which honours input shapes) finds the drop target below it.
void PassInputThrough(wxWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk) return;
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

// The toolkit shows its own drag icon in a window of at least 24 x 24 pixels at the pointer, which
// a display without a compositor paints opaque (the theme's window colour) over the picture's
// top-left corner, and slides back to the start when a drag is refused. At the drag's start, before
// that window is shown, it gets an empty shape: it covers nothing.
void HideToolkitDragIcon(GtkWidget*, GdkDragContext* context, gpointer) {
  GdkWindow* icon = gdk_drag_context_get_drag_window(context);
  if (!icon) return;
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_shape_combine_region(icon, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

}  // namespace

class ywDropSource::Follower : public wxTimer {
 public:
  explicit Follower(ywDropSource& source) : source_(source) {}
  void Notify() override { source_.MoveImage(); }

 private:
  ywDropSource& source_;
};

ywDropSource::ywDropSource(wxDataObject& data, wxWindow* window) : wxDropSource(data, window), window_(window) {}

ywDropSource::~ywDropSource() {
  if (image_) image_->Destroy();
}

void ywDropSource::MoveImage() {
  if (!image_) return;
  const wxPoint position = wxGetMousePosition() - hotspot_;
  if (position == image_->GetPosition()) return;
  image_->Move(position);
  // Painted at once: the drag loop may not get round to it before the next move.
  image_->Refresh();
  image_->Update();
}

wxDragResult ywDropSource::DoDragDrop(int flags) {
  const wxIcon empty = EmptyIcon();
  SetIcon(wxDragCopy, empty);
  SetIcon(wxDragMove, empty);
  SetIcon(wxDragNone, empty);
  if (window_ && bitmap_.IsOk()) {
    image_ = new PicturePopup(window_, bitmap_);
    MoveImage();
    image_->Show();
    PassInputThrough(image_);
    follower_ = std::make_unique<Follower>(*this);
    follower_->Start(kFollowInterval);
  }
  const gulong begin = m_widget ? g_signal_connect(m_widget, "drag-begin", G_CALLBACK(HideToolkitDragIcon), nullptr) : 0;
  const wxDragResult result = wxDropSource::DoDragDrop(flags);
  if (begin != 0) g_signal_handler_disconnect(m_widget, begin);
  if (follower_) {
    follower_->Stop();
    follower_.reset();
  }
  if (image_) {
    image_->Destroy();
    image_ = nullptr;
  }
  return result;
}

bool ywDropSource::GiveFeedback(wxDragResult) {
  if (window_ && image_) MoveImage();
  return true;
}

}  // namespace yoreva::ui
