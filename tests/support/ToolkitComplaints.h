#pragma once
// The guard of every test program that makes windows: a test fails for each warning, critical or
// error that GLib's log writes to the standard error while it runs (of GLib, GTK, GDK, GdkPixbuf,
// Pango, Atk or any other domain, or of none), its fixture's set-up and tear-down included, by
// the program or by a program it started. Such a message written outside any test (while the
// toolkit starts or ends) fails the program.
//
// The guard takes the standard error over for the program's whole run. A thread of its own passes
// every write on at once to where the standard error went before, so a test that hangs or crashes
// loses nothing of it; the sanitizers write their reports there directly.
#include <memory>
#include <string>
#include <vector>

namespace testing {
class TestEventListener;
}

namespace yoreva::testing {

class ToolkitComplaintGuard {
 public:
  // Call after the framework is initialised and before the tests run.
  ToolkitComplaintGuard();
  // Gives the standard error back, with all that was written to it.
  ~ToolkitComplaintGuard();
  ToolkitComplaintGuard(const ToolkitComplaintGuard&) = delete;
  ToolkitComplaintGuard& operator=(const ToolkitComplaintGuard&) = delete;

  // The lines of `text` that GLib's writer wrote for a warning, a critical or an error.
  static std::vector<std::string> complaints(const std::string& text);

  class Tap;

 private:
  std::unique_ptr<Tap> tap_;
  ::testing::TestEventListener* listener_;  // the framework's while the guard lives
};

}  // namespace yoreva::testing
