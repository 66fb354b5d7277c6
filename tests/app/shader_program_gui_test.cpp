// The visual-effect window of the program as a user meets it: opened from the Edit menu over a
// song with an effect, a parameter typed into it, the effect's editor opened from it and its
// compile report read back from the screen.
#include "core/io/ResourceDir.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "support/WxTestApp.h"
#include "tests/app/ProgramFixture.h"

#include <gtest/gtest.h>

namespace yoreva::testing {
namespace {

// A song kept as a folder: one scene, and a shader in the first slot declaring one parameter.
void write_effect_song(const fs::path& folder) {
  fs::create_directories(folder);
  core::model::YorevaSoundSet record;
  core::model::YorevaSoundSet::Scene scene;
  scene.id = "1";
  scene.name = L"Intro";
  scene.loop.beats = 4;
  scene.loop.bars = 4;
  scene.loop.bpm = 120;
  record.scenes.push_back(scene);
  record.shaders.push_back({L"Glow", L"$__shader_config__ = { name: 'Glow', params: [{ name: 'speed' }] }",
                            L"#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n", L"",
                            L"#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n"});
  ASSERT_EQ(core::model::yss::save(std::make_shared<core::ResourceDir>(from_utf8(folder.string())), record), 0);
}

const Window* find_prefix(const Windows& windows, const std::string& prefix) {
  for (const auto& w : windows) {
    if (w.name.compare(0, prefix.size(), prefix) == 0) return &w;
  }
  return nullptr;
}

// How many pixels of the picture pass `test`.
int Count(const cv::Mat4b& picture, const PixelTest& test) {
  int n = 0;
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x) n += test(picture(y, x));
  return n;
}

// The report's colours as the smoothed text shows them (RGBA).
bool Reddish(const cv::Vec4b& p) { return p[0] >= 180 && p[1] <= 80 && p[2] <= 80; }
bool Bluish(const cv::Vec4b& p) { return p[2] >= 180 && p[0] <= 80 && p[1] <= 80; }
bool Blackish(const cv::Vec4b& p) { return p[0] <= 40 && p[1] <= 40 && p[2] <= 40; }

// How many pixels differ between two pictures of one size, left of column `right`.
int Changed(const cv::Mat4b& a, const cv::Mat4b& b, int right) {
  int n = 0;
  for (int y = 0; y < a.rows && y < b.rows; ++y)
    for (int x = 0; x < right && x < a.cols && x < b.cols; ++x) n += a(y, x) != b(y, x);
  return n;
}

// The program's tests of another file share the fixture's suite name; these have their own.
class ShaderProgramTest : public ProgramTest {};

TEST_F(ShaderProgramTest, TheEditMenusShaderSettingsTakeATypedValueAndTheEffectsEditorCompilesIt) {
  write_settings(R"({"show_welcome_dialog":"false"})");
  const fs::path song = dir_ / "Effect.yss";
  write_effect_song(song);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  const unsigned long main = main_id();
  // The title names the song once it is loaded, a moment after the window is there.
  ASSERT_TRUE(Eventually([&] { return find(display_->windows(), "Effect - YOREVA"); }));

  // Edit, then up from the first entry round past the last ("Visual Effects") to "Shader
  // Settings". The menu's keys go once it is open, to whatever holds the keyboard then.
  ASSERT_TRUE(display_->send_keys(main, "alt+e"));
  StillScreen(*display_);
  ASSERT_TRUE(display_->xdotool({"key", "--delay", "100", "Up", "Up", "Return"}));
  const Window* settings = nullptr;
  Windows windows;
  ASSERT_TRUE(watch(*process, [&](const Windows& now) {
    windows = now;
    settings = find_prefix(windows, "Visual Effect");
    return settings != nullptr;
  })) << out();
  EXPECT_EQ(settings->name, "Visual Effect - Effect - Intro");
  const unsigned long dialog = settings->id;
  const int width = settings->width;
  const int height = settings->height;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The first slot: its name and "Edit" on top, then the "on" box and a row per parameter, each
  // a slider and, on the right, a number field.
  const std::string id = std::to_string(dialog);
  const auto click = [&](int x, int y) {
    return display_->xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3",
                              "click", "1", "sleep", "0.3"});
  };
  const cv::Mat4b opened = Pixels(*display_, dialog, width, height);
  SavePicture(opened, "shader_settings_opened.png");
  const int field_x = width - 17;
  ASSERT_TRUE(click(field_x, 101));
  ASSERT_TRUE(display_->send_keys(dialog, "ctrl+a 2 0 0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const cv::Mat4b typed = Pixels(*display_, dialog, width, height);
  ASSERT_TRUE(display_->send_keys(dialog, "Return"));
  // Only the slider moves: the field on the right keeps the typed text.
  cv::Mat4b entered;
  const bool slid = Eventually([&] {
    entered = Pixels(*display_, dialog, width, height);
    return Changed(typed, entered, width - 40) > 20;
  });
  SavePicture(entered, "shader_settings_entered.png");
  EXPECT_TRUE(slid) << "the slider follows the typed value";
  ASSERT_TRUE(watch(*process, [&](const Windows& now) { return find(now, "Effect* - YOREVA") != nullptr; }, 10000))
      << "the song is marked modified";

  // "Edit" pressed: the shader's editor.
  ASSERT_TRUE(click(130, 27));
  const Window* editor = nullptr;
  ASSERT_TRUE(watch(*process, [&](const Windows& now) {
    windows = now;
    editor = find(windows, "Shader Editor");
    return editor != nullptr;
  })) << out();
  const unsigned long editor_id = editor->id;
  const int editor_width = editor->width;
  const int editor_height = editor->height;
  // Compiled with the song: the stages that passed say "OK" in blue, nothing is red.
  cv::Mat4b report;
  const bool compiled = Eventually([&] {
    report = Pixels(*display_, editor_id, editor_width, editor_height);
    return Count(report, Bluish) >= 20;
  });
  SavePicture(report, "shader_editor_opened.png");
  EXPECT_TRUE(compiled) << "the passed stages' \"OK\" in blue";
  EXPECT_EQ(Count(report, Reddish), 0);

  // A syntax error typed at the end of the script, then "Compile" clicked: its log in red.
  ASSERT_TRUE(display_->xdotool({"mousemove", "--window", std::to_string(editor_id), std::to_string(editor_width / 2),
                                 std::to_string(editor_height / 3), "click", "1", "sleep", "0.3"}));
  ASSERT_TRUE(display_->send_keys(editor_id, "ctrl+End Return d e f space o o p s parenleft"));
  ASSERT_TRUE(display_->xdotool({"mousemove", "--window", std::to_string(editor_id), "25", "15", "sleep", "0.2",
                                 "click", "1"}));
  const bool failed = Eventually([&] {
    report = Pixels(*display_, editor_id, editor_width, editor_height);
    return Count(report, Reddish) >= 20;
  });
  SavePicture(report, "shader_editor_compiled.png");
  EXPECT_TRUE(failed) << "the failed script's log in red";
  EXPECT_GE(Count(report, Blackish), 20) << "the stage headers in black";
  EXPECT_EQ(close_main(*process), 0);
}

}  // namespace
}  // namespace yoreva::testing
