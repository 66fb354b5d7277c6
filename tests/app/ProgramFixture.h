#pragma once
// The program as a user starts it, for the tests that run it: the built executable on a virtual
// display of its own with a window manager, its folders in a temporary home, driven by keys and
// the pointer, read back through its windows, its standard output and its logs.
#include "common/ui/ywStaticText.h"
#include "common/util/Utf.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "core/model/KeyEvent.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "core/media/PngFixtures.h"
#include "support/Artefacts.h"
#include "support/HttpsServer.h"
#include "support/ManagedDisplay.h"
#include "support/ScreenPixels.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>


namespace yoreva::testing {

namespace fs = boost::filesystem;
using Window = ManagedDisplay::Window;
using Windows = std::vector<Window>;

// The executable beside the tests' folder of the build.
inline fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "YOREVA"; }

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline const Window* find(const Windows& windows, const std::string& name) {
  for (const auto& w : windows) {
    if (w.name == name) return &w;
  }
  return nullptr;
}

// The main window: "YOREVA" until it names its song ("Untitled - YOREVA"). The About and
// Welcome windows bear the product's name too: of several, the main window is the one that
// fills the screen.
inline const Window* find_main(const Windows& windows) {
  const Window* found = nullptr;
  for (const auto& w : windows) {
    const std::string suffix = " - YOREVA";
    if (w.name == "YOREVA" ||
        (w.name.size() > suffix.size() && w.name.compare(w.name.size() - suffix.size(), suffix.size(), suffix) == 0)) {
      if (!found || ((w.maximized || w.fullscreen) && !(found->maximized || found->fullscreen))) found = &w;
    }
  }
  return found;
}

// What the user sees of a window (0: the whole screen), RGBA top row first; empty when it
// cannot be read.
inline cv::Mat4b Pixels(const ManagedDisplay& display, unsigned long window = 0, int width = 1920, int height = 1080) {
  const std::vector<std::uint32_t> rgb = ScreenPixels(window, width, height, display.name());
  cv::Mat4b pixels;
  if (rgb.size() != std::size_t(width) * std::size_t(height)) return pixels;
  pixels.create(height, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      pixels(y, x) = cv::Vec4b((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
    }
  return pixels;
}
inline cv::Mat4b Screen(const ManagedDisplay& display) { return Pixels(display); }

inline void SavePicture(const cv::Mat4b& pixels, const std::string& name) {
  write_file(artefact_path(name).string(),
             encode_png(rgba_picture(pixels.cols, pixels.rows, [&](int x, int y) { return pixels(y, x); })));
}

// Which pixels a box is made of.
using PixelTest = std::function<bool(const cv::Vec4b&)>;

// Near white, as text on the program's dark panels.
inline bool Light(const cv::Vec4b& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

inline PixelTest Exactly(const cv::Vec4b& colour) {
  return [colour](const cv::Vec4b& pixel) { return pixel == colour; };
}

// The box of the pixels that pass `test`, or of exactly `colour`; empty when there is none.
inline cv::Rect BoxOf(const cv::Mat4b& pixels, const PixelTest& test) {
  cv::Rect box;
  for (int y = 0; y < pixels.rows; ++y)
    for (int x = 0; x < pixels.cols; ++x)
      if (test(pixels(y, x))) box |= cv::Rect(x, y, 1, 1);
  return box;
}
inline cv::Rect BoxOf(const cv::Mat4b& pixels, const cv::Vec4b& colour) { return BoxOf(pixels, Exactly(colour)); }

// The screen above the creator's item details, which show the selected item's picture as well.
const cv::Rect kAboveDetails(0, 0, 1920, 955);

// Reads the screen every 100 ms until the box of the pixels that pass `colour` (within `area`, an
// empty one standing for the whole screen) satisfies `good` or `seconds` have passed; the last box,
// and in `screen` the screen it was found on.
inline cv::Rect WaitForBox(const ManagedDisplay& display, const PixelTest& colour, const std::function<bool(const cv::Rect&)>& good,
                    cv::Mat4b& screen, int seconds = 20, const cv::Rect& area = cv::Rect()) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  cv::Rect box;
  for (;;) {
    screen = Screen(display);
    box = area.empty() || screen.empty() ? BoxOf(screen, colour) : BoxOf(screen(area), colour) + area.tl();
    if (good(box) || std::chrono::steady_clock::now() >= end) return box;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Whether `done` holds within `seconds`, asked every 200 ms: a loaded machine draws late.
inline bool Eventually(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The screen's `area` once it has stopped changing (a menu opened, say): the same in three
// readings 150 ms apart, or the last reading after 6 s.
inline cv::Mat4b StillScreen(const ManagedDisplay& display, const cv::Rect& area = cv::Rect(0, 0, 1920, 1080)) {
  cv::Mat4b before = Screen(display)(area).clone();
  for (int i = 0, still = 0; i < 40 && still < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cv::Mat4b now = Screen(display)(area).clone();
    still = cv::norm(now, before, cv::NORM_L1) == 0 ? still + 1 : 0;
    before = now;
  }
  return before;
}

// The splash window's colours, and where its logotype stands.
const cv::Vec4b kSplashBand(27, 48, 83, 255);
const cv::Vec4b kSplashBar(40, 180, 230, 255);
const cv::Rect kSplashLogo(293, 66, 420, 68);

// The width of the progress bar in a picture of the splash window (1006 x 200): above the status
// line and beside the logotype every pixel is the band's or the bar's, the bar's from the left
// edge on and equally wide in every row, and the logotype is white. -1 when the picture is not
// such a splash (not painted yet, or wrong).
inline int SplashBar(const cv::Mat4b& picture) {
  if (picture.cols != 1006 || picture.rows != 200 || picture(119, 324) != cv::Vec4b(255, 255, 255, 255)) return -1;
  int bar = 0;
  while (bar < picture.cols && picture(0, bar) == kSplashBar) ++bar;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < picture.cols; ++x)
      if (!kSplashLogo.contains(cv::Point(x, y)) && picture(y, x) != (x < bar ? kSplashBar : kSplashBand)) return -1;
  return bar;
}

// Whether the status line under the logotype holds white text.
inline bool SplashStatusShown(const cv::Mat4b& picture) {
  int white = 0;
  for (int y = 160; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x) white += picture(y, x) == cv::Vec4b(255, 255, 255, 255);
  return white > 20;
}

// The program that drags files as a file manager does, beside the tests.
inline fs::path drag_files() { return fs::read_symlink("/proc/self/exe").parent_path() / "drag_files"; }

// xdotool's steps that walk the pointer from `from` to `to` in ten moves.
inline void walk_pointer(std::vector<std::string>& steps, const cv::Point& from, const cv::Point& to) {
  for (int i = 1; i <= 10; ++i) {
    const cv::Point p = from + (to - from) * i / 10;
    steps.insert(steps.end(), {"mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.05"});
  }
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"wm", "tmp", "runtime", "config"}) fs::create_directories(dir_ / folder);
    fs::permissions(dir_ / "runtime", fs::owner_all);
    display_ = std::make_unique<ManagedDisplay>(dir_ / "wm");
    ASSERT_TRUE(display_->started()) << read_file(dir_ / "wm" / "xvfb.log") << read_file(dir_ / "wm" / "openbox.log");
  }
  // A sanitized program that reports a fault ends there, and its windows with it: the report
  // fails the test, whatever the test read from the screen after.
  void TearDown() override {
    expect_no_sanitizer_report();
    // Nothing that the test started runs on into the removal of its folders (a program's web
    // engine writes its caches there as it ends).
    const std::vector<std::string> left = processes_with("HOME=" + dir_.path().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
  }
  void expect_no_sanitizer_report() const {
    const std::string err = read_file(dir_ / "err.txt");
    for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer"}) {
      const size_t at = err.find(mark);
      if (at != std::string::npos) ADD_FAILURE() << "the program's sanitizer reported:\n" << err.substr(at > 200 ? at - 200 : 0, 6000);
    }
  }

  fs::path data_dir() const { return dir_ / "data" / "BRENNIX DESIGN" / "YOREVA RS2"; }
  void write_settings(const std::string& json) const {
    fs::create_directories(data_dir());
    write_file(data_dir() / "Setting.json", json);
  }
  std::string out() const { return read_file(dir_ / "out.txt"); }
  std::string log(const char* name) const { return read_file(data_dir() / name); }

  std::unique_ptr<Process> start(const std::vector<std::string>& args, const std::string& lang = "C.UTF-8",
                                 const fs::path& exe = program(), const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environment(lang);
    env.insert(env.end(), more_env.begin(), more_env.end());
    seen_.clear();
    expect_no_sanitizer_report();  // of the program started before, whose output this one replaces
    auto process = std::make_unique<Process>(argv, env, dir_ / "out.txt", dir_ / "err.txt");
    EXPECT_TRUE(process->started());
    return process;
  }

  // The environment of a program started on the test's display with the test's folders.
  std::vector<std::string> environment(const std::string& lang = "C.UTF-8") const {
    const std::string home = dir_.path().string();
    std::vector<std::string> env = {
        "DISPLAY=" + display_->name(),        "HOME=" + home,
        "XDG_DATA_HOME=" + home + "/data",    "XDG_CACHE_HOME=" + home + "/cache",
        "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home + "/runtime",
        "TMPDIR=" + home + "/tmp",            "LANG=" + lang,
        "NO_AT_BRIDGE=1",
        path_prefix_.empty() ? search_path() : "PATH=" + path_prefix_ + ":" + search_path().substr(5),
    };
    // Under a sanitizer the program runs with the tests' options and suppressions.
    const std::vector<std::string> sanitizers = sanitizer_options();
    env.insert(env.end(), sanitizers.begin(), sanitizers.end());
    return env;
  }

  // Looks at the managed windows every few milliseconds until `done` holds for them, `ms` have
  // passed or the process ended; remembers every window seen, with its first size.
  bool watch(Process& process, const std::function<bool(const Windows&)>& done, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const Windows now = display_->windows();
      for (const auto& w : now) seen_.emplace(w.name, w);
      if (done(now)) return true;
      int code = 0;
      if (process.ended(code) || std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The main window, maximised by the window manager, with the splash window gone.
  bool wait_for_main(Process& process) {
    return watch(process, [](const Windows& windows) {
      const Window* main = find_main(windows);
      return main && main->maximized && !find(windows, "YOREVA Loading");
    });
  }

  // Waits for a window of that name, which `window` then describes.
  bool wait_for_window(Process& process, const std::string& name, Window& window) {
    return watch(process, [&](const Windows& windows) {
      const Window* found = find(windows, name);
      if (found) window = *found;
      return found != nullptr;
    });
  }
  // Waits until no window of that name is left.
  bool wait_for_no_window(Process& process, const std::string& name) {
    return watch(process, [&](const Windows& windows) { return find(windows, name) == nullptr; });
  }

  // The Home window, the last of start-up, is there and has the focus that the window manager
  // gives a new window: from then on keys sent to the main window stay there (sent before, they
  // can go to the Home window as it takes the focus).
  bool wait_for_home(Process& process) {
    return watch(process, [&](const Windows& windows) {
      const Window* home = find(windows, "HOME");
      return home && display_->active_window() == home->id;
    });
  }

  // A browser that notes each address it is asked to open, a line each, in the file it answers:
  // the desktop's default handler of web addresses, and xdg-open first on the search path.
  fs::path install_noting_browser() {
    const fs::path browser = dir_ / "bin" / "xdg-open";
    const fs::path opened = dir_ / "opened.txt";
    fs::create_directories(browser.parent_path());
    write_file(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(browser, fs::owner_all);
    fs::create_directories(dir_ / "data" / "applications");
    write_file(dir_ / "data" / "applications" / "test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + browser.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_file(dir_ / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
               "x-scheme-handler/https=test-browser.desktop\n");
    path_prefix_ = browser.parent_path().string();
    return opened;
  }

  // The main window's id now; 0 while there is none.
  unsigned long main_id() {
    const Windows windows = display_->windows();
    const Window* main = find_main(windows);
    return main ? main->id : 0;
  }

  // Closes the main window as a user does, through the window manager; the exit code. A window
  // that opens meanwhile (the page windows come last in start-up) may take the keys: they are
  // sent again while the main window is there.
  int close_main(Process& process) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const Windows windows = display_->windows();
      const Window* main = find_main(windows);
      if (main) display_->send_keys(main->id, "alt+F4");
      const int code = process.wait(main ? 6000 : 1000);
      if (code != -1) return code;
    }
    return -1;
  }

  // Drags `file` with the pointer from the tests' file-drag program (its yellow window, which
  // it opens at the top left) to `target` on the screen, as from a file manager, and waits for
  // the drag to end; what the drag program printed ("drag result 2" for a copy), or why there
  // was no drag.
  std::string drag_file_to(const fs::path& file, const cv::Point& target) {
    Process drag({drag_files().string(), file.string()}, environment(), dir_ / "drag.txt", dir_ / "drag-err.txt");
    if (!drag.started()) return "the drag program did not start";
    cv::Mat4b screen;
    const cv::Rect source =
        WaitForBox(*display_, Exactly(cv::Vec4b(255, 255, 0, 255)), [](const cv::Rect& box) { return box.width >= 100; }, screen);
    if (source.width < 100) return "no drag window: " + read_file(dir_ / "drag-err.txt");
    const cv::Point grip = (source.tl() + source.br()) / 2;
    std::vector<std::string> steps = {"mousemove", std::to_string(grip.x), std::to_string(grip.y), "sleep", "0.3",
                                      "mousedown", "1", "sleep", "0.3"};
    walk_pointer(steps, grip, target);
    steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
    if (!display_->xdotool(steps)) return "xdotool failed";
    if (drag.wait(10000) == -1) return "the drag did not end";
    return read_file(dir_ / "drag.txt");
  }

  TempDir dir_;
  std::unique_ptr<ManagedDisplay> display_;
  SeenWindows seen_;
  std::string path_prefix_;  // folders searched for programs before the test's own search path
};

// A song kept as a folder, with one scene (id "1") of four 4/4 bars at `bpm` holding `icons`,
// and `cues` on its timeline.
inline void write_song(const fs::path& folder, float bpm = 120.0f,
                       const std::vector<core::model::YorevaSoundSet::Icon>& icons = {},
                       const std::vector<core::model::YorevaSoundSet::Q>& cues = {}) {
  fs::create_directories(folder);
  core::model::YorevaSoundSet record;
  core::model::YorevaSoundSet::Scene scene;
  scene.id = "1";
  scene.name = L"Scene   1";
  scene.loop.beats = 4;
  scene.loop.bars = 4;
  scene.loop.bpm = bpm;
  scene.icons = icons;
  record.scenes.push_back(scene);
  record.timeline = cues;
  ASSERT_EQ(core::model::yss::save(std::make_shared<core::ResourceDir>(from_utf8(folder.string())), record), 0);
}

const cv::Vec4b kMagenta(255, 0, 255, 255);

inline core::model::YorevaSoundSet::Icon write_square_song(const fs::path& song) {
  core::model::YorevaSoundSet::Icon icon;
  icon.id = "icon-1";
  icon.name = L"Square";
  icon.image = L"square.png";
  icon.position = core::Rect2f{1400, 300, 300, 300};
  write_song(song, 97.0f, {icon});
  write_file(song / "square.png", encode_png(rgba_picture(64, 64, [&](int, int) { return kMagenta; })));
  return icon;
}

// Where a point of the stage (in its units) shows on the screen, from the box of the square
// song's icon (300 units wide at (1400, 300)).
inline cv::Point StageOnScreen(const cv::Rect& square, double x, double y) {
  const double scale = square.width / 300.0;
  return cv::Point(static_cast<int>(std::lround(square.x + (x - 1400) * scale)),
                   static_cast<int>(std::lround(square.y + (y - 300) * scale)));
}

inline bool IsSquare(const cv::Rect& box) { return box.width > 50 && std::abs(box.width - box.height) <= 2; }

// The song's square icon (magenta) once the creator's layout has settled: the panels around the
// stage lay themselves out after the first frames are drawn, and the stage moves and shrinks
// meanwhile, so the square counts only once it has stood still for a second. In `screen` the last
// screen read; the box is not square when it never settled within `seconds`.
inline cv::Rect WaitForSquare(const ManagedDisplay& display, cv::Mat4b& screen, int seconds = 30) {
  cv::Rect last;
  int still = 0;
  const cv::Rect box = WaitForBox(
      display, Exactly(kMagenta),
      [&](const cv::Rect& now) {
        still = IsSquare(now) && now == last ? still + 1 : 0;
        last = now;
        return still >= 10;
      },
      screen, seconds, kAboveDetails);
  return still >= 10 ? box : cv::Rect();
}

// Reads the screen every 100 ms until every pixel of `area` passes `test`; false when that has
// not happened within `seconds`.
inline bool WaitForArea(const ManagedDisplay& display, const cv::Rect& area, const PixelTest& test, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const cv::Mat4b screen = Screen(display);
    bool all = !screen.empty();
    for (int y = area.y; all && y < area.br().y; ++y)
      for (int x = area.x; all && x < area.br().x; ++x) all = test(screen(y, x));
    if (all) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The stage's context menu on the song's square icon, opened by the right button at `icon` and,
// once it shows (white beside the pointer, where the icon is magenta), worked by the arrow keys:
// `entry` is the entry's place in the menu, counted from 1.
inline bool ChooseFromIconMenu(ManagedDisplay& display, const cv::Point& icon, int entry) {
  if (!display.xdotool({"mousemove", std::to_string(icon.x), std::to_string(icon.y), "sleep", "0.3", "click", "3"}))
    return false;
  if (!WaitForArea(display, cv::Rect(icon.x + 8, icon.y + 8, 10, 80), Exactly(cv::Vec4b(255, 255, 255, 255)))) {
    std::cerr << "the context menu did not show\n";
    SavePicture(Screen(display), "context_menu_missing.png");
    return false;
  }
  std::vector<std::string> steps;
  for (int i = 0; i < entry; ++i) steps.insert(steps.end(), {"key", "Down", "sleep", "0.1"});
  steps.insert(steps.end(), {"key", "Return"});
  return display.xdotool(steps);
}

}  // namespace yoreva::testing
