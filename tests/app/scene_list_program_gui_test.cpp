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

bool ClickAt(ManagedDisplay& display, const cv::Point& at, const char* button = "1", int clicks = 1) {
  std::vector<std::string> steps = {"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2"};
  for (int i = 0; i < clicks; ++i) steps.insert(steps.end(), {"click", button, "sleep", "0.1"});
  return display.xdotool(steps);
}

// A press at `from`, the pointer walked to `to`, and the release there.
bool DragWithThePointer(ManagedDisplay& display, const cv::Point& from, const cv::Point& to) {
  std::vector<std::string> steps = {"mousemove", std::to_string(from.x), std::to_string(from.y), "sleep", "0.3",
                                    "mousedown", "1", "sleep", "0.3"};
  walk_pointer(steps, from, to);
  steps.insert(steps.end(), {"sleep", "0.3", "mouseup", "1"});
  return display.xdotool(steps);
}

cv::Point RowMiddle(const cv::Rect& r) { return cv::Point(r.x + 40, r.y + r.height / 2); }

// Where the rows of the scene list start: the first pixel of the current row's blue down the
// list's column, once it shows.
int RowsTop(const ManagedDisplay& display) {
  cv::Mat4b screen;
  int top = 0;
  WaitForBox(display, Exactly(kCurrentRow), [&](const cv::Rect&) {
    for (top = 0; top < screen.rows && screen(top, 60) != kCurrentRow; ++top) {
    }
    return top < screen.rows;
  }, screen);
  return top;
}

// The rows of the list once there are `count` of them (the last seen after 20 s), read from
// `screen`, which is kept as `picture`.
std::vector<cv::Rect> RowsShown(const ManagedDisplay& display, int top, std::size_t count, cv::Mat4b& screen,
                                const std::string& picture) {
  WaitForBox(display, Exactly(kCurrentRow), [&](const cv::Rect&) { return SceneRows(screen, top).size() == count; },
             screen);
  SavePicture(screen, picture);
  return SceneRows(screen, top);
}

// A cue of the song's one scene, played once.
core::model::YorevaSoundSet::Q CueOfTheScene() {
  core::model::YorevaSoundSet::Q cue;
  cue.scene_ref = "1";
  cue.repeat = 1;
  return cue;
}

TEST_F(ProgramTest, TheSceneListAddsRenamesAndReordersScenesAndTheCueEditorTakesAKey) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Scenes.yss";
  write_song(song, 120.0f, {}, {CueOfTheScene()});
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const int rows_top = RowsTop(*display_);
  const auto rows_now = [&](std::size_t count, const std::string& picture) {
    return RowsShown(*display_, rows_top, count, screen, picture);
  };
  // The one row of the list, current, over the view width.
  std::vector<cv::Rect> rows = rows_now(1, "scene_list_start.png");
  ASSERT_EQ(rows.size(), 1u) << out();
  const cv::Rect first = rows[0];
  EXPECT_EQ(first.x, 5);
  EXPECT_EQ(first.br().x, 5 + 144);
  const int list_top = first.y - 52;
  const auto click = [&](const cv::Point& at, const char* button = "1", int clicks = 1) {
    return ClickAt(*display_, at, button, clicks);
  };
  const auto middle = RowMiddle;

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
  ASSERT_TRUE(DragWithThePointer(*display_, middle(rows[1]), cv::Point(middle(rows[0]).x, rows[0].y + 4)));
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

// The title above the stage: the pixels that differ from the dark background in `strip`, cut to
// their box; empty when there are none.
cv::Mat4b TitleText(const cv::Mat4b& screen, const cv::Rect& strip) {
  const cv::Rect box = BoxOf(screen(strip), [](const cv::Vec4b& p) { return p != kOtherRow; });
  return box.empty() ? cv::Mat4b() : screen(box + strip.tl()).clone();
}

bool Same(const cv::Mat4b& a, const cv::Mat4b& b) {
  return a.size() == b.size() && (a.empty() || cv::norm(a, b, cv::NORM_L1) == 0);
}

// Which pixels of `area` are white text.
cv::Mat1b TextMask(const cv::Mat4b& screen, const cv::Rect& area) {
  cv::Mat1b mask(area.size());
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) mask(y, x) = Light(screen(area.y + y, area.x + x)) ? 255 : 0;
  return mask;
}

TEST_F(ProgramTest, ARenamedSceneShowsItsNewNameAtOnceAndAPaletteRowDroppedOnTheTimelineBecomesItsCue) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Names.yss";
  write_song(song, 120.0f, {}, {CueOfTheScene()});
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  cv::Mat4b screen;
  const int rows_top = RowsTop(*display_);
  std::vector<cv::Rect> rows = RowsShown(*display_, rows_top, 1, screen, "scene_names_start.png");
  ASSERT_EQ(rows.size(), 1u) << out();
  // The title line over the stage, in the scene view and in the timeline view (read off their
  // pictures: the stage starts below it).
  const cv::Rect scene_title(424, 222, 700, 20);
  const cv::Rect timeline_title(280, 266, 700, 21);
  // The title once it differs from `other` (or equals `wanted`); the last one read after 10 s.
  const auto title = [&](const cv::Rect& strip, const std::function<bool(const cv::Mat4b&)>& good) {
    cv::Mat4b text;
    Eventually([&] { return good(text = TitleText(Screen(*display_), strip)); }, 10);
    return text;
  };
  const auto other_than = [](const cv::Mat4b& other) {
    return [other](const cv::Mat4b& text) { return !text.empty() && !Same(text, other); };
  };
  const auto equal_to = [](const cv::Mat4b& wanted) { return [wanted](const cv::Mat4b& text) { return Same(text, wanted); }; };
  const cv::Mat4b first_title = title(scene_title, other_than(cv::Mat4b()));
  ASSERT_FALSE(first_title.empty()) << "the first scene's name over the stage";

  // A second scene, current, renamed in the list: the title shows the new name at once, the same
  // as once the scene is chosen again.
  ASSERT_TRUE(ClickAt(*display_, cv::Point(5 + 109 + 9, rows[0].y - 52 + 15 + 9)));
  rows = RowsShown(*display_, rows_top, 2, screen, "scene_names_added.png");
  ASSERT_EQ(rows.size(), 2u);
  const cv::Mat4b second_title = title(scene_title, other_than(first_title));
  ASSERT_FALSE(Same(second_title, first_title));
  ASSERT_TRUE(ClickAt(*display_, RowMiddle(rows[1]), "1", 2));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(rows[1].x + 2, rows[1].y + 2, 100, 4),
                          [](const cv::Vec4b& p) { return p != kCurrentRow; }));
  ASSERT_TRUE(display_->xdotool({"key", "ctrl+a", "type", "--delay", "30", "Verse"}));
  ASSERT_TRUE(display_->xdotool({"key", "Return"}));
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(rows[1].x + 2, rows[1].y + 2, 100, 4), Exactly(kCurrentRow)));
  const cv::Mat4b renamed_title = title(scene_title, other_than(second_title));
  SavePicture(Screen(*display_), "scene_names_renamed.png");
  EXPECT_FALSE(Same(renamed_title, second_title)) << "the title keeps the old name";
  ASSERT_TRUE(ClickAt(*display_, RowMiddle(rows[0])));
  EXPECT_TRUE(Same(title(scene_title, equal_to(first_title)), first_title));
  ASSERT_TRUE(ClickAt(*display_, RowMiddle(rows[1])));
  const cv::Mat4b chosen_title = title(scene_title, other_than(first_title));
  EXPECT_TRUE(Same(chosen_title, renamed_title)) << "the title right after the rename is the new name's";

  // The timeline view: the palette's rows, the renamed scene's text narrower than "Scene   1".
  ASSERT_TRUE(ClickAt(*display_, cv::Point(983, 71)));
  const cv::Vec4b palette_row(18, 83, 110, 255);
  ASSERT_TRUE(WaitForArea(*display_, cv::Rect(150, 140, 1, 20), Exactly(palette_row)) &&
              WaitForArea(*display_, cv::Rect(150, 176, 1, 20), Exactly(palette_row)))
      << "two rows in the palette";
  screen = StillScreen(*display_);
  SavePicture(screen, "scene_names_palette.png");
  const cv::Rect palette_rows[] = {cv::Rect(5, 134, 160, 32), cv::Rect(5, 170, 160, 32)};
  const cv::Rect first_name = BoxOf(screen(palette_rows[0]), Light);
  const cv::Rect second_name = BoxOf(screen(palette_rows[1]), Light);
  EXPECT_GT(first_name.width, second_name.width + 10) << "the palette shows \"Verse\"";
  // The cue of the first scene, selected.
  const cv::Rect band(0, 110, screen.cols, 120);
  const cv::Rect first_cue = BoxOf(screen(band), kCurrentRow) + band.tl();
  ASSERT_GT(first_cue.width, 40) << first_cue;
  const cv::Mat1b first_label = TextMask(screen, first_cue);

  // The palette's second row dragged onto the timeline after the cue: a cue of the renamed scene,
  // selected, which the stage moves to.
  ASSERT_TRUE(DragWithThePointer(*display_, RowMiddle(palette_rows[1]), cv::Point(first_cue.br().x + 300, first_cue.y + 20)));
  cv::Rect dropped;
  Eventually([&] {
    screen = Screen(*display_);
    dropped = BoxOf(screen(band), kCurrentRow) + band.tl();
    return dropped.x > first_cue.br().x;
  });
  SavePicture(screen, "scene_names_dropped.png");
  ASSERT_GT(dropped.x, first_cue.br().x) << "a new cue follows the first";
  EXPECT_EQ(dropped.size(), first_cue.size()) << "of a scene as long";
  EXPECT_NE(cv::countNonZero(TextMask(screen, dropped) != first_label), 0) << "its label is not the first scene's";
  EXPECT_TRUE(Same(title(timeline_title, equal_to(renamed_title)), renamed_title)) << "the stage plays the renamed scene";
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
