// The creator's item details as a user meets them in the running program: worked with the
// pointer and keys through the program's own display, read back from the screen.
#include "app/ProgramFixture.h"

namespace yoreva::testing {
namespace {

// The thumbnail's own background, shown while no picture is bound.
const cv::Vec4b kThumbnail(51, 49, 49, 255);
const cv::Vec4b kField(25, 25, 26, 255);
const cv::Vec4b kSelectedButton(39, 179, 238, 255);

// The magenta square on the stage, also as it is drawn darker while selected.
bool Magentaish(const cv::Vec4b& p) { return p[0] >= 100 && p[1] < 40 && p[2] == p[0]; }

// The light pixels (text) inside `area`.
int LightIn(const cv::Mat4b& screen, const cv::Rect& area) {
  int light = 0;
  for (int y = area.y; y < area.br().y; ++y)
    for (int x = area.x; x < area.br().x; ++x) light += Light(screen(y, x)) ? 1 : 0;
  return light;
}

TEST_F(ProgramTest, TheItemDetailsShowAndEditTheIconClickedOnTheStage) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Details.yss";
  write_square_song(song);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const cv::Rect square = WaitForSquare(*display_, screen);
  ASSERT_TRUE(IsSquare(square)) << out();
  // The empty thumbnail: its 91 x 91 background below the stage.
  const cv::Rect thumbnail = BoxOf(screen, Exactly(kThumbnail));
  SavePicture(screen, "detail_edit_before.png");
  ASSERT_EQ(thumbnail.size(), cv::Size(91, 91)) << thumbnail;
  // The width field, right of the "W" label: three rows below the top of the thumbnail.
  const cv::Rect width_field(thumbnail.x + 91 + 22 + 6 + 26, thumbnail.y + 49, 43, 20);
  const cv::Rect x_field(width_field.x, thumbnail.y, 43, 20);
  // The caption of the waveform, at its top left corner: the item's name.
  const cv::Rect caption(thumbnail.x + 198, thumbnail.y - 2, 40, 12);
  EXPECT_EQ(LightIn(screen, x_field), 0) << "no item: the position fields are empty";
  EXPECT_EQ(LightIn(screen, caption), 0) << "no item: no name";

  const auto click = [&](const cv::Point& at, int clicks = 1) {
    std::vector<std::string> steps = {"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2"};
    for (int i = 0; i < clicks; ++i) steps.insert(steps.end(), {"click", "1", "sleep", "0.1"});
    return display_->xdotool(steps);
  };
  const cv::Point centre = (square.tl() + square.br()) / 2;

  // A click on the icon: the thumbnail shows its magenta picture and the fields its position.
  ASSERT_TRUE(click(centre));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(thumbnail.x + 20, thumbnail.y + 20, 50, 50), Exactly(kMagenta)))
      << "the thumbnail shows the icon's picture";
  const bool shown = Eventually([&] {
    screen = Screen(*display_);
    return LightIn(screen, x_field) > 5 && LightIn(screen, width_field) > 5 && LightIn(screen, caption) > 5;
  });
  SavePicture(screen, "detail_edit_selected.png");
  EXPECT_TRUE(shown) << "the position fields show the icon's numbers and the waveform its name";

  // A width of 150 typed into W with Return: the square becomes half as wide on the stage.
  ASSERT_TRUE(click((width_field.tl() + width_field.br()) / 2));
  ASSERT_TRUE(display_->xdotool({"sleep", "0.3", "key", "ctrl+a", "type", "--delay", "40", "150"}));
  ASSERT_TRUE(display_->xdotool({"key", "Return"}));
  // The square on the stage, above the item details (whose thumbnail is magenta too).
  const cv::Rect stage(0, 0, 1920, thumbnail.y - 30);
  cv::Rect box;
  const auto stage_shows = [&](const std::function<bool(const cv::Rect&)>& good) {
    return Eventually([&] {
      screen = Screen(*display_);
      box = BoxOf(screen(stage), Magentaish);
      return good(box);
    });
  };
  stage_shows([&](const cv::Rect& b) {
    return std::abs(b.width * 2 - square.width) <= 4 && std::abs(b.height - square.height) <= 3;
  });
  SavePicture(screen, "detail_edit_resized.png");
  EXPECT_NEAR(box.width * 2, square.width, 4) << box;
  EXPECT_EQ(box.x, square.x);

  // The stage takes the focus back with a click on the icon; Ctrl+Z gives the old size back.
  ASSERT_TRUE(click(cv::Point(box.x + box.width / 2, box.y + box.height / 2)));
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  const auto near = [](const cv::Rect& a, const cv::Rect& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.br().x - b.br().x) <= 2 &&
           std::abs(a.br().y - b.br().y) <= 2;
  };
  stage_shows([&](const cv::Rect& b) { return near(b, square); });
  SavePicture(screen, "detail_edit_undone.png");
  EXPECT_TRUE(near(box, square)) << box << " " << square;

  // The phonic label, right of "Mode" in the row below the waveform: a click opens its list just
  // above it with the shown entry, "Polyphonic", selected in blue; "Isolated" is the third entry.
  const cv::Rect phonic(thumbnail.x + 494, thumbnail.y + 71, 120, 20);
  const cv::Rect above(phonic.x, phonic.y - 200, phonic.width, 200);
  const cv::Mat4b polyphonic = Screen(*display_)(phonic).clone();
  cv::Rect selected;
  const auto open_list = [&] {
    if (!click((phonic.tl() + phonic.br()) / 2)) return false;
    return Eventually([&] {
      screen = Screen(*display_);
      selected = BoxOf(screen(above), Exactly(kSelectedButton)) + above.tl();
      return selected.width == phonic.width && selected.height > 5;
    });
  };
  ASSERT_TRUE(open_list());
  SavePicture(screen, "detail_edit_phonic_list.png");
  const int entry = selected.height;
  const int list_top = selected.y;
  EXPECT_EQ(list_top + 4 * entry, phonic.y) << "the list ends where the label begins";
  // Escape closes the list without a choice, and the keys that follow reach the window again:
  // Alt+F opens the File menu (a light box below the menu bar), Escape closes it.
  const cv::Rect file_menu(4, 100, 180, 100);
  EXPECT_LT(LightIn(screen, file_menu), file_menu.area() / 5);
  ASSERT_TRUE(display_->xdotool({"key", "Escape"}));
  const bool closed = Eventually([&] {
    screen = Screen(*display_);
    return BoxOf(screen(above), Exactly(kSelectedButton)).empty();
  });
  EXPECT_TRUE(closed) << "Escape closed the list";
  EXPECT_EQ(cv::norm(screen(phonic), polyphonic, cv::NORM_L1), 0) << "and chose nothing";
  ASSERT_TRUE(display_->xdotool({"key", "alt+f"}));
  const bool menu = Eventually([&] {
    screen = Screen(*display_);
    return LightIn(screen, file_menu) > file_menu.area() * 4 / 5;
  });
  SavePicture(screen, "detail_edit_escape_then_file_menu.png");
  EXPECT_TRUE(menu) << "Alt+F opened the File menu";
  ASSERT_TRUE(display_->xdotool({"key", "Escape"}));
  ASSERT_TRUE(Eventually([&] { return LightIn(Screen(*display_), file_menu) < file_menu.area() / 5; }));
  ASSERT_TRUE(open_list());
  ASSERT_TRUE(click(cv::Point(phonic.x + phonic.width / 2, list_top + 2 * entry + entry / 2)));
  const bool relabelled = Eventually([&] {
    screen = Screen(*display_);
    return cv::norm(screen(phonic), polyphonic, cv::NORM_L1) > 0 && BoxOf(screen(above), Exactly(kSelectedButton)).empty();
  });
  SavePicture(screen, "detail_edit_isolated.png");
  EXPECT_TRUE(relabelled) << "the list closed and the label shows another mode";
  // Opened again, the list has "Isolated" selected.
  ASSERT_TRUE(open_list());
  EXPECT_EQ(selected.y, list_top + 2 * entry);
  ASSERT_TRUE(click(cv::Point(phonic.x + phonic.width / 2, list_top + 2 * entry + entry / 2)));

  // The waveform's dark box, right of its caption, while the icon has no message.
  const cv::Rect wave_top(thumbnail.x + 400, thumbnail.y + 8, 60, 6);
  ASSERT_TRUE(WaitForArea(*display_, wave_top, Exactly(kField)));
  // The MIDI tab of the sound column, then its Note On item dragged by its grip onto the icon.
  ASSERT_TRUE(click(cv::Point(1840, 220)));
  // The Note On item's "Ch." label; the item is dragged by its margin left of its rows.
  const cv::Vec4b panel_grey(72, 72, 74, 255);
  const bool palette = WaitForArea(*display_, cv::Rect(1732, 284, 6, 10), Exactly(cv::Vec4b(49, 49, 51, 255)));
  SavePicture(Screen(*display_), "detail_edit_midi_tab.png");
  ASSERT_TRUE(palette);
  const cv::Point grip(1714, 330);
  const cv::Point target(box.x + box.width / 2, box.y + box.height / 2);
  std::vector<std::string> steps = {"mousemove", std::to_string(grip.x), std::to_string(grip.y), "sleep", "0.3",
                                    "mousedown", "1", "sleep", "0.3"};
  walk_pointer(steps, grip, target);
  steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_TRUE(display_->xdotool(steps));
  // The details show the Note On part in place of the waveform: its title's row on the panel's
  // grey, with the title "MIDI Note On" in white in its middle.
  const bool note_on = WaitForArea(*display_, wave_top, Exactly(panel_grey));
  screen = Screen(*display_);
  SavePicture(screen, "detail_edit_note_on.png");
  EXPECT_TRUE(note_on) << "the Note On part replaced the waveform";
  const int middle = (thumbnail.x + 195 + 1662) / 2;
  EXPECT_GT(LightIn(screen, cv::Rect(middle - 60, thumbnail.y + 6, 120, 14)), 20) << "its title";
  // On the stage the icon carries its MIDI label in a strip along its top.
  int label = 0;
  for (int y = box.y + 3; y < box.y + 14; ++y)
    for (int x = box.x + 2; x < box.x + box.width / 2; ++x) label += Magentaish(screen(y, x)) ? 0 : 1;
  EXPECT_GT(label, 20) << "the icon's MIDI label";

  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
