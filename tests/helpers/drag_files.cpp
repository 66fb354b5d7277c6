// Drags files as a file manager does, for the tests that run the program: a small yellow window
// at the top left of the screen, in which a left press starts a drag of the files named on the
// command line (a list of file URIs). When the drag has ended it prints "drag result N" (the
// toolkit's result) and ends.
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdio>

namespace {

class DragFilesApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "drag files", wxPoint(0, 0), wxSize(160, 120),
                              wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP);
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(255, 255, 0));
    panel->Bind(wxEVT_LEFT_DOWN, [this, frame, panel](wxMouseEvent&) {
      wxFileDataObject files;
      for (int i = 1; i < argc; ++i) files.AddFile(argv[i]);
      wxDropSource source(files, panel);
      const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
      std::printf("drag result %d\n", static_cast<int>(result));
      std::fflush(stdout);
      frame->Destroy();
    });
    frame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(DragFilesApp);
