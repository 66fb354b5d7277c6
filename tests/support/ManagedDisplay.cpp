#include "support/ManagedDisplay.h"

#include <boost/filesystem/operations.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

extern char** environ;

namespace yoreva::testing {

namespace fs = boost::filesystem;

namespace {

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

// `own_group`: the process leads a process group of its own, which the processes that it starts
// join.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>* env, int out, int err,
            int extra_fd = -1, bool own_group = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  auto argv = c_strings(args);
  std::vector<char*> envp;
  if (env) envp = c_strings(*env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env ? envp.data() : environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether a process of the group runs (a process that has ended but is not yet reaped does not).
bool group_runs(pid_t group) {
  boost::system::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; it != end; it.increment(ec)) {
    std::ifstream in((it->path() / "stat").string());
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    long parent = 0, pgrp = 0;
    if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Errors about windows that went away while they were being looked at are expected here.
int ignore_errors(::Display*, XErrorEvent*) { return 0; }

class QuietErrors {
 public:
  explicit QuietErrors(::Display* display) : display_(display), old_(XSetErrorHandler(ignore_errors)) {}
  ~QuietErrors() {
    XSync(display_, False);
    XSetErrorHandler(old_);
  }

 private:
  ::Display* display_;
  XErrorHandler old_;
};

std::vector<unsigned long> atom_list(::Display* display, ::Window window, const char* property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> result;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, type, &actual,
                         &format, &count, &rest, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      result.assign(values, values + count);
    }
    XFree(data);
  }
  return result;
}

std::string window_name(::Display* display, ::Window window) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &rest,
                         &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return name;
  }
  char* plain = nullptr;
  if (XFetchName(display, window, &plain) && plain != nullptr) {
    name = plain;
    XFree(plain);
  }
  return name;
}

// Whether the keyboard focus is in `window` or one of its descendants.
bool holds_focus(::Display* display, ::Window window) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  while (focus != None && focus != PointerRoot) {
    if (focus == window) return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

// The key codes of a chord such as "alt+F4", pressed in this order (and let go the other way
// round); empty when a name is no key of the keyboard. A key on its code's shifted level comes
// with Shift.
std::vector<KeyCode> chord_codes(::Display* display, const std::string& chord) {
  static const std::map<std::string, std::string> modifiers = {
      {"alt", "Alt_L"}, {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}};
  std::vector<KeyCode> codes;
  std::istringstream names(chord);
  for (std::string name; std::getline(names, name, '+');) {
    const auto modifier = modifiers.find(name);
    const KeySym sym = XStringToKeysym(modifier != modifiers.end() ? modifier->second.c_str() : name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) return {};
    if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym) {
      codes.push_back(XKeysymToKeycode(display, XK_Shift_L));
    }
    codes.push_back(code);
  }
  return codes;
}

}  // namespace

std::string search_path() {
  const char* path = std::getenv("PATH");
  return std::string("PATH=") + (path ? path : "/usr/bin:/bin");
}

std::vector<std::string> sanitizer_options() {
  std::vector<std::string> options;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) options.push_back(std::string(name) + "=" + value);
  }
  // The whole program under the thread sanitizer: its lock-order detector fails its own check
  // (a lock taken again while held) inside GLib's type system when the toolkit opens a file
  // dialog or the default browser, and ends the program; the tests' own processes keep it.
  for (std::string& option : options) {
    if (option.rfind("TSAN_OPTIONS=", 0) == 0) option += ":detect_deadlocks=0";
  }
  return options;
}

std::vector<std::string> processes_with(const std::string& entry) {
  std::vector<std::string> found;
  boost::system::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environment((it->path() / "environ").string(), std::ios::binary);
    bool holds = false;
    for (std::string item; !holds && std::getline(environment, item, '\0');) holds = item == entry;
    if (!holds) continue;
    std::ifstream command((it->path() / "cmdline").string(), std::ios::binary);
    std::string name;
    std::getline(command, name, '\0');
    found.push_back(pid + " " + name);
  }
  return found;
}

// ----- Process -----

Process::Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
                 const fs::path& err) {
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd >= 0 && err_fd >= 0) pid_ = spawn(args, &env, out_fd, err_fd, -1, true);
  if (out_fd >= 0) ::close(out_fd);
  if (err_fd >= 0) ::close(err_fd);
}

Process::~Process() { kill(); }

bool Process::ended(int& code) {
  if (pid_ <= 0) return true;
  if (!reaped_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  code = code_;
  return true;
}

int Process::wait(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int code = -1;
  while (!ended(code)) {
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return code;
}

void Process::kill() {
  if (pid_ <= 0) return;
  int code = 0;
  if (!ended(code)) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    code_ = 128 + SIGKILL;
  }
  // What it started goes with it: a program's helpers (its web engine's processes, say) may
  // outlive it by a moment and write into the folders of the test, which go after this.
  ::kill(-pid_, SIGKILL);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (group_runs(pid_) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ----- ManagedDisplay -----

ManagedDisplay::ManagedDisplay(const fs::path& home) {
  // Xvfb picks a free display number and writes it to the pipe once it accepts clients.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  const fs::path log = home / "xvfb.log";
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                             nullptr, log_fd, log_fd, pipe_fds[1]);
  ::close(pipe_fds[1]);
  ::close(log_fd);
  if (server <= 0) {
    ::close(pipe_fds[0]);
    return;
  }
  std::string number;
  pollfd wait_for{pipe_fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
    if (::poll(&wait_for, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  server_pid_ = server;
  if (number.find('\n') == std::string::npos) return;
  name_ = ":" + number.substr(0, number.find('\n'));

  ::Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) return;
  const std::vector<std::string> env = {"DISPLAY=" + name_, "HOME=" + home.string(), search_path()};
  manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, env, home / "openbox.log",
                                       home / "openbox.log");
  // The window manager is there once it names its check window on the root.
  const auto wm_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < wm_end) {
    if (!atom_list(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
      display_ = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
}

ManagedDisplay::~ManagedDisplay() {
  if (display_ != nullptr) XCloseDisplay(static_cast<::Display*>(display_));
  manager_.reset();
  if (server_pid_ > 0) {
    ::kill(server_pid_, SIGTERM);
    int status = 0;
    ::waitpid(server_pid_, &status, 0);
  }
}

std::vector<ManagedDisplay::Window> ManagedDisplay::windows() {
  std::vector<Window> result;
  auto* display = static_cast<::Display*>(display_);
  if (display == nullptr) return result;
  QuietErrors quiet(display);
  const Atom max_vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom max_horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long id : atom_list(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
    Window w;
    w.id = id;
    w.name = window_name(display, id);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes)) {
      w.width = attributes.width;
      w.height = attributes.height;
    }
    const auto state = atom_list(display, id, "_NET_WM_STATE", XA_ATOM);
    bool vert = false, horz = false;
    for (unsigned long atom : state) {
      vert = vert || atom == max_vert;
      horz = horz || atom == max_horz;
      w.fullscreen = w.fullscreen || atom == fullscreen;
    }
    w.maximized = vert && horz;
    result.push_back(std::move(w));
  }
  return result;
}

unsigned long ManagedDisplay::active_window() {
  auto* display = static_cast<::Display*>(display_);
  if (display == nullptr) return 0;
  QuietErrors quiet(display);
  const auto active = atom_list(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active.front();
}

bool ManagedDisplay::send_keys(unsigned long window, const std::string& keys) {
  auto* display = static_cast<::Display*>(display_);
  if (display == nullptr) return false;
  std::vector<std::vector<KeyCode>> chords;
  std::istringstream each(keys);
  for (std::string chord; each >> chord;) {
    chords.push_back(chord_codes(display, chord));
    if (chords.back().empty()) {
      std::cerr << "send_keys: \"" << chord << "\" is no key of the display's keyboard\n";
      return false;
    }
  }
  QuietErrors quiet(display);
  // Asked as a pager asks for a user's click, which the window manager always grants.
  const auto ask = [&] {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
  };
  ask();
  // The keys are typed once the window manager names the window active and the server has given
  // it the focus, both read with the server grabbed and the keys typed before it is let go, so
  // that nothing moves the focus in between. The name alone is not enough: a window that has
  // just appeared holds the focus a few milliseconds before the window manager names it, and
  // meanwhile the name is still the window's that had it before.
  const auto start = std::chrono::steady_clock::now();
  auto asked = start;
  for (;;) {
    XGrabServer(display);
    const unsigned long active = active_window();
    const bool ready = active == window && holds_focus(display, window);
    if (ready) {
      for (const auto& chord : chords) {
        for (const KeyCode code : chord) XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto code = chord.rbegin(); code != chord.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
      }
    }
    XUngrabServer(display);
    XSync(display, False);
    if (ready) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(10)) {
      std::cerr << "send_keys: window " << window << " did not become the active window with the focus (active: " << active
                << ")\n";
      return false;
    }
    // A window that appeared after the request may have taken the focus: asked again now and
    // then, as a user clicks the window again.
    if (now - asked > std::chrono::milliseconds(200)) {
      ask();
      asked = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool ManagedDisplay::xdotool(const std::vector<std::string>& args) {
  const std::vector<std::string> env = {"DISPLAY=" + name_, search_path()};
  const fs::path null("/dev/null");
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Process run(argv, env, null, null);
  return run.wait(10000) == 0;
}

}  // namespace yoreva::testing
