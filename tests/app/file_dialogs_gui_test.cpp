// The toolkit's own file and folder dialogs as a user meets them: a path typed at the dialog and
// Return choose that path.
#include "app/FileDialogs.h"

#include "common/util/Utf.h"
#include "support/TempDir.h"
#include "support/ToolkitWindows.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <functional>
#include <string>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::Pump;
using yoreva::testing::TestFrame;
using yoreva::testing::ToolkitWindow;

// Opens the dialog through `chooser` and, once the dialog titled `title` has the keyboard, types
// `typed` and Return at it with the real keys, at once as a typing tool (or a quick typist) does;
// a dialog still open a while later is cancelled with Escape. What the chooser returned.
std::wstring TypeAtDialog(const std::function<std::wstring()>& chooser, const std::string& title,
                          const std::string& typed) {
  wxUIActionSimulator sim;  // made beforehand: making one takes longer than a step
  wxTimer steps;
  int step = 0;
  int typedAt = 0;
  steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++step;
    if (typedAt != 0 || step > 200) {
      if ((step - typedAt) % 100 == 0) sim.Char(WXK_ESCAPE);
      return;
    }
    for (const ToolkitWindow& window : yoreva::testing::ShownToolkitWindows()) {
      if (window.title != title) continue;
      if (!window.active) {
        // Without a window manager the keyboard follows the pointer.
        sim.MouseMove(window.x + window.width / 2, window.y + window.height / 2);
        return;
      }
      // Ctrl+A first: a save dialog shows its file name selected in the name field. In a list of
      // files the path's first "/" opens the location field.
      sim.Char('a', wxMOD_CONTROL);
      sim.Text(typed.c_str());
      sim.Char(WXK_RETURN);
      typedAt = step;
    }
  });
  steps.Start(50);
  const std::wstring chosen = chooser();
  steps.Stop();
  Pump(50);
  return chosen;
}

TEST(FileDialogsGui, APathTypedAtTheDialogAndReturnChooseThatPath) {
  // The dialogs keep their settings in memory: the test display has no session bus for them.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  TestFrame frame;
  yoreva::testing::ParkPointer park;
  yoreva::testing::TempDir dir;
  fs::create_directories(dir / "pictures");
  yoreva::testing::write_file(dir / "song.yss", "song");
  const std::string pictures = (dir / "pictures").string();
  const std::string song = (dir / "song.yss").string();
  const std::string saved = (dir / "saved.yss").string();
  struct Case {
    const char* what;
    std::function<std::wstring()> chooser;
    const char* title;
    std::string typed;
  };
  wxWindow* parent = frame.get();
  const Case cases[] = {
      {"the folder dialog", [&] { return open_folder_function(parent); }, "Open folder", pictures},
      {"the song opened", [&] { return OpenSongFileDialog(parent); }, "Open YOREVA Song file", song},
      {"the song saved", [&] { return SaveSongFileDialog(parent, from_utf8(dir.path().string()), L"Song"); },
       "Save YOREVA Song file", saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_utf8(TypeAtDialog(c.chooser, c.title, c.typed)), c.typed);
  }
}

}  // namespace
}  // namespace yoreva::app
