// A new user's first start: the program, started afresh on a display of its own, greets with the
// Welcome page; its start button plays the tutorial through to the Home page, the About page
// opens from the Help menu, a song of the library server downloads from Home's library and plays,
// and the choice not to see Welcome again is kept in the settings. The page windows' names, and
// Escape closing them.
#include "tests/app/ProgramFixture.h"
#include "common/util/Digest.h"
#include "platform/wininet/LoopbackServer.h"
#include "support/Artefacts.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <string>

namespace yoreva::testing {
namespace {

// The pages' own colours (as their style sheets give them).
const cv::Vec4b kWelcomeBackground(22, 50, 74, 255);
const cv::Vec4b kStartButton(232, 84, 58, 255);
const cv::Vec4b kShowAgainLabel(45, 90, 123, 255);
const cv::Vec4b kHomeNewSong(39, 179, 238, 255);
const cv::Vec4b kHomeSide(32, 35, 41, 255);
const cv::Vec4b kAboutBackground(32, 36, 44, 255);
const cv::Vec4b kDownloadButton(47, 125, 225, 255);
const cv::Vec4b kPlayButton(39, 179, 110, 255);

// The box of `colour` once it is at least `min_width` wide and still; empty when it never is.
cv::Rect WaitForColour(const ManagedDisplay& display, const cv::Vec4b& colour, int min_width, cv::Mat4b& screen,
                       int seconds = 30) {
  cv::Rect last;
  const cv::Rect box = WaitForBox(
      display, Exactly(colour),
      [&](const cv::Rect& now) {
        const bool steady = now.width >= min_width && now == last;
        last = now;
        return steady;
      },
      screen, seconds);
  return box.width >= min_width ? box : cv::Rect();
}

bool Click(ManagedDisplay& display, const cv::Rect& box) {
  const cv::Point at = (box.tl() + box.br()) / 2;
  return display.xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2", "click", "1"});
}

TEST_F(ProgramTest, ANewUserIsWelcomedPlaysTheTutorialToTheHomePageDownloadsALibrarySongAndIsNotWelcomedAgain) {
  // The library server: its index lists one song, a song file of the program's own.
  const std::string song = read_file(program().parent_path() / "bundle" / "Demo Song (by Dravelko).yss");
  ASSERT_FALSE(song.empty());
  Sha1Digest digest;
  const std::string sha1 = to_utf8(sha1_to_hex(sha1_of_buffer(digest, song.data(), song.size())));
  std::string index;
  LoopbackServer server(
      [&](const HttpExchange& exchange) {
        if (exchange.target == "/libraries/26/songs.json") return http_response(200, index);
        if (exchange.target == "/songs/loop.yss") return http_response(200, song);
        return http_response(404, "");
      },
      10, std::chrono::seconds(300));
  index = R"({"list":[{"id":"loop","title":"Loopback Song","author":"Someone","url":")" + server.url("/songs/loop.yss") +
          R"(","sha1":")" + sha1 + R"("}]})";
  // A new user, but for the library server's address.
  write_settings(R"({"library":{"server":")" + server.url("") + R"("}})");

  auto process = start({"--lang", "en", "--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();

  // Welcome, on its own background, with its start button.
  cv::Mat4b screen;
  const cv::Rect start_button = WaitForColour(*display_, kStartButton, 150, screen);
  ASSERT_FALSE(start_button.empty()) << out();
  const cv::Rect welcome = BoxOf(screen, kWelcomeBackground);
  EXPECT_TRUE(welcome.contains(start_button.tl()) && welcome.width > 700) << welcome;
  // Whether it shows again is asked first: the label takes its colour once the answer came.
  const cv::Rect show_again = WaitForColour(*display_, kShowAgainLabel, 100, screen);
  ASSERT_FALSE(show_again.empty());
  SavePicture(StillScreen(*display_, welcome), "welcome_page.png");

  // Not again at the next start: the label ticks the box off, and the settings keep it.
  ASSERT_TRUE(Click(*display_, show_again));
  EXPECT_TRUE(Eventually([&] {
    boost::property_tree::ptree stored;
    try {
      std::istringstream in(read_file(data_dir() / "Setting.json"));
      boost::property_tree::read_json(in, stored);
    } catch (const std::exception&) {
      return false;
    }
    return stored.get<std::string>("show_welcome_dialog", "") == "false";
  })) << read_file(data_dir() / "Setting.json");
  const std::string settings = read_file(data_dir() / "Setting.json");
  write_file(artefact_path("welcome_program_Setting.json").string(), settings);

  // Start: Welcome closes, the tutorial opens read-only and plays, and at its end Home opens.
  ASSERT_TRUE(Click(*display_, start_button));
  EXPECT_TRUE(Eventually([&] { return BoxOf(Screen(*display_), kStartButton).empty(); }));
  EXPECT_TRUE(Eventually([&] { return out().find("[frame] StartPerformance") != std::string::npos; })) << out();
  EXPECT_TRUE(watch(*process, [](const Windows& windows) { return find(windows, "Tutorial Song - YOREVA") != nullptr; }))
      << "the main window holds the tutorial";
  EXPECT_EQ(out().find("[frame] ShowHomeDialog"), std::string::npos) << "Home waits for the tutorial's end";
  ASSERT_TRUE(Eventually([&] { return out().find("tutorial end") != std::string::npos; }, 60)) << out();
  Window home;
  ASSERT_TRUE(wait_for_window(*process, "HOME", home)) << out();
  const cv::Rect home_side = WaitForColour(*display_, kHomeSide, 200, screen);
  ASSERT_FALSE(home_side.empty()) << "Home's page shows";
  const cv::Rect download = WaitForColour(*display_, kDownloadButton, 40, screen);
  ASSERT_FALSE(download.empty()) << "the server's song is listed to download";
  SavePicture(StillScreen(*display_), "home_page.png");

  // Downloaded (a sanitized program takes its time to fetch, check and copy the song), the song can be played: its Play button stands where Download stood.
  ASSERT_TRUE(Click(*display_, download));
  const cv::Rect play_spot(download.x + 3, download.y + download.height / 2 - 1, 4, 3);
  ASSERT_TRUE(WaitForArea(*display_, play_spot, Exactly(kPlayButton), 90)) << out();
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "yss" / sha1));
  SavePicture(StillScreen(*display_), "home_page_downloaded.png");
  const auto count = [&](const std::string& line) {
    const auto lines = lines_of(out());
    return std::count(lines.begin(), lines.end(), line);
  };
  const auto starts = count("[frame] StartPerformance");
  const auto ends = count("timeline end");
  ASSERT_TRUE(Click(*display_, play_spot));
  EXPECT_TRUE(wait_for_no_window(*process, "HOME")) << "Home closes as the song opens";
  EXPECT_TRUE(Eventually([&] { return count("[frame] StartPerformance") > starts; })) << out();
  EXPECT_TRUE(Eventually([&] { return count("timeline end") > ends; }, 60)) << "the song plays to its end";
  EXPECT_TRUE(watch(*process, [](const Windows& windows) {
    const Window* main = find_main(windows);
    return main && main->name.find("Loopback Song") != std::string::npos;
  })) << "the main window holds the downloaded song";
  SavePicture(StillScreen(*display_), "library_song_playing.png");

  // About, from the Help menu.
  int code = 0;
  ASSERT_FALSE(process->ended(code)) << code << read_file(dir_ / "err.txt");
  EXPECT_TRUE(display_->send_keys(main_id(), "alt+h a"));
  const cv::Rect about = WaitForColour(*display_, kAboutBackground, 500, screen);
  ASSERT_FALSE(about.empty()) << out();
  SavePicture(StillScreen(*display_, about), "about_page.png");
  EXPECT_EQ(close_main(*process), 0);

  // The next start greets with Home.
  auto again = start({"--lang", "en", "--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*again)) << out();
  ASSERT_TRUE(wait_for_home(*again)) << out();
  EXPECT_EQ(out().find("[frame] ShowWelcomeDialog"), std::string::npos);
  EXPECT_EQ(close_main(*again), 0);
}

// The page windows as the window manager shows them: Welcome and About under the product's name,
// never unnamed; Escape typed at Home, About or Device Settings closes the window.
TEST_F(ProgramTest, ThePageWindowsBearTheProductsNameAndEscapeClosesHomeAboutAndDeviceSettings) {
  // Another window than the main one under the product's name, and not too small to be a page.
  const auto page_window = [this](const Windows& windows, Window& page) {
    const Window* main = find_main(windows);
    for (const auto& w : windows) {
      if (main && w.id != main->id && w.name == "YOREVA" && w.width >= 600) {
        page = w;
        return true;
      }
    }
    return false;
  };
  auto process = start({"--lang", "en", "--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  Window welcome;
  EXPECT_TRUE(watch(*process, [&](const Windows& windows) { return page_window(windows, welcome); })) << out();
  EXPECT_NE(out().find("[frame] ShowWelcomeDialog"), std::string::npos);
  EXPECT_EQ(close_main(*process), 0);

  write_settings(R"({"show_welcome_dialog":false})");
  process = start({"--lang", "en", "--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process)) << out();
  const auto escape_closes = [&](const Window& window) {
    EXPECT_TRUE(display_->send_keys(window.id, "Escape"));
    return watch(*process, [&](const Windows& windows) {
      for (const auto& w : windows) {
        if (w.id == window.id) return false;
      }
      return true;
    });
  };
  // Each once its page shows, as a user sees it.
  Window home;
  ASSERT_TRUE(wait_for_window(*process, "HOME", home));
  cv::Mat4b screen;
  ASSERT_FALSE(WaitForColour(*display_, kHomeSide, 200, screen).empty()) << "Home's page shows";
  EXPECT_TRUE(escape_closes(home)) << "Home";

  EXPECT_TRUE(display_->send_keys(main_id(), "alt+h a"));
  Window about;
  ASSERT_TRUE(watch(*process, [&](const Windows& windows) { return page_window(windows, about); })) << out();
  ASSERT_FALSE(WaitForColour(*display_, kAboutBackground, 500, screen).empty()) << "About's page shows";
  EXPECT_TRUE(escape_closes(about)) << "About";

  EXPECT_TRUE(display_->send_keys(main_id(), "alt+s d"));
  Window settings;
  ASSERT_TRUE(wait_for_window(*process, "Device Settings", settings)) << out();
  EXPECT_TRUE(escape_closes(settings)) << "Device Settings";
  EXPECT_TRUE(Eventually([&] { return read_file(data_dir() / "Setting.json").find("\"midi\"") != std::string::npos; }))
      << "closed by Escape, the window saved the settings";
  EXPECT_EQ(close_main(*process), 0);
}

// Home's Tutorial and Interface guide buttons open the product site's pages in the desktop's
// browser, below the site of the settings.
TEST_F(ProgramTest, HomesTutorialAndGuideOpenTheProductSitesPagesInTheBrowser) {
  const fs::path opened = install_noting_browser();
  write_settings(R"({"show_welcome_dialog":false,"web":{"site":"https://site.example"}})");

  auto process = start({"--lang", "en", "--disable_exit_confirmation"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(wait_for_home(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect side = WaitForColour(*display_, kHomeSide, 200, screen);
  ASSERT_FALSE(side.empty());
  ASSERT_TRUE(Eventually([&] { return !BoxOf(Screen(*display_)(side), kHomeNewSong).empty(); }));
  screen = StillScreen(*display_);
  const cv::Rect new_song = BoxOf(screen(side), kHomeNewSong) + side.tl();
  // The buttons under New song, top to bottom: Open song, Tutorial, Interface guide.
  const cv::Vec4b button(58, 62, 72, 255);
  std::vector<cv::Rect> buttons;
  const int x = new_song.x + 3;
  for (int y = new_song.br().y; y < screen.rows && buttons.size() < 3; ++y) {
    if (screen(y, x) != button) continue;
    int end = y;
    while (end < screen.rows && screen(end, x) == button) ++end;
    buttons.emplace_back(x, y, new_song.width - 6, end - y);
    y = end;
  }
  ASSERT_EQ(buttons.size(), 3u);
  const auto noted = [&](const std::string& line) {
    return Eventually([&] { return read_file(opened).find(line + "\n") != std::string::npos; });
  };
  ASSERT_TRUE(Click(*display_, buttons[1]));
  EXPECT_TRUE(noted("https://site.example/redirect/?to=tutorial")) << read_file(opened);
  ASSERT_TRUE(Click(*display_, buttons[2]));
  EXPECT_TRUE(noted("https://site.example/redirect/?to=uiguide")) << read_file(opened);
  EXPECT_TRUE(find(display_->windows(), "HOME")) << "Home stays open";
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
