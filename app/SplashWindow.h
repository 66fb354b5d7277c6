#pragma once
// The borderless window shown while the program starts: a dark blue band with the logotype, a
// light blue progress bar filling it from the left, and one status line under the logo. Drawn
// with cairo into an off-screen picture and copied to the screen on every paint. GUI thread only.
#include "common/ui/CairoRenderer.h"

#include <wx/frame.h>

#include <string>

namespace yoreva::app {

class SplashWindow : public wxFrame {
 public:
  // Not shown until its owner shows it.
  SplashWindow();

  // Shows the window and lets the toolkit put it on the screen and paint it (a second at the
  // most), also before the event loop runs.
  void ShowAndPaint();

  // Stores the status line and asks for a repaint.
  void SetStatus(const std::wstring& text);

  void OnPaint(wxPaintEvent& event);

  std::wstring status;
  // The filled fraction of the bar, 0 to 1; its owner writes it, then refreshes (and updates to
  // see it at once).
  double progress = 0;
  ui::CairoRenderer renderer;  // 1006 x 200 logical units at the window's content scale

 private:
  bool painted_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
