// A song played end to end, offline: written into a song folder, loaded into a model, played by
// a scene session for ten seconds through the engine's audio callback at
// 48 kHz, buffer after buffer as the audio device would call it.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/io/ResourceDir.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/yss/yss.h"

#include "core/media/PngFixtures.h"
#include "SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using model::YorevaSoundSet;

constexpr std::uint32_t kCardRate = 48000;
constexpr std::uint32_t kFrames = 256;
constexpr std::uint32_t kLoopFrames = 192000;  // 2 bars of 4 beats at 120 bpm
constexpr float kSessionTempo = 150;
constexpr std::uint32_t kHeardLoop = 153600;  // the loop at 150 bpm
constexpr std::uint32_t kHitFrames = 4800;
constexpr float kHitValue = 0.5f;

std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

// A mono 16-bit PCM WAV file of the samples.
std::string wav(const std::vector<float>& samples) {
  std::string data;
  for (float s : samples) data += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
  const std::string fmt = le16(1) + le16(1) + le32(kCardRate) + le32(kCardRate * 2) + le16(2) + le16(16);
  const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(data.size()) + data;
  return "RIFF" + le32(body.size()) + body;
}

// The loop: a short burst at the start of every beat, silence between.
std::vector<float> beat_loop() {
  std::vector<float> s(kLoopFrames, 0.0f);
  for (std::uint32_t beat = 0; beat < 8; ++beat)
    for (std::uint32_t i = 0; i < 300; ++i) s[beat * 24000 + i] = 0.8f * std::sin(0.3f * i);
  return s;
}

// The song folder: a scene with the loop and one icon that plays a constant sound on a grid of
// sixteenth notes.
std::shared_ptr<Resource> write_song(const yoreva::testing::TempDir& dir) {
  auto folder = std::make_shared<ResourceDir>((dir.path() / "song").wstring());
  boost::filesystem::create_directories(dir.path() / "song" / "files");
  yoreva::testing::write_file(dir.path() / "song" / "files" / "loop.wav", wav(beat_loop()));
  yoreva::testing::write_file(dir.path() / "song" / "files" / "hit.wav", wav(std::vector<float>(kHitFrames, kHitValue)));
  yoreva::testing::write_file(dir.path() / "song" / "files" / "icon.png",
                      yoreva::testing::encode_png(yoreva::testing::rgba_picture(10, 10, [](int, int) {
                        return cv::Vec4b(200, 100, 50, 255);
                      })));
  YorevaSoundSet song;
  YorevaSoundSet::Scene scene;
  scene.id = "scene-1";
  scene.name = L"Scene";
  scene.loop.name = L"beats";
  scene.loop.audio = L"files/loop.wav";
  scene.loop.beats = 4;
  scene.loop.bars = 2;
  scene.loop.bpm = 120;
  YorevaSoundSet::Icon icon;
  icon.id = "icon-1";
  icon.name = L"hit";
  icon.image = L"files/icon.png";
  icon.audio = L"files/hit.wav";
  icon.position = {0, 0, 96, 36};
  icon.quantize.bits = {true, false, false, false, false, false};
  scene.icons.push_back(icon);
  song.scenes.push_back(scene);
  EXPECT_EQ(model::yss::save(folder, song), 0);
  return folder;
}

TEST(EngineAudioEndToEnd, ALoadedSongPlaysItsStretchedLoopAndTheHitIconOnItsTick) {
  core::testing::RealAudioLayers maker;
  yoreva::testing::TempDir dir;
  const std::shared_ptr<Resource> folder = write_song(dir);

  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&device);
  ASSERT_EQ(device.callback, core.get());
  const std::shared_ptr<Model> model = Model::create(core);
  ASSERT_TRUE(model->load(folder, {}));
  std::shared_ptr<Scene> scene;
  {
    std::lock_guard<std::recursive_mutex> lock(model->mutex);
    ASSERT_EQ(model->scenes.size(), 1u);
    scene = model->scenes[0];
  }
  std::shared_ptr<Icon> icon;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    ASSERT_EQ(scene->icons().size(), 1u);
    icon = scene->icons()[0];
  }

  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  std::int64_t buffer_start = 0;
  struct Heard {
    TickData tick;
    std::int64_t frame;
  };
  std::vector<Heard> ticks;
  session->connect_tick([&](const TickData& t) { ticks.push_back({t, buffer_start + t.offset}); });
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(kSessionTempo);
  }
  ticks.clear();  // the start itself

  fixtures::Motion motion;
  std::int64_t now = 0;
  const auto frame = [&] {
    now += 20'000'000;
    ItemLock lock(*icon);
    icon->frame_update(lock, now, motion.diff);
  };
  frame();  // the icon leaves its up state

  std::vector<float> left;
  std::vector<float> right;
  std::size_t hit_after = 0;  // ticks seen before the hit
  const std::uint32_t buffers = 10 * kCardRate / kFrames;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    AudioBuffer out;
    out.Resize(2, kFrames);
    out.clear();
    device.callback->audioOutputCallback(device.GetInfo(), out);
    left.insert(left.end(), out.channel(0), out.channel(0) + kFrames);
    right.insert(right.end(), out.channel(1), out.channel(1) + kFrames);
    buffer_start += kFrames;
    // Two seconds in, between two beats, the performer moves over the icon for one frame.
    if (!hit_after && buffer_start >= 2 * kCardRate && !ticks.empty() && ticks.back().tick.tick % 24 == 8) {
      motion.paint(cv::Rect(0, 0, 32, 16), 200);
      frame();
      motion.clear();
      hit_after = ticks.size();
    }
  }
  ASSERT_NE(hit_after, 0u);

  // The loop is heard at 150 bpm: it ends every 153600 frames, and each beat's burst is heard
  // within 10 ms of its tick.
  std::vector<std::int64_t> ends;
  for (const Heard& t : ticks)
    if (t.tick.tick == 192) ends.push_back(t.frame);
  ASSERT_GE(ends.size(), 3u);
  for (std::size_t i = 1; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], kHeardLoop);
  int beats = 0;
  for (const Heard& t : ticks) {
    if (t.tick.tick % 24 != 0 || t.tick.tick == 192 || t.frame + 2000 > static_cast<std::int64_t>(left.size()))
      continue;
    std::int64_t heard = std::max<std::int64_t>(0, t.frame - 1000);
    while (heard < t.frame + 2000 && std::fabs(left[heard]) < 0.05f) ++heard;
    EXPECT_NEAR(heard, t.frame, 480) << "beat tick " << t.tick.global_tick;
    ++beats;
  }
  EXPECT_GE(beats, 24);

  // The icon's sound starts on the frame of the first sixteenth-note tick after the hit (tick 12
  // of the beat, between two bursts) and lasts its 4800 frames, at 0.5 x its gain x 0.7.
  std::size_t fired = hit_after;
  while (fired < ticks.size() && ticks[fired].tick.global_tick % 6 != 0) ++fired;
  ASSERT_LT(fired, ticks.size());
  EXPECT_EQ(ticks[fired].tick.tick % 24, 12);
  const std::int64_t start = ticks[fired].frame;
  const float level = kHitValue * std::sqrt(0.5f) * 0.7f;
  for (std::int64_t f = ticks[hit_after].frame; f < start; ++f) ASSERT_LT(std::fabs(left[f]), 1e-3f) << f;
  for (std::int64_t f = start; f < start + kHitFrames; ++f) {
    ASSERT_NEAR(left[f], level, 1e-3f) << f - start;
    ASSERT_NEAR(right[f], level, 1e-3f) << f - start;
  }
  EXPECT_LT(std::fabs(left[start + kHitFrames]), 1e-3f);

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
}

}  // namespace
}  // namespace yoreva::core
