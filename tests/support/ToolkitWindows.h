#pragma once
// The toolkit's own top-level windows of this process, among them those that wx does not wrap (a
// native file or folder dialog): their titles, where they are on the screen, and which has the
// keyboard.
#include <string>
#include <vector>

namespace yoreva::testing {

struct ToolkitWindow {
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  bool active = false;                      // has the keyboard
};

// The shown top-level windows.
std::vector<ToolkitWindow> ShownToolkitWindows();

}  // namespace yoreva::testing
