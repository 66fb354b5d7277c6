#pragma once
// For tests that run the program as a user meets it: a virtual display of its own (Xvfb on a
// free display number) managed by a window manager (openbox), the windows it manages, keys sent
// to them, and processes started on it with an environment of the test's choosing.
#include <boost/filesystem/path.hpp>

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::testing {

// A process started with its arguments and an environment; its standard output and error go to
// files. It leads a process group of its own, which the processes that it starts join. When the
// object goes the process is killed (and reaped) unless it has ended, and so is every process of
// its group that still runs, before the object is gone.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const boost::filesystem::path& out, const boost::filesystem::path& err);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it has ended by now; its exit code in `code` (128 + the signal for a signal).
  bool ended(int& code);
  // Waits up to `ms` for its end; -1 when it still runs.
  int wait(int ms);
  // Kills it, unless it has ended, and what of its group still runs.
  void kill();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int code_ = -1;
};

class ManagedDisplay {
 public:
  // A top-level window as the window manager manages it.
  struct Window {
    unsigned long id = 0;
    std::string name;
    int width = 0;
    int height = 0;
    bool maximized = false;  // vertically and horizontally
    bool fullscreen = false;
  };

  // Starts the display and the window manager in `home`; started() tells whether both run.
  explicit ManagedDisplay(const boost::filesystem::path& home);
  ~ManagedDisplay();
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  bool started() const { return display_ != nullptr; }
  // ":N".
  const std::string& name() const { return name_; }

  // The windows the window manager manages now, in its order.
  std::vector<Window> windows();
  // The window the window manager made active (_NET_ACTIVE_WINDOW); 0 for none.
  unsigned long active_window();
  // Activates the window and types the keys at it ("alt+F4", "Return", "alt+h c" for one key
  // after the other) as a user would, once it is the active window and holds the focus. False
  // (with the reason on the standard error) when it does not become so within 10 seconds.
  bool send_keys(unsigned long window, const std::string& keys);
  // Runs xdotool with the arguments on the display ("mousemove", "100", "200", "mousedown", "1"):
  // the pointer and keys as a user works them. True when it ran to its end.
  bool xdotool(const std::vector<std::string>& args);

 private:
  std::string name_;
  void* display_ = nullptr;
  pid_t server_pid_ = -1;
  std::unique_ptr<Process> manager_;
};

// The processes that run with `entry` ("HOME=/tmp/x") in their environment, as "pid program". An
// ended process that is not yet reaped has no environment any more and is not among them.
std::vector<std::string> processes_with(const std::string& entry);

// "PATH=" and the test's own search path, for the environment of a started process.
std::string search_path();
// "NAME=value" for each sanitizer's options of this run (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS, TSAN_OPTIONS) that is set, so that a started test program runs under the same
// options and suppressions.
std::vector<std::string> sanitizer_options();

// Every window that appeared while the program ran, by name: its size when first seen.
using SeenWindows = std::map<std::string, ManagedDisplay::Window>;

}  // namespace yoreva::testing
