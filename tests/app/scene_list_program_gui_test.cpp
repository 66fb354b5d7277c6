// The creator's scene list and cue editor as a user meets them in the running program: worked
// with the pointer and keys through the program's own display, read back from the screen.
#include "app/ProgramFixture.h"

namespace yoreva::testing {
namespace {

const cv::Vec4b kCurrentRow(39, 179, 238, 255);
const cv::Vec4b kOtherRow(25, 25, 26, 255);


// The rows of the scene list, top to bottom: the boxes of the current row's blue and of the other
// rows' dark grey in the list's column (left of x = 170), split where a gap of the panel shows.
std::vector<cv::Rect> SceneRows(const cv::Mat4b& screen, int top) {
  std::vector<cv::Rect> rows;
  const int x = 60;
  int y = top;
  while (y < screen.rows) {
    const cv::Vec4b p = screen(y, x);
    if (p != kCurrentRow && p != kOtherRow) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < screen.rows && screen(y, x) == p) ++y;
    int right = x;
    while (right + 1 < 170 && screen(start, right + 1) == p) ++right;
    int left = x;
    while (left - 1 >= 0 && screen(start, left - 1) == p) --left;
    if (y - start >= 20) rows.emplace_back(left, start, right - left + 1, y - start);
  }
  return rows;
}

TEST_F(ProgramTest, TheSceneListAddsRenamesAndReordersScenesAndTheCueEditorTakesAKey) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Scenes.yss";
  core::model::YorevaSoundSet::Q cue;
  cue.scene_ref = "1";
  cue.repeat = 1;
  write_song(song, 120.0f, {}, {cue});
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  // Where the rows start: the first pixel of the current row's blue down the list's column.
  int rows_top = 0;
  WaitForBox(*display_, Exactly(kCurrentRow), [&](const cv::Rect&) {
    for (rows_top = 0; rows_top < screen.rows && screen(rows_top, 60) != kCurrentRow; ++rows_top) {
    }
    return rows_top < screen.rows;
  }, screen);
  const auto list_rows = [&](std::size_t count) {
    return [&, count](const cv::Rect&) { return SceneRows(screen, rows_top).size() == count; };
  };
  const auto rows_now = [&](std::size_t count, const std::string& picture) {
    WaitForBox(*display_, Exactly(kCurrentRow), list_rows(count), screen);
    SavePicture(screen, picture);
    return SceneRows(screen, rows_top);
  };
  // The one row of the list, current, over the view width.
  std::vector<cv::Rect> rows = rows_now(1, "scene_list_start.png");
  ASSERT_EQ(rows.size(), 1u) << out();
  const cv::Rect first = rows[0];
  EXPECT_EQ(first.x, 5);
  EXPECT_EQ(first.br().x, 5 + 144);
  const int list_top = first.y - 52;
  const auto click = [&](const cv::Point& at, const char* button = "1", int clicks = 1) {
    std::vector<std::string> steps = {"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2"};
    for (int i = 0; i < clicks; ++i) steps.insert(steps.end(), {"click", button, "sleep", "0.1"});
    return display_->xdotool(steps);
  };
  const auto middle = [](const cv::Rect& r) { return cv::Point(r.x + 40, r.y + r.height / 2); };

  // The add button adds "Scene   2" after the current scene and makes it current.
  ASSERT_TRUE(click(cv::Point(5 + 109 + 9, list_top + 15 + 9)));
  rows = rows_now(2, "scene_list_added.png");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(screen(rows[0].y + 5, 60), kOtherRow);
  EXPECT_EQ(rows[0].br().x, 5 + 125) << "19 narrower than the current row";
  EXPECT_EQ(screen(rows[1].y + 5, 60), kCurrentRow);
  EXPECT_EQ(rows[1].y, first.y + 36);

  // A double click on its row opens the name field over it; a typed name and Return rename it.
  ASSERT_TRUE(click(middle(rows[1]), "1", 2));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(rows[1].x + 2, rows[1].y + 2, 100, 4),
                          [](const cv::Vec4b& p) { return p != kCurrentRow; }));
  SavePicture(Screen(*display_), "scene_list_renaming.png");
  ASSERT_TRUE(display_->xdotool({"key", "ctrl+a", "type", "--delay", "30", "Verse"}));
  ASSERT_TRUE(display_->xdotool({"key", "Return"}));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(rows[1].x + 2, rows[1].y + 2, 100, 4), Exactly(kCurrentRow)));
  SavePicture(Screen(*display_), "scene_list_renamed.png");

  // The current row dragged above the first row goes first.
  std::vector<std::string> steps = {"mousemove", std::to_string(middle(rows[1]).x), std::to_string(middle(rows[1]).y),
                                    "sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
  walk_pointer(steps, middle(rows[1]), cv::Point(middle(rows[0]).x, rows[0].y + 4));
  steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_TRUE(display_->xdotool(steps));
  const bool moved = WaitForBox(*display_, Exactly(kCurrentRow), [&](const cv::Rect&) {
                       const auto now = SceneRows(screen, rows_top);
                       return now.size() == 2 && screen(now[0].y + 5, 60) == kCurrentRow;
                     }, screen).width > 0;
  SavePicture(screen, "scene_list_dragged.png");
  rows = SceneRows(screen, rows_top);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(moved);
  EXPECT_EQ(screen(rows[0].y + 5, 60), kCurrentRow) << "the dragged scene stands first, still current";

  // Ctrl+Z takes the added scene away again.
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  rows = rows_now(1, "scene_list_undone.png");
  EXPECT_EQ(rows.size(), 1u);

  // The timeline view, from the header's Timeline button: the cue clicked, then "Key Assign"'s
  // field, and A typed: the field shows "A" (white text where there was none).
  ASSERT_TRUE(click(cv::Point(983, 71)));
  const cv::Vec4b key_field(26, 25, 25, 255);
  WaitForBox(*display_, Exactly(key_field), [](const cv::Rect& box) { return box.width >= 80; }, screen);
  const cv::Rect bar(1000, 190, 200, 70);  // right of the "Key Assign" label, left of "MIDI Assign"
  const cv::Rect field = BoxOf(screen(bar), key_field) + bar.tl();
  ASSERT_EQ(field.size(), cv::Size(91, 20)) << field;
  // The cue's block in the timeline, below the header.
  const cv::Rect below_header(0, 110, screen.cols, 120);
  const cv::Rect block = BoxOf(screen(below_header), kCurrentRow) + below_header.tl();
  ASSERT_GT(block.width, 40) << block;
  ASSERT_TRUE(click(cv::Point(block.x + block.width / 2, block.br().y - 10)));
  const auto white_in_field = [&](const cv::Mat4b& picture) {
    int white = 0;
    for (int y = field.y + 2; y < field.br().y - 2; ++y)
      for (int x = field.x + 2; x < field.br().x - 2; ++x) white += Light(picture(y, x)) ? 1 : 0;
    return white;
  };
  ASSERT_TRUE(click(cv::Point(field.x + field.width / 2, field.y + field.height / 2)));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(field.x, field.y + 5, 1, 5), Exactly(cv::Vec4b(0, 180, 255, 255))))
      << "capturing draws the blue frame";
  screen = Screen(*display_);
  SavePicture(screen, "timeline_cue_capturing.png");
  EXPECT_EQ(white_in_field(screen), 0);
  ASSERT_TRUE(display_->xdotool({"key", "a"}));
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen = Screen(*display_);
    shown = white_in_field(screen) > 10;
  }
  SavePicture(screen, "timeline_cue_key.png");
  EXPECT_TRUE(shown) << "the field shows the key";
  const auto now_in = [&](const cv::Rect& area) { return Screen(*display_)(area).clone(); };
  const auto same = [](const cv::Mat4b& a, const cv::Mat4b& b) { return cv::norm(a, b, cv::NORM_L1) == 0; };
  // Waits until `area` shows `picture` (or, with `differ`, anything else); false after 10 s.
  const auto shows = [&](const cv::Rect& area, const cv::Mat4b& picture, bool differ = false) {
    return Eventually([&] { return same(now_in(area), picture) != differ; }, 10);
  };
  const auto framed = [&](const cv::Rect& r) {
    return WaitForArea(*display_, cv::Rect(r.x, r.y + 5, 1, 5), Exactly(cv::Vec4b(0, 180, 255, 255)), 5);
  };
  const auto unframed = [&](const cv::Rect& r) {
    return WaitForArea(*display_, cv::Rect(r.x, r.y + 5, 1, 5), Exactly(key_field), 5);
  };

  // A second key while the field keeps the focus replaces the first. (The key's text is read
  // inside the capture frame.)
  const cv::Rect key_text(field.x + 2, field.y + 2, field.width - 4, field.height - 4);
  const cv::Mat4b key_a = now_in(key_text);
  ASSERT_TRUE(display_->xdotool({"key", "b"}));
  EXPECT_TRUE(shows(key_text, key_a, true)) << "the field shows the second key";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const cv::Mat4b key_b = now_in(key_text);
  EXPECT_GT(white_in_field(Screen(*display_)), 10);

  // The repeat field, left of "Key Assign": a click on it takes the focus, so the capture ends;
  // the endless count picked from its list, and Ctrl+Z undoes the pick rather than becoming the key.
  const cv::Rect repeat(field.x - 164, field.y, 50, 20);
  const cv::Mat4b repeat_1 = now_in(repeat);
  ASSERT_TRUE(click(cv::Point(repeat.x + 25, repeat.y + 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SavePicture(Screen(*display_), "timeline_cue_repeat_open.png");
  EXPECT_TRUE(unframed(field)) << "Key Assign stops capturing";
  // The list's first value, the endless one, right under the field.
  ASSERT_TRUE(click(cv::Point(repeat.x + 25, repeat.br().y + 10)));
  EXPECT_TRUE(shows(repeat, repeat_1, true)) << "the repeat field shows the endless count";
  SavePicture(Screen(*display_), "timeline_cue_repeat_endless.png");
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(shows(repeat, repeat_1)) << "Ctrl+Z brings the count back";
  EXPECT_TRUE(same(now_in(key_text), key_b)) << "and leaves the key";
  SavePicture(Screen(*display_), "timeline_cue_repeat_undone.png");

  // Key Assign again, then "MIDI Assign"'s field: the focus, and the frame, move there.
  const cv::Rect midi(field.x + 205, field.y, 91, 20);
  ASSERT_TRUE(click(cv::Point(field.x + field.width / 2, field.y + field.height / 2)));
  EXPECT_TRUE(framed(field));
  ASSERT_TRUE(click(cv::Point(midi.x + midi.width / 2, midi.y + midi.height / 2)));
  EXPECT_TRUE(framed(midi)) << "MIDI Assign learns";
  EXPECT_TRUE(unframed(field)) << "Key Assign stops capturing";
  SavePicture(Screen(*display_), "timeline_cue_midi_learning.png");
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(shows(key_text, key_a)) << "Ctrl+Z takes the second key back";
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
