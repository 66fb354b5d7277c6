/*
 * Shows a borderless start-up window whose background doubles as the progress bar, with the logo
 * and a status line on top. ShowAndPaint pumps events until OnPaint has set `painted_`, and
 * SetStatus only stores the text that the next paint reads.
 */
#include "app/SplashWindow.h"

#include "app/Images.h"
#include "common/logger/Logger.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>

#include <chrono>
#include <thread>

namespace yoreva::app {

namespace {
constexpr int kWidth = 1006;
constexpr int kHeight = 200;
}  // namespace

wxBEGIN_EVENT_TABLE(SplashWindow, wxFrame)
  EVT_PAINT(SplashWindow::OnPaint)
wxEND_EVENT_TABLE()

SplashWindow::SplashWindow()
    : wxFrame(nullptr, wxID_ANY, "YOREVA Loading", wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "frame") {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  renderer.Resize(kWidth, kHeight, GetContentScaleFactor());
  // Where FromDIP scales, a 150 % display gives a window of 1509 by 300 pixels.
  SetSize(FromDIP(wxSize(kWidth, kHeight)));
}

void SplashWindow::ShowAndPaint() {
  Show();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // The one-second limit keeps start-up going if no paint event ever arrives.
  while (!painted_ && std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Update();
}

void SplashWindow::SetStatus(const std::wstring& text) {
  status = text;
  LOG(log::Debug, L"[splash] %s", text);
  // Only marks the window for repainting; the text appears once events are processed or Update is
  // called.
  Refresh(true);
}

void SplashWindow::OnPaint(wxPaintEvent&) {
  // Created before any condition, since a paint handler must always construct its paint DC.
  wxBufferedPaintDC dc(this);
  painted_ = true;
  cairo_t* cr = renderer.context();
  if (cr != nullptr) {
    const double w = renderer.width();
    const double h = renderer.height();
    cairo_set_source_rgb(cr, 27 / 255.0, 48 / 255.0, 83 / 255.0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 40 / 255.0, 180 / 255.0, 230 / 255.0);
    // Width 1006 and progress 0.25 give a bar of 251 units.
    cairo_rectangle(cr, 0, 0, static_cast<int>(w * progress), h);
    cairo_fill(cr);
    cairo_save(cr);
    // Centres a span of 420 units: at width 1006 it starts at 293. Translating before scaling
    // keeps this offset unscaled.
    cairo_translate(cr, (w - 420) * 0.5, 66);
    cairo_scale(cr, 1.0606060606060608, 1.0606060606060608);
    res::drawLogo(cr);
    cairo_restore(cr);
    // cairo_restore does not reset the path, so leftovers would otherwise join the next paint's
    // first rectangle.
    cairo_new_path(cr);
    const wxBitmap picture = renderer.GetBitmap();
    if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0, false);
  }
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxWHITE);
  const wxSize size = dc.GetSize();
  dc.DrawLabel(status, wxRect(0, FromDIP(160), size.x, size.y), wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
}

}  // namespace yoreva::app
