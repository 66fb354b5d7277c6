// The program's entry: X11 is made safe for the several threads that draw with OpenGL on one
// connection before anything opens it, the toolkit is put on X11 (where its GL canvas runs)
// unless the user chose a back end, and the toolkit then makes the application object.
#include "app/App.h"

#include <X11/Xlib.h>
#include <wx/log.h>

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(yoreva::app::App);

int main(int argc, char** argv) {
  XInitThreads();
  setenv("GDK_BACKEND", "x11", 0);
  // Release form: no assertion dialogs, and the toolkit's own messages from Info up.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
