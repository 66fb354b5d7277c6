// The creator's effect palette and chain editor as a user meets them in the running program:
// worked with the pointer and keys through the program's own display, read back from the screen.
#include "app/ProgramFixture.h"

namespace yoreva::testing {
namespace {

const cv::Vec4b kTabBlue(39, 179, 238, 255);
const cv::Vec4b kGrey(72, 72, 74, 255);  // palette tiles and the chain editor's strip
const cv::Vec4b kPanel(51, 49, 50, 255);

// The box of the pixels in `area` that pass `test`, in screen coordinates; empty for none.
cv::Rect BoxIn(const cv::Mat4b& screen, const cv::Rect& area, const PixelTest& test) {
  const cv::Rect box = BoxOf(screen(area & cv::Rect(0, 0, screen.cols, screen.rows)), test);
  return box.empty() ? box : box + area.tl();
}

// The runs of `colour` at least `least` long from `start` on in steps of `step` (down a column or
// along a row), as (offset of the run's start from `start` along the step, length).
std::vector<cv::Point> Runs(const cv::Mat4b& screen, cv::Point start, const cv::Point& step, const cv::Vec4b& colour,
                            int least) {
  std::vector<cv::Point> runs;
  const cv::Rect inside(0, 0, screen.cols, screen.rows);
  for (int i = 0; inside.contains(start + step * i);) {
    if (screen(start + step * i) != colour) {
      ++i;
      continue;
    }
    const int first = i;
    while (inside.contains(start + step * i) && screen(start + step * i) == colour) ++i;
    if (i - first >= least) runs.emplace_back(first, i - first);
  }
  return runs;
}
std::vector<cv::Point> RunsDown(const cv::Mat4b& screen, int x, int top, const cv::Vec4b& colour, int least) {
  std::vector<cv::Point> runs = Runs(screen, cv::Point(x, top), cv::Point(0, 1), colour, least);
  for (cv::Point& run : runs) run.x += top;
  return runs;
}
std::vector<cv::Point> RunsAlong(const cv::Mat4b& screen, int y, const cv::Vec4b& colour, int least) {
  return Runs(screen, cv::Point(0, y), cv::Point(1, 0), colour, least);
}

// Pixels of strong colour (not grey) in the area.
int Coloured(const cv::Mat4b& screen, const cv::Rect& area) {
  int n = 0;
  for (int y = area.y; y < area.br().y; ++y)
    for (int x = area.x; x < area.br().x; ++x) {
      const cv::Vec4b p = screen(y, x);
      n += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
    }
  return n;
}

// Green's share of red over the area (camera picture on the stage): the tint lowers it.
double GreenPerRed(const cv::Mat4b& screen, const cv::Rect& area) {
  double red = 1, green = 0;
  for (int y = area.y; y < area.br().y; y += 2)
    for (int x = area.x; x < area.br().x; x += 2) {
      red += screen(y, x)[0];
      green += screen(y, x)[1];
    }
  return green / red;
}

class EffectChainProgramTest : public ProgramTest {
 protected:
  // Reads the screen until `good` holds for it (at most 20 s); the last reading.
  cv::Mat4b ScreenWhen(const std::function<bool(const cv::Mat4b&)>& good) {
    cv::Mat4b screen;
    Eventually([&] {
      screen = Screen(*display_);
      return !screen.empty() && good(screen);
    });
    return screen;
  }
  bool Click(const cv::Point& at, int clicks = 1) {
    return display_->xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.3", "click",
                              "--repeat", std::to_string(clicks), "--delay", "80", "1", "sleep", "0.2"});
  }
  // A drag with the pointer held, in steps.
  bool Drag(const cv::Point& from, const cv::Point& to) {
    std::vector<std::string> steps = {"mousemove", std::to_string(from.x), std::to_string(from.y), "sleep", "0.3",
                                      "mousedown", "1", "sleep", "0.2"};
    for (int i = 1; i <= 12; ++i) {
      const cv::Point p = from + (to - from) * i / 12;
      steps.insert(steps.end(), {"mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.1"});
    }
    steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1", "sleep", "0.3"});
    return display_->xdotool(steps);
  }
};

TEST_F(EffectChainProgramTest, ThePalettesEffectsJoinTheChainByDoubleClickAndByDragAndTintTheStage) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Chain.yss";
  write_song(song);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  const unsigned long main = main_id();

  // The Image tab is chosen; the Effect tab beside it, clicked, shows the palette's four tiles.
  const cv::Rect tabs(150, 150, 350, 150);
  const auto blue = Exactly(kTabBlue);
  cv::Mat4b screen = ScreenWhen([&](const cv::Mat4b& s) { return BoxIn(s, tabs, blue).width > 50; });
  const cv::Rect image_tab = BoxIn(screen, tabs, blue);
  ASSERT_GT(image_tab.width, 50) << out();
  ASSERT_TRUE(Click(cv::Point(image_tab.br().x + image_tab.width / 2, image_tab.y + image_tab.height / 2)));
  const int tile_x = image_tab.x + image_tab.width / 2;
  screen = ScreenWhen([&](const cv::Mat4b& s) { return RunsDown(s, tile_x, image_tab.br().y, kGrey, 40).size() >= 4; });
  SavePicture(screen, "effect_chain_program_palette.png");
  EXPECT_GT(BoxIn(screen, tabs, blue).x, image_tab.x) << "the Effect tab is the chosen one";
  const std::vector<cv::Point> tiles = RunsDown(screen, tile_x, image_tab.br().y, kGrey, 40);
  ASSERT_GE(tiles.size(), 4u) << out();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(tiles[i].x - tiles[i - 1].x, tiles[1].x - tiles[0].x);
  // The first tile is the colour tint, whose banner alone is coloured.
  const auto banner = [&](int i) { return cv::Rect(image_tab.x, tiles[i].x, 50, tiles[i].y); };
  EXPECT_GT(Coloured(screen, banner(0)), 100);
  for (int i = 1; i < 4; ++i) EXPECT_LT(Coloured(screen, banner(i)), 20) << i;

  // The chain editor below the stage: its strip's grey from the bottom of the window up.
  const int strip_x = 900;
  const std::vector<cv::Point> greys = RunsDown(screen, strip_x, 900, kGrey, 60);
  ASSERT_FALSE(greys.empty());
  const int strip_row = greys.back().x + greys.back().y - 19;  // just above the strip's bottom
  const auto panels = [&](const cv::Mat4b& s) { return RunsAlong(s, strip_row, kPanel, 100).size(); };
  EXPECT_EQ(panels(screen), 0u);

  // A double click on "Color" adds its panel to the chain editor; Ctrl+Z takes it away.
  const cv::Point color(image_tab.x + 100, tiles[0].x + tiles[0].y / 2);
  ASSERT_TRUE(Click(color, 2));
  screen = ScreenWhen([&](const cv::Mat4b& s) { return panels(s) == 1; });
  SavePicture(screen, "effect_chain_program_added.png");
  ASSERT_EQ(panels(screen), 1u) << out();
  ASSERT_TRUE(display_->send_keys(main, "ctrl+z"));
  screen = ScreenWhen([&](const cv::Mat4b& s) { return panels(s) == 0; });
  SavePicture(screen, "effect_chain_program_undone.png");
  EXPECT_EQ(panels(screen), 0u);

  // Started with space, the stage shows the camera picture; "Color" added then tints it.
  const cv::Rect stage(600, 350, 900, 450);
  ASSERT_TRUE(display_->send_keys(main, "space"));
  ASSERT_TRUE(watch(*process, [this](const Windows&) { return out().find("[frame] StartPerformance") != std::string::npos; },
                    10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const cv::Mat4b plain = Screen(*display_);
  SavePicture(plain, "effect_chain_program_started.png");
  const double before = GreenPerRed(plain, stage);
  ASSERT_TRUE(Click(color, 2));
  screen = ScreenWhen([&](const cv::Mat4b& s) { return panels(s) == 1 && GreenPerRed(s, stage) < 0.8 * before; });
  SavePicture(screen, "effect_chain_program_tinted.png");
  EXPECT_EQ(panels(screen), 1u);
  EXPECT_LT(GreenPerRed(screen, stage), 0.8 * before) << "before " << before << "\n" << out();

  // "Dot" dragged with the pointer onto the stage joins the chain.
  ASSERT_TRUE(Drag(cv::Point(image_tab.x + 100, tiles[1].x + tiles[1].y / 2), cv::Point(1000, 600)));
  screen = ScreenWhen([&](const cv::Mat4b& s) { return panels(s) == 2; });
  SavePicture(screen, "effect_chain_program_dropped.png");
  EXPECT_EQ(panels(screen), 2u);

  // Edit, then up from the first entry round to the last, "Visual Effects": the window that lists
  // the chain, one panel per effect (artefact effect_chain_program_dialog.png).
  ASSERT_TRUE(display_->send_keys(main, "alt+e"));
  StillScreen(*display_);
  ASSERT_TRUE(display_->xdotool({"key", "--delay", "100", "Up", "Return"}));
  Window dialog;
  ASSERT_TRUE(wait_for_window(*process, "Visual Effect", dialog)) << out();
  StillScreen(*display_);
  SavePicture(Pixels(*display_, dialog.id, dialog.width, dialog.height), "effect_chain_program_dialog.png");
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
