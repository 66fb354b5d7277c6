// The creator's image palette as a user meets it in the running program: a pack of the image
// library opened from its banner, a thumbnail dragged onto the stage, and a pack downloaded from
// the library server through the palette's download cell; worked with the pointer and keys
// through the program's own display and read back from the screen and the library's files.
#include "app/ProgramFixture.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/app/creator/LibraryServer.h"

namespace yoreva::testing {
namespace {

const cv::Vec4b kBanner(230, 120, 20, 255);
const cv::Vec4b kCyan(0, 255, 255, 255);
const cv::Vec4b kCell(73, 73, 74, 255);

std::string Png(int width, int height, const cv::Vec4b& colour) {
  return encode_png(rgba_picture(width, height, [&](int, int) { return colour; }));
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
  library.set("/libraries/24/yip.json",
              http_response(200, R"([{"id":"cyan","name":"Cyan","url":")" + library.url("/p.yip") + R"(","filesize":)" +
                                     std::to_string(pack.size()) + R"(,"sha1":")" + sha1 + R"(","banner_url":")" +
                                     library.url("/b.png") + R"("}])"));
  write_settings(R"({"show_welcome_dialog":"false","library":{"server":")" + library.url("") + R"("}})");
  const fs::path song = dir_ / "Download.yss";
  write_square_song(song);

  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()}, "C.UTF-8", program(),
                       {"no_proxy=*", "NO_PROXY=*"});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  ASSERT_TRUE(IsSquare(square)) << out();
  // With an empty library the palette holds only its two cells, in the column left of the stage:
  // the add cell and, 24 below it, the download cell.
  const cv::Point stage = StageOnScreen(square, 0, 0);
  const cv::Rect left(0, 0, stage.x, 1080);
  cv::Point cells(-1, -1);
  WaitForBox(*display_, Exactly(kCell), [&](const cv::Rect&) {
    cells = TwoCells(screen, left);
    return cells.x >= 0;
  }, screen);
  SavePicture(screen, "palette_empty.png");
  ASSERT_GE(cells.x, 0);
  EXPECT_GT(cells.y, stage.y - 20);

  ASSERT_TRUE(Click(*display_, cv::Point(cells.x + 9, cells.y + 24 + 9)));
  // The window lists the pack: its row's banner.
  cv::Rect row;
  WaitForBox(*display_, Exactly(row_banner), [&](const cv::Rect& b) {
    row = b;
    return b.width >= 190;
  }, screen);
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

}  // namespace
}  // namespace yoreva::testing
