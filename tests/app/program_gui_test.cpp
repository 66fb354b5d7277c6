// The program as a user starts it: the built executable on a virtual display of its own with a
// window manager, its folders in a temporary home, driven by keys, read back through its windows,
// its standard output and its logs.
#include "common/ui/ywStaticText.h"
#include "common/util/Utf.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "core/model/KeyEvent.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "core/media/PngFixtures.h"
#include "tests/app/creator/SourceFixtures.h"
#include "support/HttpsServer.h"
#include "support/ManagedDisplay.h"
#include "support/ScreenPixels.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"
#include "tests/app/ProgramFixture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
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
namespace {

// Places in the "Device Settings" window, from its top-left corner (read off its pictures).
const cv::Point kCameraTab(45, 19);
const cv::Point kAudioTab(121, 19);
const cv::Point kDriverChoice(204, 74);
const cv::Point kNextItem(0, 30);  // from the chosen entry of an open choice to the entry below
const cv::Point kPropertiesButton(146, 348);

TEST_F(ProgramTest, StartsBehindItsSplashShowsTheMainWindowAndEndsWhenClosed) {
  auto process = start({"--disable_exit_confirmation", "--lang", "en"});
  // The splash as it stands on the screen while the devices open and the main window is built:
  // every picture of it read back shows the band with the bar at one of the steps of start-up.
  std::set<int> bars;
  cv::Mat4b splash;
  ASSERT_TRUE(watch(*process, [&](const Windows& windows) {
    if (const Window* w = find(windows, "YOREVA Loading")) {
      const cv::Mat4b picture = Pixels(*display_, w->id, 1006, 200);
      const int bar = SplashBar(picture);
      if (bar >= 0) {
        bars.insert(bar);
        splash = picture;
        // Each step of the bar comes with its status ("Initializing devices" and on).
        if (bar > 0) {
          EXPECT_TRUE(SplashStatusShown(picture)) << bar;
        }
      }
    }
    const Window* main = find_main(windows);
    return main && main->maximized && !find(windows, "YOREVA Loading");
  })) << out() << read_file(dir_ / "err.txt");
  ASSERT_TRUE(seen_.count("YOREVA Loading"));
  EXPECT_EQ(seen_["YOREVA Loading"].width, 1006);
  EXPECT_EQ(seen_["YOREVA Loading"].height, 200);
  ASSERT_FALSE(bars.empty()) << "no painted splash seen";
  if (!splash.empty()) SavePicture(splash, "program_splash.png");
  for (const int bar : bars) EXPECT_TRUE(bar == 0 || bar == 503 || bar == 603 || bar == 704) << bar;
  EXPECT_EQ(close_main(*process), 0) << read_file(dir_ / "err.txt");
  // The toolkit had all it needed: it warned of nothing (such as a theme's picture without a loader
  // for its kind).
  const std::string err = read_file(dir_ / "err.txt");
  for (const char* mark : {"Gtk-WARNING", "Gtk-CRITICAL", "Gdk-WARNING", "Gdk-CRITICAL", "GdkPixbuf-WARNING"}) {
    EXPECT_EQ(err.find(mark), std::string::npos) << err;
  }

  // The boot log holds the records from the first one to the settings read, and only those.
  const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6})";
  const auto boot = lines_of(log("yorevaboot.log"));
  ASSERT_EQ(boot.size(), 5u) << log("yorevaboot.log");
  EXPECT_TRUE(std::regex_match(boot[0], std::regex(stamp + R"( \[Info\] \[app\] Yoreva boot begin)"))) << boot[0];
  EXPECT_TRUE(std::regex_match(boot[1], std::regex(stamp + R"( \[Info\] \[app\] system_dir )" +
                                                   program().parent_path().string())))
      << boot[1];
  EXPECT_TRUE(std::regex_match(boot[3], std::regex(stamp + R"( \[Error\] \[config\] Could not load config file .*Setting.json.*)")))
      << boot[3];
  EXPECT_TRUE(std::regex_match(boot[4], std::regex(stamp + R"( \[Info\] \[app\] Yoreva bootlog end)"))) << boot[4];

  const std::string main_log = log("yoreva.log");
  for (const char* boot_record : {"Yoreva boot begin", "system_dir", "Could not load config file", "bootlog end"}) {
    EXPECT_EQ(main_log.find(boot_record), std::string::npos) << boot_record;
  }
  EXPECT_TRUE(std::regex_search(main_log, std::regex(stamp + R"( \(0x[0-9a-f]+\) \[Info\] \[frame\] engine started)")));
  EXPECT_EQ(main_log.find("Cannot load resource file"), std::string::npos);
  EXPECT_NE(main_log.find("[frame] ShowWelcomeDialog"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "Documents" / "YOREVA" / "rec"));

  // Both logs start empty at every start.
  auto again = start({"--disable_exit_confirmation", "--lang", "en"});
  ASSERT_TRUE(wait_for_main(*again)) << out();
  EXPECT_EQ(close_main(*again), 0);
  EXPECT_EQ(lines_of(log("yorevaboot.log")).size(), 5u);
  const std::string second = log("yoreva.log");
  EXPECT_EQ(second.find("engine started"), second.rfind("engine started"));
}

TEST_F(ProgramTest, OnADisplayScaledTwiceTheSplashHasTwiceThePixels) {
  auto process = start({"--disable_exit_confirmation"}, "C.UTF-8", program(), {"GDK_SCALE=2"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);
  ASSERT_TRUE(seen_.count("YOREVA Loading"));
  EXPECT_EQ(seen_["YOREVA Loading"].width, 2012);
  EXPECT_EQ(seen_["YOREVA Loading"].height, 400);
}

TEST_F(ProgramTest, ABadCommandLineEndsWithTheUsageAndNoWindow) {
  const std::vector<std::vector<std::string>> cases = {{"--no_such_option"}, {"a.yss", "b.yss"}, {"--select", "x"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    auto process = start(args);
    EXPECT_FALSE(watch(*process, [](const Windows& windows) { return !windows.empty(); }));
    const int code = process->wait(30000);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    const std::string text = out();
    EXPECT_NE(text.find("parsing command line args error:"), std::string::npos) << text;
    for (const char* option : {"--input_file", "--fullscreen_edit", "--select", "--lang"}) {
      EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(text.find("appcast_url"), std::string::npos);
    EXPECT_EQ(text.find("experimental"), std::string::npos);
  }
}

TEST_F(ProgramTest, TheSeverityOfTheSettingsKeepsInfoOutOfTheMainLogButNotOffTheStandardOutput) {
  write_settings(R"({"logging":{"severity":"3"}})");
  auto process = start({"--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_NE(out().find("[frame] engine started"), std::string::npos);
  const std::string main_log = log("yoreva.log");
  EXPECT_EQ(main_log.find("[Info]"), std::string::npos) << main_log;
  EXPECT_EQ(main_log.find("engine started"), std::string::npos);
}


TEST_F(ProgramTest, ASongFromTheCommandLineLoadsBehindTheSplash) {
  const fs::path song = dir_ / "My Song.YSS";
  write_song(song);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", "--timeline", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);

  std::vector<std::string> statuses;
  std::string after;
  for (const auto& line : lines_of(out())) {
    const auto at = line.find("[splash] ");
    if (at != std::string::npos) statuses.push_back(line.substr(at + 9));
    if (!statuses.empty() && line.rfind("[frame] ", 0) == 0) after += line + "\n";
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Loading local files", "Initializing devices", "Loading image libraries",
                                                "Loading sound libraries", "", "Loading YOREVA song file"}));
  EXPECT_NE(after.find("[frame] SetProject " + song.string() + "\n[frame] SetUIMode 1\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("Dialog"), std::string::npos) << after;
  EXPECT_NE(log("creator_recent_files.json").find("My Song"), std::string::npos);
}

TEST_F(ProgramTest, ASetlistFromTheCommandLineSelectsTheSongThatSelectNames) {
  // A setlist kept as a folder, holding its three songs.
  const fs::path setlist = dir_ / "Show.YPL";
  core::model::YorevaPlaylist::Playlist record;
  for (const char* song : {"one", "two", "three"}) {
    write_song(setlist / (std::string(song) + ".yss"));
    record.playlist.push_back({from_utf8(song), from_utf8(song) + L".yss", core::KeyEvent()});
  }
  ASSERT_EQ(core::model::yss::save_playlist(std::make_shared<core::ResourceDir>(from_utf8(setlist.string())), record), 0);

  const struct {
    const char* select;
    const char* song;
  } cases[] = {{"2", "three"}, {"3", "none"}, {"-1", "none"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    auto process = start({"--disable_exit_confirmation", "--timeline", "--select", c.select, setlist.string()});
    ASSERT_TRUE(wait_for_main(*process)) << out();
    EXPECT_EQ(close_main(*process), 0);
    const std::string text = out();
    EXPECT_NE(text.find("[splash] Loading YOREVA Setlist file"), std::string::npos);
    EXPECT_NE(text.find("[frame] SetProject " + setlist.string() + " song " + c.song + "\n"), std::string::npos) << text;
    // The timeline view is the creator's: a setlist leaves it alone.
    EXPECT_EQ(text.find("SetUIMode 1"), std::string::npos);
    EXPECT_EQ(text.find("Dialog"), std::string::npos);
  }
  EXPECT_NE(log("player_recent_files.json").find("Show"), std::string::npos);
}

// Pixels of a message box's body: light grey; its text: dark.
bool Dark(const cv::Vec4b& p) { return p[0] < 120 && p[1] < 120 && p[2] < 120; }

// A message box's picture once it is painted (its body mostly light), with its light and dark
// pixel counts; the last picture read when it is not painted within five seconds.
cv::Mat4b PaintedBox(const ManagedDisplay& display, const Window& box, int& light, int& dark) {
  cv::Mat4b picture;
  light = dark = 0;
  for (int i = 0; i < 200 && light * 2 <= box.width * box.height; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    picture = Pixels(display, box.id, box.width, box.height);
    light = dark = 0;
    for (const cv::Vec4b& p : cv::Mat_<cv::Vec4b>(picture)) {
      light += Light(p);
      dark += Dark(p);
    }
  }
  return picture;
}

TEST_F(ProgramTest, ABrokenSongShowsItsBoxAndStartUpGoesOn) {
  const fs::path song = dir_ / "broken.yss";
  write_file(song, "not a song");
  const struct {
    const char* system;
    const char* lang;
    const char* picture;
  } cases[] = {{"C.UTF-8", "en", "program_open_file_box_en.png"}, {"ja_JP.UTF-8", "de", "program_open_file_box_ja.png"}};
  std::vector<cv::Mat4b> boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    auto process = start({"--disable_exit_confirmation", "--lang", c.lang, song.string()}, c.system);
    // The box comes before the main window shows, over the splash window.
    ASSERT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "YOREVA") != nullptr; })) << out();
    const Windows windows = display_->windows();
    ASSERT_TRUE(find(windows, "YOREVA"));
    const Window box = *find(windows, "YOREVA");
    EXPECT_FALSE(box.maximized);
    EXPECT_TRUE(find(windows, "YOREVA Loading"));
    // Once painted, the box is a light body with its message and its button in dark text.
    int light = 0, dark = 0;
    const cv::Mat4b picture = PaintedBox(*display_, box, light, dark);
    ASSERT_FALSE(picture.empty());
    SavePicture(picture, c.picture);
    EXPECT_GT(light * 2, box.width * box.height) << "the box was not painted";
    EXPECT_GT(dark, 100);
    boxes.push_back(picture);
    // The detail goes to the log, not into the box.
    EXPECT_NE(out().find("[app] Failed to open the file. (failed to load file)"), std::string::npos) << out();

    EXPECT_TRUE(display_->send_keys(box.id, "Return"));
    ASSERT_TRUE(wait_for_main(*process)) << out();
    EXPECT_EQ(close_main(*process), 0);
    const std::string text = out();
    EXPECT_NE(text.find("[frame] ShowWelcomeDialog"), std::string::npos);
    EXPECT_EQ(text.find("[frame] SetProject"), std::string::npos);
  }
  // The Japanese box says something else than the English one.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].size() != boxes[1].size() || cv::norm(boxes[0], boxes[1], cv::NORM_L1) > 0);
}

TEST_F(ProgramTest, AnUnknownLanguageOnAJapaneseSystemIsJapanese) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  auto process = start({"--disable_exit_confirmation", "--lang", "de", "--start", "--fullscreen"}, "ja_JP.UTF-8");
  ASSERT_TRUE(wait_for_main(*process)) << out();
  // The Home window, under its Japanese title.
  EXPECT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "ホーム") != nullptr; }, 10000));
  EXPECT_EQ(close_main(*process), 0);
  const std::string text = out();
  EXPECT_NE(text.find("[splash] ローカルファイルを読み込んでいます"), std::string::npos) << text;
  EXPECT_NE(text.find("[splash] サウンドライブラリを読み込んでいます"), std::string::npos);
  // The performance starts at once; full screen comes afterwards, from the event loop.
  EXPECT_NE(text.find("[frame] ShowHomeDialog\n[frame] StartPerformance\n"), std::string::npos) << text;
  EXPECT_GT(text.find("[frame] SetFullScreenMode 1"), text.find("[frame] StartPerformance"));
  EXPECT_NE(text.find("[frame] SetFullScreenMode 1"), std::string::npos);
}

// The menu bar, and the File menu opened from the keyboard, on an English and a Japanese system:
// the Japanese pictures are kept to be looked at (they need a Japanese font on the display).
TEST_F(ProgramTest, OnAJapaneseSystemTheMenusAreJapanese) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const struct {
    const char* system;
    const char* home;  // the Home window's title
    const char* picture;
  } cases[] = {{"C.UTF-8", "HOME", "program_menus_en.png"}, {"ja_JP.UTF-8", "ホーム", "program_menus_ja.png"}};
  std::vector<cv::Mat4b> menus;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    auto process = start({"--disable_exit_confirmation"}, c.system);
    ASSERT_TRUE(wait_for_main(*process)) << out();
    // The Home window, the last of start-up, holds the focus: from then on keys stay where sent.
    ASSERT_TRUE(watch(*process, [&](const Windows& windows) {
      const Window* home = find(windows, c.home);
      return home && display_->active_window() == home->id;
    })) << out();
    // Alt+F opens the File menu in either language ("&File", "ファイル(&F)").
    ASSERT_TRUE(display_->send_keys(main_id(), "alt+f"));
    // The menu is open once the screen stops changing.
    const cv::Mat4b now = StillScreen(*display_, cv::Rect(0, 0, 700, 450));
    SavePicture(now, c.picture);
    menus.push_back(now);
    ASSERT_TRUE(display_->xdotool({"key", "Escape"}));
    EXPECT_EQ(close_main(*process), 0);
  }
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_GT(cv::norm(menus[0], menus[1], cv::NORM_L1), 0) << "the Japanese menus look like the English ones";
}

TEST_F(ProgramTest, WithoutTheResourceArchiveStartUpGoesOn) {
  // The program alone in a folder of its own, with its catalogs but without "yoreva.resource".
  const fs::path install = dir_ / "install";
  fs::create_directories(install / "ja" / "LC_MESSAGES");
  boost::system::error_code ec;
  fs::create_hard_link(program(), install / "YOREVA", ec);
  if (ec) fs::copy_file(program(), install / "YOREVA");
  fs::copy_file(program().parent_path() / "ja" / "LC_MESSAGES" / "yoreva.mo", install / "ja" / "LC_MESSAGES" / "yoreva.mo");
  auto process = start({"--disable_exit_confirmation"}, "C.UTF-8", install / "YOREVA");
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_NE(log("yoreva.log").find("[Error] Cannot load resource file"), std::string::npos);
  EXPECT_NE(log("yorevaboot.log").find("system_dir " + install.string()), std::string::npos);
}

// The program copied into a folder of its own with its files, and with `helper` (a path, or none
// when empty) as its "yoreva Helper".
fs::path Install(const fs::path& install, const fs::path& helper) {
  fs::create_directories(install / "ja" / "LC_MESSAGES");
  const fs::path built = program().parent_path();
  for (const char* file : {"YOREVA", "yoreva.resource", "yoreva_ui.bin", "ja/LC_MESSAGES/yoreva.mo"}) {
    boost::system::error_code ec;
    fs::create_hard_link(built / file, install / file, ec);
    if (ec) fs::copy_file(built / file, install / file);
  }
  if (!helper.empty()) fs::copy_file(helper, install / "yoreva Helper");
  return install / "YOREVA";
}

TEST_F(ProgramTest, TheBrowserRuntimeStartsWithTheProgramAndStopsOnceWhenItEnds) {
  auto process = start({"--disable_exit_confirmation", "--lang", "en"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  const Windows windows = display_->windows();
  ASSERT_TRUE(find_main(windows));
  SavePicture(Screen(*display_), "program_with_runtime.png");
  EXPECT_EQ(close_main(*process), 0) << read_file(dir_ / "err.txt");
  const std::string text = out();
  EXPECT_EQ(text.find("[cef] CefShutdown"), text.rfind("[cef] CefShutdown"));
  EXPECT_NE(text.find("[cef] CefShutdown"), std::string::npos) << text;
  // The runtime's log: started with the subprocess, and stopped.
  const std::string cef = log("cef_debug.log");
  EXPECT_NE(cef.find("[cef] started"), std::string::npos) << cef;
  EXPECT_NE(cef.find("[cef] shut down"), std::string::npos) << cef;
  EXPECT_EQ(cef.find("pages lack cefQuery"), std::string::npos) << cef;
  EXPECT_TRUE(fs::is_directory(dir_ / "cache" / "BRENNIX DESIGN" / "YOREVA RS2" / "cef"));
}

TEST_F(ProgramTest, WithoutItsHelperTheProgramStillComesUpAndItsLogSaysThatPagesLackTheQueryFunctions) {
  const fs::path exe = Install(dir_ / "install", fs::path());
  auto process = start({"--disable_exit_confirmation", "--lang", "en"}, "C.UTF-8", exe);
  ASSERT_TRUE(wait_for_main(*process)) << out();
  SavePicture(Screen(*display_), "program_without_helper.png");
  EXPECT_EQ(close_main(*process), 0) << read_file(dir_ / "err.txt");
  const std::string cef = log("cef_debug.log");
  EXPECT_NE(cef.find("yoreva Helper\" could not run as a renderer"), std::string::npos) << cef;
  EXPECT_NE(cef.find("pages lack cefQuery"), std::string::npos) << cef;
  const std::string text = out();
  EXPECT_NE(text.find("[cef] CefShutdown"), std::string::npos);
  EXPECT_EQ(text.find("[cef] CefShutdown"), text.rfind("[cef] CefShutdown"));
}

TEST_F(ProgramTest, ARuntimeThatDoesNotStartShowsItsBoxAndTheProgramEndsWithoutStoppingIt) {
  // A helper of another interface version: the runtime refuses to start.
  write_file(dir_ / "other Helper", "#!/bin/sh\necho 'cef-renderer-interface 0'\n");
  fs::permissions(dir_ / "other Helper", fs::owner_all);
  const fs::path exe = Install(dir_ / "install", dir_ / "other Helper");
  auto process = start({"--disable_exit_confirmation", "--lang", "en"}, "C.UTF-8", exe);
  ASSERT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "YOREVA") != nullptr; })) << out();
  const Window box = *find(display_->windows(), "YOREVA");
  EXPECT_FALSE(box.maximized);
  // The box, painted: a light body with its message and button in dark text.
  int light = 0, dark = 0;
  const cv::Mat4b picture = PaintedBox(*display_, box, light, dark);
  ASSERT_FALSE(picture.empty());
  SavePicture(picture, "program_runtime_failed_box.png");
  EXPECT_GT(light * 2, box.width * box.height);
  EXPECT_GT(dark, 100);
  EXPECT_TRUE(display_->send_keys(box.id, "Return"));
  const int code = process->wait(15000);
  EXPECT_NE(code, -1);
  EXPECT_NE(code, 0);
  // Neither the splash nor the main window came, and the runtime was never stopped.
  EXPECT_FALSE(seen_.count("YOREVA Loading"));
  const std::string text = out();
  EXPECT_EQ(text.find("[cef] CefShutdown"), std::string::npos) << text;
  EXPECT_EQ(text.find("engine started"), std::string::npos);
  EXPECT_NE(log("cef_debug.log").find("of another interface"), std::string::npos) << log("cef_debug.log");
}

TEST_F(ProgramTest, AFileOfAnotherKindOpensNothingAndTheWelcomePageShows) {
  const fs::path notes = dir_ / "notes.txt";
  write_file(notes, "just notes");
  auto process = start({"--disable_exit_confirmation", "--lang", "en", notes.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);
  const std::string text = out();
  EXPECT_EQ(text.find("[splash] Loading"), text.find("[splash] Loading local files")) << text;
  EXPECT_EQ(text.find("[frame] SetProject"), std::string::npos);
  EXPECT_NE(text.find("[frame] ShowWelcomeDialog"), std::string::npos);
}

TEST_F(ProgramTest, FullScreenKeysGoThroughTheWindowManagerAndBackAndSpaceStarts) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process));
  const auto main_window = [this] {
    const Windows windows = display_->windows();
    const Window* main = find_main(windows);
    return main ? *main : Window();
  };
  const auto press = [&](const std::string& keys, bool fullscreen) {
    EXPECT_TRUE(display_->send_keys(main_window().id, keys)) << keys;
    return watch(*process, [&](const Windows& windows) {
      const Window* main = find_main(windows);
      return main && main->fullscreen == fullscreen && (!fullscreen || (main->width == 1920 && main->height == 1080));
    }, 10000);
  };
  EXPECT_TRUE(press("F11", true));
  EXPECT_TRUE(press("F11", false));
  EXPECT_TRUE(watch(*process, [&](const Windows& windows) {
    const Window* main = find_main(windows);
    return main && main->maximized;
  }, 10000)) << "back to the maximised window";
  EXPECT_TRUE(press("F11", true));
  EXPECT_TRUE(press("ctrl+F11", true));
  EXPECT_TRUE(press("Escape", false));
  // The space bar starts the performance.
  EXPECT_TRUE(display_->send_keys(main_window().id, "space"));
  EXPECT_TRUE(watch(*process, [this](const Windows&) { return out().find("[frame] StartPerformance") != std::string::npos; },
                    10000));
  EXPECT_EQ(close_main(*process), 0);
  std::string modes;
  for (const auto& line : lines_of(out())) {
    if (line.rfind("[frame] SetFullScreenMode", 0) == 0 || line.rfind("[frame] SetUIMode", 0) == 0) modes += line + "\n";
  }
  EXPECT_NE(modes.find("[frame] SetFullScreenMode 1\n[frame] SetFullScreenMode 0\n[frame] SetUIMode 0\n"
                       "[frame] SetFullScreenMode 1\n[frame] SetFullScreenMode 2\n[frame] SetUIMode 0\n"
                       "[frame] SetFullScreenMode 0\n[frame] SetUIMode 0\n"),
            std::string::npos)
      << modes;
}

// The tempo text as the control bar of the stage's holder draws it, drawn here with the same
// label: white on the bar's background in the bar's font at 7 points, centred in a label as wide
// as "000". Cut to its letters with two pixels of background around them; RGBA.
cv::Mat4b TempoText(const wxString& text) {
  const wxColour background(25, 25, 26);
  TestFrame frame(wxSize(200, 100));
  auto* bar = new wxWindow(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 100));
  bar->SetBackgroundColour(background);
  bar->SetForegroundColour(*wxWHITE);
  wxFont small = bar->GetFont();
  small.SetPointSize(7);
  bar->SetFont(small);
  auto* label = new ui::ywStaticText(bar, "000", wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "statictext");
  label->SetSize(label->GetBestSize());
  label->SetLabel(text);
  const wxImage image = Grab(label);
  cv::Mat4b pixels(image.GetHeight(), image.GetWidth());
  cv::Rect letters;
  for (int y = 0; y < pixels.rows; ++y)
    for (int x = 0; x < pixels.cols; ++x) {
      pixels(y, x) = cv::Vec4b(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y), 255);
      if (PixelAt(image, x, y) != background) letters |= cv::Rect(x, y, 1, 1);
    }
  if (letters.empty()) return cv::Mat4b();
  letters = (letters + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, pixels.cols, pixels.rows);
  return pixels(letters).clone();
}

// Where `part` stands best inside `area` of `picture`, and how far the pixels there are from its
// own: the sum of the squared differences over the part's own squared sum (0 for the same pixels).
struct Match {
  cv::Point at;
  double distance = 1.0;
};
Match BestMatch(const cv::Mat4b& picture, const cv::Rect& area, const cv::Mat4b& part) {
  Match best;
  const cv::Rect inside = area & cv::Rect(0, 0, picture.cols, picture.rows);
  if (part.empty() || inside.width < part.cols || inside.height < part.rows) return best;
  cv::Mat3b where, what;
  cv::cvtColor(picture(inside), where, cv::COLOR_RGBA2RGB);
  cv::cvtColor(part, what, cv::COLOR_RGBA2RGB);
  cv::Mat scores;
  cv::matchTemplate(where, what, scores, cv::TM_SQDIFF_NORMED);
  cv::minMaxLoc(scores, &best.distance, nullptr, &best.at);
  best.at += inside.tl();
  return best;
}

// A tempo text matches where its pixels differ from the drawn ones by at most this.
constexpr double kSameText = 0.01;

// Whether the control bar under the stage, in the right half of the bottom of the screen where
// it stands in both modes, shows `text` within 20 seconds; the last screen read is kept as `picture`.
bool ShowsTempo(const ManagedDisplay& display, const cv::Mat4b& text, const std::string& picture) {
  const cv::Rect bar(960, 900, 960, 180);
  cv::Mat4b screen;
  Match match;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = Screen(display);
    match = BestMatch(screen, bar, text);
  } while (match.distance > kSameText && std::chrono::steady_clock::now() < end);
  SavePicture(screen, picture);
  return match.distance <= kSameText;
}

TEST_F(ProgramTest, ASongStartedOnTheVirtualDevicesShowsTheCameraPictureWithTheSongsIconAndTempo) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  // The tempo texts as the control bar shows them.
  const cv::Mat4b text_97 = TempoText("97");
  const cv::Mat4b text_140 = TempoText("140");
  ASSERT_FALSE(text_97.empty());
  ASSERT_FALSE(text_140.empty());
  SavePicture(text_97, "stage_program_tempo_97.png");
  SavePicture(text_140, "stage_program_tempo_140.png");

  // Songs of one scene with one icon, at 97 and at 140 beats per minute: the icon is a magenta
  // square, on the stage's right half so that the Virtual Camera's moving shape shows beside it.
  const struct {
    float bpm;
    const cv::Mat4b& shown;
    const cv::Mat4b& other;
    const char* first;
    const char* second;
  } cases[] = {{97.0f, text_97, text_140, "stage_program_first.png", "stage_program_second.png"},
               {140.0f, text_140, text_97, "stage_program_140_first.png", "stage_program_140_second.png"}};
  const cv::Vec4b magenta(255, 0, 255, 255);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bpm);
    const fs::path song = dir_ / ("Stage " + std::to_string(int(c.bpm)) + ".yss");
    core::model::YorevaSoundSet::Icon icon;
    icon.id = "icon-1";
    icon.name = L"Square";
    icon.image = L"square.png";
    icon.position = core::Rect2f{1400, 300, 300, 300};
    write_song(song, c.bpm, {icon});
    write_file(song / "square.png", encode_png(rgba_picture(64, 64, [&](int, int) { return magenta; })));

    auto process = start({"--disable_exit_confirmation", "--lang", "en", "--start", song.string()});
    ASSERT_TRUE(wait_for_main(*process)) << out();
    // Once the playing song's first frames are drawn, the icon's square stands on the stage, as
    // large as its rectangle at the stage's scale: the square gives where the stage is, and the
    // control bar is the strip under it, where the tempo text shows the song's tempo.
    cv::Mat4b first;
    cv::Rect square, stage, bar;
    Match tempo;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      first = Screen(*display_);
      square = BoxOf(first, magenta);
      if (square.width > 50 && std::abs(square.width - square.height) <= 2) {
        const double scale = square.width / 300.0;
        stage = cv::Rect(int(square.x - 1400 * scale), int(square.y - 300 * scale), int(1920 * scale),
                         int(1080 * scale));
        bar = cv::Rect(stage.x, stage.br().y - 2, stage.width + 20, 40);
        tempo = BestMatch(first, bar, c.shown);
        if (tempo.distance <= kSameText) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(first.empty());
    SavePicture(first, c.first);
    ASSERT_GT(square.width, 50) << out();
    EXPECT_NEAR(square.width, square.height, 2);
    EXPECT_TRUE(cv::Rect(0, 0, 1920, 1080).contains(stage.tl()));
    EXPECT_LE(stage.br().x, 1920);
    EXPECT_LE(stage.br().y, 1080);
    EXPECT_LE(tempo.distance, kSameText) << "at " << tempo.at;
    // The other tempo's text is nowhere in the bar.
    const Match other = BestMatch(first, bar, c.other);
    EXPECT_GT(other.distance, 10 * kSameText) << "at " << other.at;

    // The camera picture moves: a later frame differs from the first on the stage, beside the
    // icon (the level bars of the control bar may move too, with the Virtual Input's signal).
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const cv::Mat4b second = Screen(*display_);
    SavePicture(second, c.second);
    int changed = 0;
    for (int y = stage.y; y < stage.br().y; ++y)
      for (int x = stage.x; x < stage.br().x; ++x)
        if (first(y, x) != second(y, x) && !square.contains(cv::Point(x, y))) ++changed;
    EXPECT_GT(changed, 500);
    EXPECT_EQ(close_main(*process), 0);
  }
}

// A setlist of two songs started with --select 1 --start: the second song, the only one with a
// cue, plays in the player's view, its play-head moving on in the timeline view above the stage.
TEST_F(ProgramTest, ASetlistStartedWithSelectPlaysThatSongInThePlayersTimeline) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path setlist = dir_ / "Show.ypl";
  core::model::YorevaPlaylist::Playlist record;
  for (const std::string song : {"one", "two"}) {
    const fs::path folder = setlist / (song + ".yss");
    fs::create_directories(folder);
    core::model::YorevaSoundSet document;
    core::model::YorevaSoundSet::Scene scene;
    scene.id = song;
    scene.name = from_utf8(song);
    scene.loop.beats = 4;
    scene.loop.bars = 4;
    scene.loop.bpm = 120.0f;
    document.scenes.push_back(scene);
    if (song == "two") document.timeline.push_back({scene.id, 0, core::KeyEvent(), 0});
    ASSERT_EQ(core::model::yss::save(std::make_shared<core::ResourceDir>(from_utf8(folder.string())), document), 0);
    record.playlist.push_back({from_utf8(song), from_utf8(song) + L".yss", core::KeyEvent()});
  }
  ASSERT_EQ(core::model::yss::save_playlist(std::make_shared<core::ResourceDir>(from_utf8(setlist.string())), record), 0);

  auto process = start({"--disable_exit_confirmation", "--lang", "en", "--select", "1", "--start", setlist.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  // The play-head's colour in the band above the stage, where the timeline view lies.
  const cv::Vec4b head(255, 192, 32, 255);
  const auto play_head = [&](cv::Mat4b& shown) {
    shown = Screen(*display_);
    return shown.empty() ? cv::Rect() : BoxOf(shown(cv::Rect(0, 0, 1920, 200)), head);
  };
  cv::Mat4b first;
  cv::Rect at;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && (at = play_head(first)).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_FALSE(at.empty()) << out();
  SavePicture(first, "player_program_first.png");
  cv::Mat4b later;
  cv::Rect moved = at;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (std::chrono::steady_clock::now() < until && (moved = play_head(later)).x <= at.x + 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SavePicture(later, "player_program_later.png");
  EXPECT_GT(moved.x, at.x + 2) << "the play-head moves on while the second song plays";
  EXPECT_LT(at.x, 400) << "the timeline view starts beside the setlist";
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_NE(out().find("[frame] SetProject " + setlist.string() + " song two\n"), std::string::npos) << out();
}

// The tempo under the stage, whole, in each view: the creator's timeline view of a song without
// cues keeps the tempo the scene view showed, and a song of the setlist picked by a click while
// another plays shows its own, three digits after two.
TEST_F(ProgramTest, TheTempoUnderTheStageShowsTheCurrentTempoWholeInEveryView) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const cv::Mat4b text_97 = TempoText("97");
  const cv::Mat4b text_120 = TempoText("120");
  ASSERT_FALSE(text_97.empty());
  ASSERT_FALSE(text_120.empty());
  const auto shows = [&](const cv::Mat4b& text, const char* picture) { return ShowsTempo(*display_, text, picture); };

  const fs::path song = dir_ / "Empty.yss";
  write_song(song, 97.0f);
  {
    auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
    ASSERT_TRUE(wait_for_main(*process)) << out();
    EXPECT_TRUE(shows(text_97, "tempo_scene_view.png")) << "the scene view";
    // The header's Timeline button.
    ASSERT_TRUE(display_->xdotool({"mousemove", "983", "71", "sleep", "0.2", "click", "1"}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(shows(text_97, "tempo_timeline_view.png")) << "the timeline view without cues";
    EXPECT_EQ(close_main(*process), 0);
  }

  const fs::path setlist = dir_ / "Tempos.ypl";
  core::model::YorevaPlaylist::Playlist record;
  for (const auto& [name, bpm] : {std::pair<std::string, float>{"one", 97.0f}, {"two", 120.0f}}) {
    core::model::YorevaSoundSet::Q cue;
    cue.scene_ref = "1";
    cue.repeat = 1;
    write_song(setlist / (name + ".yss"), bpm, {}, {cue});
    record.playlist.push_back({from_utf8(name), from_utf8(name) + L".yss", core::KeyEvent()});
  }
  ASSERT_EQ(core::model::yss::save_playlist(std::make_shared<core::ResourceDir>(from_utf8(setlist.string())), record), 0);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", "--select", "0", "--start", setlist.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_TRUE(shows(text_97, "tempo_player_first.png")) << "the first song plays";
  // The setlist's second row.
  ASSERT_TRUE(display_->xdotool({"mousemove", "40", "203", "sleep", "0.2", "click", "1"}));
  EXPECT_TRUE(shows(text_120, "tempo_player_picked.png")) << "the song picked while the first plays";
  EXPECT_EQ(close_main(*process), 0);
}

// Before the song has been played, the arrow keys step the tempo from the song's own, one beat per
// minute a press.
TEST_F(ProgramTest, TheArrowKeysStepTheTempoOfASongNotYetPlayed) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Empty.yss";
  write_song(song, 97.0f);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  const auto shows = [&](const char* tempo) {
    return ShowsTempo(*display_, TempoText(tempo), std::string("tempo_keys_") + tempo + ".png");
  };
  ASSERT_TRUE(shows("97"));
  const Windows windows = display_->windows();
  const Window* main = find_main(windows);
  ASSERT_TRUE(main);
  const unsigned long id = main->id;
  ASSERT_TRUE(display_->send_keys(id, "Up"));
  EXPECT_TRUE(shows("98"));
  ASSERT_TRUE(display_->send_keys(id, "Down Down"));
  EXPECT_TRUE(shows("96"));
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, TheDeviceSettingsDialogOfTheMenuSavesTheDevicesSettingsWhenItIsClosed) {
  write_settings(R"({"show_welcome_dialog":"false","kept":{"by":"someone else"}})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process));
  EXPECT_EQ(read_file(data_dir() / "Setting.json").find("\"midi\""), std::string::npos);

  EXPECT_TRUE(display_->send_keys(main_id(), "alt+s d"));
  Window dialog;
  ASSERT_TRUE(wait_for_window(*process, "Device Settings", dialog)) << out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SavePicture(Screen(*display_), "device_settings_program.png");

  // Closed through the window manager, as its close box does: the settings file is rewritten
  // with the three devices' settings, and what the program does not know stays in it.
  EXPECT_TRUE(display_->send_keys(dialog.id, "alt+F4"));
  ASSERT_TRUE(wait_for_no_window(*process, "Device Settings"));
  const auto saved = [this] {
    const std::string text = read_file(data_dir() / "Setting.json");
    for (const char* key : {"\"camera\"", "\"audio\"", "\"midi\"", "\"someone else\""}) {
      if (text.find(key) == std::string::npos) return false;
    }
    return true;
  };
  EXPECT_TRUE(watch(*process, [&](const Windows&) { return saved(); }, 10000))
      << read_file(data_dir() / "Setting.json");
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, TheDeviceSettingsPagesChooseTheExclusiveDriverAndOpenTheCamerasPropertiesWithThePointer) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process));
  EXPECT_TRUE(display_->send_keys(main_id(), "alt+s d"));
  Window dialog;
  ASSERT_TRUE(wait_for_window(*process, "Device Settings", dialog)) << out();
  StillScreen(*display_);
  // A click at a place of the window, as a user moves the pointer there, once the window stopped
  // changing (a page shown, a list opened).
  const auto click = [&](unsigned long window, cv::Point at) {
    const bool clicked = display_->xdotool({"mousemove", "--window", std::to_string(window), std::to_string(at.x),
                                            std::to_string(at.y), "sleep", "0.3", "click", "1", "sleep", "0.5"});
    StillScreen(*display_);
    return clicked;
  };
  ASSERT_TRUE(click(dialog.id, kAudioTab));
  ASSERT_TRUE(click(dialog.id, kDriverChoice));
  SavePicture(Screen(*display_), "device_settings_driver_list.png");
  ASSERT_TRUE(click(dialog.id, kDriverChoice + kNextItem));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SavePicture(Screen(*display_), "device_settings_exclusive.png");

  ASSERT_TRUE(click(dialog.id, kCameraTab)) << out();
  ASSERT_TRUE(click(dialog.id, kPropertiesButton));
  Window properties;
  ASSERT_TRUE(wait_for_window(*process, "Properties", properties)) << out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SavePicture(Screen(*display_), "device_settings_properties.png");
  EXPECT_TRUE(display_->send_keys(properties.id, "alt+F4"));
  ASSERT_TRUE(wait_for_no_window(*process, "Properties"));

  EXPECT_TRUE(display_->send_keys(dialog.id, "alt+F4"));
  ASSERT_TRUE(wait_for_no_window(*process, "Device Settings"));
  const auto api = [this]() -> std::string {
    std::istringstream in(read_file(data_dir() / "Setting.json"));
    boost::property_tree::ptree tree;
    try {
      boost::property_tree::read_json(in, tree);
    } catch (const std::exception&) {
      return {};
    }
    return tree.get<std::string>("audio.api", "");
  };
  EXPECT_TRUE(watch(*process, [&](const Windows&) { return api() == "wasapiex"; }, 10000))
      << read_file(data_dir() / "Setting.json");
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, HelpOpensTheLearnPageAndCheckForUpdatesReadsTheFeedOfTheCommandLine) {
  TempDir feed_dir;
  HttpsServer server(feed_dir.path(),
                     {{"/a.xml", "<rss><channel><item><link>https://127.0.0.1/new</link><enclosure url=\"/setup.exe\" "
                                 "sparkle:version=\"99.0\"/></item></channel></rss>"}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();

  // A browser that notes the addresses it is asked to open.
  const fs::path opened = install_noting_browser();

  write_settings(R"({"show_welcome_dialog":"false"})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en", "--appcast_url", server.url("/a.xml")});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process));
  const auto noted = [&](const std::string& text) {
    return watch(*process, [&](const Windows&) { return out().find(text) != std::string::npos; }, 15000);
  };

  EXPECT_TRUE(display_->send_keys(main_id(), "F1"));
  EXPECT_TRUE(noted("App::OnHelp\n"));
  EXPECT_TRUE(watch(*process, [&](const Windows&) { return read_file(opened).find("/learn\n") != std::string::npos; },
                    15000))
      << read_file(opened);

  // The feed is read from the address of the command line; its certificate is trusted by nobody,
  // so the check fails before anything is asked for.
  EXPECT_TRUE(display_->send_keys(main_id(), "alt+h c"));
  EXPECT_TRUE(noted("App::OnCheckUpdate\n"));
  EXPECT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "Software Update") != nullptr; }))
      << out();
  EXPECT_TRUE(noted("[update] Reading the update feed " + server.url("/a.xml") + "\n"));
  EXPECT_TRUE(noted("[update] The update feed answered 0 with 0 bytes\n"));
  EXPECT_TRUE(server.requested().empty());

  // The main window closes with the checker's window open, and the program ends.
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_EQ(read_file(opened).find("/new"), std::string::npos);
}

// The icon of a song's single scene that tells where the stage is on the screen: a magenta
// square, 300 units wide at (1400, 300).
TEST_F(ProgramTest, AnIconExportedFromItsMenuIsWrittenWhereTheSaveDialogWasToldAndTheAnimationFramesDialogOpens) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Export.yss";
  write_square_song(song);
  const fs::path target = dir_ / "exported" / "square.yicn";
  fs::create_directories(target.parent_path());

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  ASSERT_TRUE(IsSquare(square)) << out();
  const cv::Point centre = (square.tl() + square.br()) / 2;

  // "Export" is the fifth entry: Copy, Convert to Block, Bring to Front, Send to Back, Export.
  ASSERT_TRUE(ChooseFromIconMenu(*display_, centre, 5));
  ASSERT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "Save YOREVA Icon file"); })) << out();
  const unsigned long dialog = find(display_->windows(), "Save YOREVA Icon file")->id;
  ASSERT_TRUE(display_->send_keys(dialog, "ctrl+a"));
  ASSERT_TRUE(display_->xdotool({"type", "--delay", "20", target.string()}));
  SavePicture(Screen(*display_), "export_save_dialog.png");
  // The dialog takes Return once it has looked the typed folder up (its Save button is greyed
  // until then): Return again while it is still there.
  bool closed = false;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    if (!find(display_->windows(), "Save YOREVA Icon file")) break;
    display_->send_keys(dialog, "Return");
    closed = watch(*process, [](const Windows& windows) { return !find(windows, "Save YOREVA Icon file"); }, 2000);
  }
  ASSERT_TRUE(watch(*process, [&](const Windows&) { return fs::exists(target); }, 10000)) << out();
  EXPECT_EQ(std::system(("unzip -tq '" + target.string() + "' > /dev/null").c_str()), 0);
  core::model::YorevaSoundSet::Icon icon;
  EXPECT_EQ(core::model::yss::load_icon(std::make_shared<core::ResourceZip>(from_utf8(target.string())), icon), 0);
  EXPECT_EQ(icon.name, L"Square");
  EXPECT_EQ(close_main(*process), 0);

  // With the hidden option the menu offers "Animation frames" before "Export", and the dialog
  // opens over the stage.
  process = start({"--disable_exit_confirmation", "--lang", "en", "--experimental_animation_frames", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(IsSquare(WaitForSquare(*display_, screen))) << out();
  ASSERT_TRUE(ChooseFromIconMenu(*display_, centre, 5));
  ASSERT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "Animation frames"); })) << out();
  const Window frames = *find(display_->windows(), "Animation frames");
  // Painted once the toolkit's dialog background fills a good part of it.
  const auto painted = [&] {
    const cv::Mat4b picture = Pixels(*display_, frames.id, frames.width, frames.height);
    int background = 0;
    for (const cv::Vec4b& pixel : picture) background += pixel == cv::Vec4b(246, 245, 244, 255);
    return !picture.empty() && background > int(picture.total() / 5);
  };
  for (int i = 0; i < 100 && !painted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SavePicture(Screen(*display_), "animation_frames_dialog.png");
  EXPECT_TRUE(painted());
  EXPECT_EQ(display_->active_window(), frames.id);
  ASSERT_TRUE(display_->send_keys(frames.id, "Escape"));
  EXPECT_TRUE(watch(*process, [](const Windows& windows) { return !find(windows, "Animation frames"); }));
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, APictureDroppedOnTheStageMovedWithTheMouseAndUndoneShowsWhereItIs) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Edit.yss";
  write_square_song(song);
  // A picture twice as wide as high, in a folder of its own, as a file manager shows it.
  const cv::Vec4b cyan(0, 255, 255, 255);
  // The picture's colour on the stage, drawn darker while the icon is selected.
  const PixelTest cyanish = [](const cv::Vec4b& p) { return p[0] == 0 && p[1] == p[2] && p[1] >= 200; };
  const fs::path picture = dir_ / "pictures" / "IMG.PNG";
  fs::create_directories(picture.parent_path());
  write_file(picture, encode_png(rgba_picture(100, 50, [&](int, int) { return cyan; })));

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  SavePicture(screen, "stage_edit_before.png");
  ASSERT_TRUE(IsSquare(square)) << out();
  // Stage units on the screen, from the square.
  const auto at = [&](double x, double y) { return StageOnScreen(square, x, y); };
  const auto shows = [&](double x, double y, double w, double h) {
    return [=, &at](const cv::Rect& box) {
      const cv::Point tl = at(x, y);
      const cv::Point br = at(x + w, y + h);
      return std::abs(box.x - tl.x) <= 3 && std::abs(box.y - tl.y) <= 3 && std::abs(box.br().x - br.x) <= 3 &&
             std::abs(box.br().y - br.y) <= 3;
    };
  };
  // The picture dragged from another program onto stage point (600, 700): an icon of 200 x 100
  // units centred there.
  EXPECT_NE(drag_file_to(picture, at(600, 700)).find("drag result 2"), std::string::npos) << "the drop copies";
  cv::Rect box = WaitForBox(*display_, cyanish, shows(500, 650, 200, 100), screen, 20, kAboveDetails);
  SavePicture(screen, "stage_edit_dropped.png");
  EXPECT_TRUE(shows(500, 650, 200, 100)(box)) << box;

  // The new icon, selected, dragged with the mouse by (400, -300).
  std::vector<std::string> steps = {"mousemove", std::to_string(at(600, 700).x), std::to_string(at(600, 700).y), "sleep", "0.2",
                                    "mousedown", "1", "sleep", "0.2"};
  walk_pointer(steps, at(600, 700), at(1000, 400));
  steps.insert(steps.end(), {"sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(display_->xdotool(steps));
  box = WaitForBox(*display_, cyanish, shows(900, 350, 200, 100), screen, 20, kAboveDetails);
  SavePicture(screen, "stage_edit_moved.png");
  EXPECT_TRUE(shows(900, 350, 200, 100)(box)) << box;

  // The main window's Undo (Ctrl+Z, the stage holding the focus) takes the move back, and then
  // the drop.
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  box = WaitForBox(*display_, cyanish, shows(500, 650, 200, 100), screen, 20, kAboveDetails);
  SavePicture(screen, "stage_edit_undone.png");
  EXPECT_TRUE(shows(500, 650, 200, 100)(box)) << box;
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  box = WaitForBox(*display_, cyanish, [](const cv::Rect& b) { return b.empty(); }, screen, 20, kAboveDetails);
  EXPECT_TRUE(box.empty()) << box;
  EXPECT_TRUE(IsSquare(BoxOf(screen(kAboveDetails), Exactly(kMagenta))));
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, AnIconTurnedIntoABlockFromItsMenuIsUndoneAndRedoneAndACopyPastesAtThePointer) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  // A yellow icon under the magenta square's top left corner: listed first, it is drawn first,
  // and a block is drawn under every icon, so the corner shows which of the two the square is.
  const fs::path song = dir_ / "Convert.yss";
  auto square_icon = write_square_song(song);
  core::model::YorevaSoundSet::Icon under;
  under.id = "icon-0";
  under.name = L"Under";
  under.image = L"under.png";
  under.position = core::Rect2f{1300, 200, 200, 200};
  write_song(song, 97.0f, {under, square_icon});
  write_file(song / "under.png", encode_png(rgba_picture(64, 64, [](int, int) { return cv::Vec4b(255, 255, 0, 255); })));

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  ASSERT_TRUE(IsSquare(square)) << out();
  const auto at = [&](double x, double y) { return StageOnScreen(square, x, y); };
  // The pictures' colours on the stage, darker where a selection is filled.
  const PixelTest magentaish = [](const cv::Vec4b& p) { return p[1] == 0 && p[0] == p[2] && p[0] >= 200; };
  const PixelTest yellowish = [](const cv::Vec4b& p) { return p[2] == 0 && p[0] == p[1] && p[0] >= 200; };
  const auto move = [&](const cv::Point& p) {
    return std::vector<std::string>{"mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.3"};
  };
  const auto run = [&](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> steps;
    for (auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return display_->xdotool(steps);
  };
  const std::vector<std::string> click = {"click", "1", "sleep", "0.3"};
  const std::vector<std::string> menu = {"click", "3", "sleep", "0.8"};
  const cv::Point centre = at(1550, 450);
  const cv::Point aside = at(200, 150);
  const cv::Rect corner(at(1420, 320), at(1480, 380));
  // Waits until the corner is all of one colour: magenta while the square is an icon, yellow
  // once it is a block.
  const auto shows = [&](bool block, const char* picture) {
    const PixelTest& colour = block ? yellowish : magentaish;
    const auto all = [&] {
      for (int y = corner.y; y < corner.br().y; ++y)
        for (int x = corner.x; x < corner.br().x; ++x)
          if (!colour(screen(y, x))) return false;
      return true;
    };
    WaitForBox(*display_, colour, [&](const cv::Rect&) { return all(); }, screen);
    SavePicture(screen, picture);
    return all();
  };

  // Selected by a click, the icon's menu turns it into a block (its second entry).
  ASSERT_TRUE(run({move(centre), click, move(aside)}));
  EXPECT_TRUE(shows(false, "convert_icon.png"));
  ASSERT_TRUE(run({move(centre), menu, {"key", "Down", "sleep", "0.2", "key", "Down", "sleep", "0.2", "key", "Return"},
                   move(aside)}));
  EXPECT_TRUE(shows(true, "convert_block.png"));

  // Ctrl+Z shows the icon again, Ctrl+Y the block.
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(shows(false, "convert_undone.png"));
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+y"));
  EXPECT_TRUE(shows(true, "convert_redone.png"));

  // The icon back and selected, Ctrl+C copies it; "Paste" of the empty stage's menu puts the
  // copy centred on the pointer.
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(shows(false, "paste_copied.png"));
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+c"));
  ASSERT_TRUE(run({move(aside), click, move(at(500, 600)), menu, {"key", "Down", "sleep", "0.2", "key", "Return"},
                   move(aside)}));
  const cv::Rect left_part(0, 0, square.x - 20, kAboveDetails.height);
  const cv::Rect expected(at(350, 450), at(650, 750));
  cv::Rect box;
  for (int i = 0; i < 100; ++i) {
    screen = Screen(*display_);
    box = BoxOf(screen(left_part), magentaish);
    if (box == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  SavePicture(screen, "paste_at_pointer.png");
  EXPECT_LE(std::abs(box.x - expected.x) + std::abs(box.y - expected.y), 4) << box << " " << expected;
  EXPECT_LE(std::abs(box.width - expected.width) + std::abs(box.height - expected.height), 4) << box;
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, StartUpMovesAnOldImagePackUnderItsDigestAndLeavesAnEntryOutsideTheLibraryAlone) {
  const std::string pack = app::testing::zip_bytes({{"a.png", app::testing::png_bytes(8, 8, 0xFFFF0000)}});
  const std::string hex = app::testing::hex_of(pack);
  fs::create_directories(data_dir() / "yip");
  write_file(data_dir() / "yip" / "old.yip", pack);
  write_file(data_dir() / "x.yip", "outside");
  fs::create_directories(dir_ / "pictures");
  const std::string folder = (dir_ / "pictures").string();
  write_file(data_dir() / "image_list.json",
             R"({"image_list":[{"path":"old.yip","type":"library"},{"path":")" + folder +
                 R"(","type":"user"},{"path":"../x.yip","type":"library"}]})");
  auto process = start({"--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_EQ(read_file(data_dir() / "yip" / hex), pack);
  EXPECT_FALSE(fs::exists(data_dir() / "yip" / "old.yip"));
  EXPECT_EQ(read_file(data_dir() / "image_list.json"),
            R"({"image_list":[{"name":"old.yip","path":")" + hex + R"(","type":"library"},{"name":"","path":")" +
                std::regex_replace(folder, std::regex("/"), "\\/") + R"(","type":"user"}]})");
  EXPECT_EQ(read_file(data_dir() / "x.yip"), "outside");
  EXPECT_NE(log("yoreva.log").find("[Error] Library entry outside the library folder refused: ../x.yip"),
            std::string::npos)
      << log("yoreva.log");
}

}  // namespace
}  // namespace yoreva::testing
