// The creator's image palette as a user meets it in the running program: a pack of the image
// library opened from its banner, a thumbnail dragged onto the stage, and a pack downloaded from
// the library server through the palette's download cell; worked with the pointer and keys
// through the program's own display and read back from the screen and the library's files.
#include "app/ProgramFixture.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/app/creator/LibraryServer.h"
#include "tests/support/Eventually.h"

#include <set>

namespace yoreva::testing {
namespace {

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  boost::system::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; ++it) names.insert(it->path().filename().string());
  return names;
}

const cv::Vec4b kBanner(230, 120, 20, 255);
const cv::Vec4b kCyan(0, 255, 255, 255);
const cv::Vec4b kCell(73, 73, 74, 255);

std::string Png(int width, int height, const cv::Vec4b& colour) {
  return encode_png(rgba_picture(width, height, [&](int, int) { return colour; }));
}

// An image pack index of one pack.
std::string PackIndex(const std::string& name, const std::string& url, std::size_t size, const std::string& sha1,
                      const std::string& banner) {
  return http_response(200, R"([{"id":"p","name":")" + name + R"(","url":")" + url + R"(","filesize":)" +
                                std::to_string(size) + R"(,"sha1":")" + sha1 + R"(","banner_url":")" + banner + R"("}])");
}

// The settings of a program without its welcome window that gets its packs from `server`.
std::string LibrarySettings(const std::string& server) {
  return R"({"show_welcome_dialog":"false","library":{"server":")" + server + R"("}})";
}

// A pack of one cyan picture under an orange banner.
std::string CyanPack() {
  return app::testing::zip_bytes({{"_banner.png", Png(200, 50, kBanner)}, {"cyan.png", Png(40, 40, kCyan)}});
}

// The top-left corner of the palette's two 19 x 19 cells (their outlines), the second 24 below the first, in
// `area` of the screen; (-1, -1) when they are not there.
cv::Point TwoCells(const cv::Mat4b& screen, const cv::Rect& area) {
  const auto cell = [&](int x, int y) {
    // Its outline: the icon inside is white.
    for (int d = 0; d < 19; ++d)
      if (screen(y, x + d) != kCell || screen(y + 18, x + d) != kCell || screen(y + d, x) != kCell ||
          screen(y + d, x + 18) != kCell)
        return false;
    return screen(y - 1, x) != kCell && screen(y + 19, x) != kCell && screen(y, x - 1) != kCell &&
           screen(y, x + 19) != kCell;
  };
  for (int y = std::max(area.y, 1); y + 44 < area.br().y; ++y)
    for (int x = std::max(area.x, 1); x + 20 < area.br().x; ++x)
      if (screen(y, x) == kCell && cell(x, y) && cell(x, y + 24)) return cv::Point(x, y);
  return cv::Point(-1, -1);
}

cv::Point Centre(const cv::Rect& r) { return (r.tl() + r.br()) / 2; }

bool Click(ManagedDisplay& display, const cv::Point& at) {
  return display.xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.3", "click", "1"});
}

// The square song's stage and the palette's add and download cells in the column left of it,
// once they show; cells (-1, -1) when they do not.
struct Palette {
  cv::Rect square;
  cv::Point cells{-1, -1};
};
Palette WaitForPalette(const ManagedDisplay& display, cv::Mat4b& screen) {
  Palette palette;
  palette.square = WaitForSquare(display, screen);
  if (!IsSquare(palette.square)) return palette;
  const cv::Rect left(0, 0, StageOnScreen(palette.square, 0, 0).x, 1080);
  WaitForBox(display, Exactly(kCell), [&](const cv::Rect&) {
    palette.cells = TwoCells(screen, left);
    return palette.cells.x >= 0;
  }, screen);
  return palette;
}

// The banner of a row of the download window, once it shows, 200 x 50 in `colour`.
cv::Rect WaitForRow(const ManagedDisplay& display, const cv::Vec4b& colour, cv::Mat4b& screen) {
  cv::Rect row;
  WaitForBox(display, Exactly(colour), [&](const cv::Rect& b) {
    row = b;
    return b.width >= 190;
  }, screen);
  return row;
}

// The box of the pixels passing `test` inside `area` of the screen, in screen coordinates.
cv::Rect BoxIn(const cv::Mat4b& screen, const cv::Rect& area, const PixelTest& test) {
  const cv::Rect box = BoxOf(screen(area), test);
  return box.empty() ? box : box + area.tl();
}

TEST_F(ProgramTest, APacksBannerOpensItsGroupAndAThumbnailDraggedOntoTheStageBecomesAnIconThere) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const std::string pack = CyanPack();
  const std::string sha1 = app::testing::hex_of(pack);
  fs::create_directories(data_dir() / "yip");
  write_file(data_dir() / "yip" / sha1, pack);
  write_file(data_dir() / "image_list.json",
             R"({"image_list":[{"name":"Cyan","path":")" + sha1 + R"(","type":"library"}]})");
  const fs::path song = dir_ / "Palette.yss";
  write_square_song(song);

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  ASSERT_TRUE(IsSquare(square)) << out();
  const auto at = [&](double x, double y) { return StageOnScreen(square, x, y); };
  const cv::Rect stage(at(0, 0), at(1920, 1080));

  // The palette shows the pack's banner, 200 x 50, left of the stage.
  const cv::Rect banner = WaitForBox(*display_, Exactly(kBanner), [](const cv::Rect& b) { return b.width >= 190; }, screen);
  SavePicture(screen, "palette_pack_closed.png");
  ASSERT_EQ(banner.size(), cv::Size(200, 50)) << banner;
  ASSERT_LT(banner.br().x, stage.x);
  const cv::Rect column(banner.x, banner.y, 200, 300);
  EXPECT_TRUE(BoxIn(screen, column, Exactly(kCyan)).empty()) << "closed: no thumbnails";

  // A click on the banner opens the group: its thumbnail shows under the banner.
  ASSERT_TRUE(Click(*display_, Centre(banner)));
  cv::Rect thumbnail;
  WaitForBox(*display_, Exactly(kCyan), [&](const cv::Rect&) {
    thumbnail = BoxIn(screen, column, Exactly(kCyan));
    return thumbnail.width >= 40;
  }, screen);
  SavePicture(screen, "palette_pack_open.png");
  ASSERT_GE(thumbnail.width, 40) << thumbnail;
  EXPECT_GT(thumbnail.y, banner.br().y);

  // The thumbnail dragged with the pointer onto stage point (600, 700) becomes an icon centred
  // there (the picture's colour, drawn darker while the icon is selected).
  const PixelTest cyanish = [](const cv::Vec4b& p) { return p[0] == 0 && p[1] == p[2] && p[1] >= 150; };
  const cv::Point drop = at(600, 700);
  std::vector<std::string> steps = {"mousemove", std::to_string(Centre(thumbnail).x), std::to_string(Centre(thumbnail).y),
                                    "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
  walk_pointer(steps, Centre(thumbnail), drop);
  steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1", "mousemove", "5", "1075"});
  ASSERT_TRUE(display_->xdotool(steps));
  cv::Rect icon;
  WaitForBox(*display_, cyanish, [&](const cv::Rect&) {
    icon = BoxIn(screen, stage, cyanish);
    return icon.width >= 10;
  }, screen);
  SavePicture(screen, "palette_thumbnail_dropped.png");
  ASSERT_GE(icon.width, 10) << icon;
  EXPECT_LE(std::abs(Centre(icon).x - drop.x), 3) << icon << " around " << drop;
  EXPECT_LE(std::abs(Centre(icon).y - drop.y), 3) << icon << " around " << drop;
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(ProgramTest, ThePalettesDownloadCellOpensTheDownloadWindowWhoseButtonInstallsAPack) {
  const cv::Vec4b row_banner(40, 160, 90, 255);
  const std::string pack = CyanPack();
  const std::string sha1 = app::testing::hex_of(pack);
  LibraryServer library(30, std::chrono::seconds(120));
  library.set("/p.yip", http_response(200, pack));
  library.set("/b.png", http_response(200, Png(200, 50, row_banner)));
  library.set("/libraries/24/yip.json", PackIndex("Cyan", library.url("/p.yip"), pack.size(), sha1, library.url("/b.png")));
  write_settings(LibrarySettings(library.url("")));
  const fs::path song = dir_ / "Download.yss";
  write_square_song(song);

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()}, "C.UTF-8", program(),
                       {"no_proxy=*", "NO_PROXY=*"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  // With an empty library the palette holds only its two cells, in the column left of the stage:
  // the add cell and, 24 below it, the download cell.
  const Palette palette = WaitForPalette(*display_, screen);
  SavePicture(screen, "palette_empty.png");
  ASSERT_TRUE(IsSquare(palette.square)) << out();
  const cv::Point cells = palette.cells;
  ASSERT_GE(cells.x, 0);
  EXPECT_GT(cells.y, StageOnScreen(palette.square, 0, 0).y - 20);

  ASSERT_TRUE(Click(*display_, cv::Point(cells.x + 9, cells.y + 24 + 9)));
  // The window lists the pack: its row's banner.
  const cv::Rect row = WaitForRow(*display_, row_banner, screen);
  SavePicture(screen, "palette_download_window.png");
  ASSERT_EQ(row.size(), cv::Size(200, 50)) << row << out();

  // Its button, left of the banner, installs the pack: the row dims, and the palette shows the
  // pack's own banner (beside the window, which may cover part of it).
  ASSERT_TRUE(Click(*display_, cv::Point(row.x - 57 + 25, row.y + 25)));
  const cv::Rect banner = WaitForBox(*display_, Exactly(kBanner), [&](const cv::Rect& b) {
    return b.height == 50 && b.width >= 20 && BoxOf(screen, Exactly(row_banner)).empty();
  }, screen);
  SavePicture(screen, "palette_pack_installed.png");
  EXPECT_EQ(banner.height, 50) << banner << out();
  EXPECT_TRUE(BoxOf(screen, Exactly(row_banner)).empty()) << "the installed row is dimmed";

  EXPECT_EQ(close_main(*process), 0);
  EXPECT_EQ(read_file(data_dir() / "yip" / sha1), pack);
  const std::string list = read_file(data_dir() / "image_list.json");
  EXPECT_NE(list.find(R"({"name":"Cyan","path":")" + sha1 + R"(","type":"library"})"), std::string::npos) << list;
}

// A library server that accepts and then sends nothing holds a transfer for its 60-second
// timeout. Closing the download window while it downloads a pack from such a server, and ending
// the program while the window waits for a banner from it, both end at once and leave no
// temporary file. (The bounds leave a loaded machine room; a hang would last the whole timeout.)
TEST_F(ProgramTest, TheDownloadWindowAndTheProgramCloseAtOnceWhileALibraryServerSendsNothing) {
  const cv::Vec4b row_banner(40, 160, 90, 255);
  StallingServer silent;
  LibraryServer library(30, std::chrono::seconds(120));
  library.set("/b.png", http_response(200, Png(200, 50, row_banner)));
  const std::string sha1(40, 'a');
  library.set("/libraries/24/yip.json", PackIndex("P", silent.url("/p.yip"), 1000, sha1, library.url("/b.png")));
  write_settings(LibrarySettings(library.url("")));
  write_square_song(dir_ / "Silent.yss");
  auto process = start({"--disable_exit_confirmation", "--lang", "en", (dir_ / "Silent.yss").string()}, "C.UTF-8",
                       program(), {"no_proxy=*", "NO_PROXY=*"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Point cells = WaitForPalette(*display_, screen).cells;
  ASSERT_GE(cells.x, 0) << out();
  const cv::Point download_cell(cells.x + 9, cells.y + 24 + 9);
  // The download window: the one window that the click on the download cell adds. The pointer
  // moves there and waits before it clicks, or, when it is near already, clicks at once.
  const auto open_window = [&](bool pointer_near = false) {
    std::set<unsigned long> before;
    for (const auto& w : display_->windows()) before.insert(w.id);
    EXPECT_TRUE(pointer_near ? display_->xdotool({"mousemove", std::to_string(download_cell.x),
                                                  std::to_string(download_cell.y), "click", "1"})
                             : Click(*display_, download_cell));
    unsigned long opened = 0;
    watch(*process, [&](const Windows& windows) {
      for (const auto& w : windows) {
        if (!before.count(w.id)) opened = w.id;
      }
      return opened != 0;
    });
    return opened;
  };
  const auto is_open = [&](unsigned long id) {
    for (const auto& w : display_->windows()) {
      if (w.id == id) return true;
    }
    return false;
  };

  const unsigned long first = open_window();
  ASSERT_NE(first, 0u);
  const cv::Rect row = WaitForRow(*display_, row_banner, screen);
  ASSERT_EQ(row.size(), cv::Size(200, 50)) << row << out();
  ASSERT_TRUE(Click(*display_, cv::Point(row.x - 57 + 25, row.y + 25)));
  ASSERT_TRUE(Eventually([&] { return silent.connections() == 1; }));
  EXPECT_EQ(names_in(dir_ / "tmp").size(), 1u);
  // The window is hidden at once in any case; that the program goes on shows in the next click
  // on the download cell, whose new window fetches the index again and now waits for its banner.
  // The close and that click take less than a second (in the normal build): the pointer waits
  // beside the cell.
  library.set("/libraries/24/yip.json", PackIndex("P", silent.url("/p.yip"), 1000, sha1, silent.url("/b.png")));
  ASSERT_TRUE(display_->xdotool({"mousemove", std::to_string(download_cell.x + 1), std::to_string(download_cell.y)}));
  ASSERT_TRUE(display_->send_keys(first, "alt+F4"));
  const Stopwatch closing;
  EXPECT_TRUE(watch(*process, [&](const Windows&) { return !is_open(first); }, 1000));
  ASSERT_NE(open_window(true), 0u);
  EXPECT_LT(closing.ms(), 1000 * kSanitizerSlowdown);
  EXPECT_TRUE(names_in(dir_ / "tmp").empty());
  ASSERT_TRUE(Eventually([&] { return silent.connections() == 2; }));
  const Stopwatch ending;
  EXPECT_EQ(close_main(*process), 0);
  EXPECT_LT(ending.ms(), 1000 * kSanitizerSlowdown);
  EXPECT_TRUE(names_in(dir_ / "tmp").empty());
}

}  // namespace
}  // namespace yoreva::testing
