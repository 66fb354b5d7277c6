// The loop editor as a user meets it in the running program: a sound dragged in from another
// program, the bars typed, a mixer knob turned, each read back from the screen and undone with
// Ctrl+Z.
#include "app/ProgramFixture.h"
#include "tests/core/model/SongFileFixtures.h"

namespace yoreva::testing {
namespace {

const cv::Vec4b kBand(46, 46, 47, 255);
const cv::Vec4b kDisc(25, 25, 26, 255);
const cv::Vec4b kAccent(39, 179, 238, 255);

// A mono 16-bit sound at 48 kHz of `seconds`: +0.75 in its first three eighths, -0.75 after
// (the step stands between the bar lines of four bars).
std::string SteppedWav(int seconds) {
  using namespace core::fixtures;
  const std::uint32_t frames = 48000u * static_cast<std::uint32_t>(seconds);
  std::string data;
  data.reserve(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) data += le16(static_cast<std::uint16_t>(i < frames / 8 * 3 ? 24576 : -24576));
  const std::string fmt = le16(1) + le16(1) + le32(48000) + le32(48000 * 2) + le16(2) + le16(16);
  const std::string body = "WAVE" + riff_chunk("fmt ", fmt) + riff_chunk("data", data);
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// The waveform's blue, also where its line covers a pixel only in part.
bool Wave(const cv::Vec4b& p) { return p[2] > p[1] && p[1] > p[0] && p[2] - p[0] > 60; }

int Count(const cv::Mat4b& screen, const cv::Rect& area, const PixelTest& test) {
  int n = 0;
  for (int y = area.y; y < area.br().y; ++y)
    for (int x = area.x; x < area.br().x; ++x) n += test(screen(y, x)) ? 1 : 0;
  return n;
}

// The bar lines across the waveform: runs of light grey columns along a row between the
// caption and the waveform's middle.
int BarLines(const cv::Mat4b& screen, const cv::Rect& wave) {
  const int y = wave.y + wave.height * 35 / 100;
  int lines = 0;
  bool in_line = false;
  for (int x = wave.x + 2; x < wave.br().x - 2; ++x) {
    const cv::Vec4b p = screen(y, x);
    const bool grey = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 3 && p[0] >= 90;
    lines += grey && !in_line ? 1 : 0;
    in_line = grey;
  }
  return lines;
}

// Accent pixels of a knob's value ring in its lower right quarter (clear of the marks), where
// the volume arc reaches only above 100.
int AccentAbove100(const cv::Mat4b& screen, const cv::Point& centre) {
  int n = 0;
  for (int y = centre.y + 3; y < centre.y + 36; ++y)
    for (int x = centre.x + 3; x < centre.x + 36; ++x) {
      const double r = std::hypot(x - centre.x, y - centre.y);
      n += r >= 26 && r <= 35 && screen(y, x) == kAccent ? 1 : 0;
    }
  return n;
}

TEST_F(ProgramTest, ALoopDraggedInTheBarsTypedAndAMixerKnobTurnedShowAndUndoOnTheScreen) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Loop.yss";
  write_song(song);  // four bars of 4/4 at 120 bpm
  // Eight seconds: four bars at 120 bpm, so the sound keeps the loop's bars.
  const fs::path wav = dir_ / "sounds" / "LOOP-TAKE-SEVEN.WAV";
  fs::create_directories(wav.parent_path());
  write_file(wav, SteppedWav(8));
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();

  // The loop editor's waveform at the top: its beat bands give its place (16 beats: the grey
  // bands run from the second sixteenth to the right edge of the inner area).
  const cv::Rect top(200, 100, 1500, 95);
  cv::Mat4b screen;
  cv::Rect bands;
  ASSERT_TRUE(Eventually([&] {
    screen = Screen(*display_);
    bands = BoxOf(screen(top), kBand) + top.tl();
    return bands.width > 600 && BarLines(screen, bands) == 3;
  })) << bands;
  // Its height: the run of a band's grey down one column, across the flat line of no sound (the
  // fields below hold that grey too).
  int height = 0;
  while (screen(bands.y + height, bands.x + 3) == kBand || Wave(screen(bands.y + height, bands.x + 3))) ++height;
  const int inner = bands.width * 16 / 15;
  const cv::Rect wave(bands.br().x - inner, bands.y, inner, height);
  const cv::Rect caption(wave.x, wave.y, 300, 14);
  const cv::Rect upper(wave.x, wave.y, wave.width, wave.height / 4);
  const cv::Rect lower(wave.x, wave.br().y - wave.height / 4, wave.width, wave.height / 4);
  // Left of the step and right of it.
  const auto before_step = [](const cv::Rect& r) { return cv::Rect(r.x, r.y, r.width * 3 / 10, r.height); };
  const auto after_step = [](const cv::Rect& r) { return cv::Rect(r.x + r.width * 9 / 20, r.y, r.width * 11 / 20, r.height); };
  screen = StillScreen(*display_);
  SavePicture(screen, "loop_editor_empty.png");
  EXPECT_EQ(Count(screen, caption, Light), 0) << "no sound, no name";
  EXPECT_EQ(Count(screen, upper, Wave) + Count(screen, lower, Wave), 0) << "the flat line of no sound";

  // The sound dragged from another program onto the waveform: its line stands low before the
  // step (+0.75 draws near the bottom), high after it, and its name shows at the top left.
  EXPECT_NE(drag_file_to(wav, cv::Point(wave.x + wave.width / 2, wave.y + wave.height / 2)).find("drag result 2"),
            std::string::npos)
      << "the drop copies";
  const auto loaded = [&](const cv::Mat4b& s) {
    return Count(s, before_step(lower), Wave) > wave.width / 4 && Count(s, after_step(upper), Wave) > wave.width / 4 &&
           Count(s, before_step(upper), Wave) == 0 && Count(s, after_step(lower), Wave) == 0 && Count(s, caption, Light) > 40;
  };
  EXPECT_TRUE(Eventually([&] { return loaded(screen = Screen(*display_)); }))
      << Count(screen, before_step(lower), Wave) << " " << Count(screen, after_step(upper), Wave) << " "
      << Count(screen, before_step(upper), Wave) << " " << Count(screen, after_step(lower), Wave) << " "
      << Count(screen, caption, Light) << " " << wave;
  SavePicture(screen, "loop_editor_dropped.png");
  EXPECT_EQ(BarLines(screen, wave), 3);

  // Bars: 2 typed into its field and Return: one bar line; Ctrl+Z: the three of four bars.
  const cv::Point bars_field(wave.br().x - 137, wave.br().y + 14);
  ASSERT_TRUE(display_->xdotool({"mousemove", std::to_string(bars_field.x), std::to_string(bars_field.y), "sleep", "0.2",
                                 "click", "1", "sleep", "0.2", "key", "ctrl+a", "type", "--delay", "30", "2"}));
  ASSERT_TRUE(display_->xdotool({"key", "Return"}));
  EXPECT_TRUE(Eventually([&] { return BarLines(screen = Screen(*display_), wave) == 1; }));
  SavePicture(screen, "loop_editor_two_bars.png");
  EXPECT_EQ(BarLines(screen, wave), 1);
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(Eventually([&] { return BarLines(screen = Screen(*display_), wave) == 3; }));
  SavePicture(screen, "loop_editor_bars_undone.png");
  EXPECT_EQ(BarLines(screen, wave), 3);
  EXPECT_TRUE(loaded(screen)) << "the sound stays";

  // The timeline view's mixer: the loop's volume knob (its disc, the first in the mixer's
  // column) dragged 40 px up reaches 130, its arc past the right; Ctrl+Z brings back 100.
  ASSERT_TRUE(display_->xdotool({"mousemove", "983", "71", "sleep", "0.2", "click", "1"}));
  const cv::Rect mixer(1735, 290, 90, 150);
  cv::Rect disc;
  ASSERT_TRUE(Eventually([&] {
    screen = Screen(*display_);
    disc = BoxOf(screen(mixer), kDisc) + mixer.tl();
    return disc.width > 40 && std::abs(disc.width - disc.height) <= 2;
  })) << disc;
  const cv::Point knob = (disc.tl() + disc.br()) / 2;
  screen = StillScreen(*display_);
  SavePicture(screen, "loop_editor_mixer.png");
  EXPECT_EQ(AccentAbove100(screen, knob), 0);
  std::vector<std::string> steps = {"mousemove", std::to_string(knob.x), std::to_string(knob.y), "sleep", "0.2",
                                    "mousedown", "1", "sleep", "0.2"};
  for (int up = 5; up <= 40; up += 5)
    steps.insert(steps.end(), {"mousemove", std::to_string(knob.x), std::to_string(knob.y - up), "sleep", "0.05"});
  steps.insert(steps.end(), {"sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(display_->xdotool(steps));
  EXPECT_TRUE(Eventually([&] { return AccentAbove100(screen = Screen(*display_), knob) > 50; })) << knob;
  SavePicture(screen, "loop_editor_mixer_turned.png");
  ASSERT_TRUE(display_->send_keys(main_id(), "ctrl+z"));
  EXPECT_TRUE(Eventually([&] { return AccentAbove100(screen = Screen(*display_), knob) == 0; }));
  SavePicture(screen, "loop_editor_mixer_undone.png");
  EXPECT_EQ(AccentAbove100(screen, knob), 0);
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
