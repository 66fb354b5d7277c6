#pragma once
// The embedded browser runtime as start-up and shut-down see it, and the page windows that the
// main window opens. For now the runtime is the toolkit's web view over WebKitGTK: starting it
// checks that the back end is there. The About, Home and Welcome windows are plain windows until
// their pages arrive. GUI thread only.
#include <wx/dialog.h>

namespace yoreva::app {

// Set once the runtime has started; shut-down clears it and stops the runtime.
extern bool cef_started;

// True, with `cef_started` set, when the web view's WebKitGTK back end is available.
bool InitializeCef();
// Clears `cef_started`; the web view needs nothing else to end.
void ShutdownCef();

// The Home page's window: "HOME", 800 by 600.
class HomeDialog : public wxDialog {
 public:
  explicit HomeDialog(wxWindow* frame);
};

// The About page's window: untitled, 620 by 400.
class AboutDialog : public wxDialog {
 public:
  explicit AboutDialog(wxWindow* frame);
};

// The Welcome page's window, shown at start-up when no file was opened and the setting asks
// for it.
class WelcomeDialog : public wxDialog {
 public:
  explicit WelcomeDialog(wxWindow* frame);
};

}  // namespace yoreva::app
