// The program's engine playing a song through the JACK driver, as the studio hears it: a recording
// program of the test's own takes what YOREVA's outputs give, and it is what the same song renders
// through the virtual output; a server killed mid-show leaves the engine drawing, and the show is
// heard again through the next one.
#include "common/util/RealTimeSignal.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/SessionLayers.h"
#include "core/io/ResourceDir.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/yss/yss.h"
#include "device/audio/wasapi/WasapiAudioModel.h"
#include "platform/wasapi/Testing.h"

#include "core/engine/SessionFakes.h"
#include "device/audio/jack/JackTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace yoreva::device::audio::jack {
namespace {

using namespace testing;
using yoreva::testing::eventually;
using yoreva::testing::LogCapture;
namespace pw = platform::wasapi;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kLoopFrames = 96000;  // one bar of 4 beats at 120 bpm
constexpr std::size_t kRecorded = 48000;      // one second of the song

std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

// A mono 16-bit WAV file of a tone whose pitch and level change from frame to frame, so that one
// stretch of it matches no other.
std::string loop_wav() {
  std::string data;
  double phase = 0;
  for (std::uint32_t i = 0; i < kLoopFrames; ++i) {
    phase += 2 * M_PI * (200.0 + 600.0 * i / kLoopFrames) / kRate;
    const double level = 0.2 + 0.5 * ((i / 1200) % 7) / 7.0;
    data += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(level * std::sin(phase) * 32767))));
  }
  const std::string fmt = le16(1) + le16(1) + le32(kRate) + le32(kRate * 2) + le16(2) + le16(16);
  const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(data.size()) + data;
  return "RIFF" + le32(body.size()) + body;
}

// The song: one scene whose loop is that tone, at its own tempo.
std::shared_ptr<core::Resource> write_song(const yoreva::testing::TempDir& dir) {
  auto folder = std::make_shared<core::ResourceDir>((dir.path() / "song").wstring());
  boost::filesystem::create_directories(dir.path() / "song" / "files");
  yoreva::testing::write_file(dir.path() / "song" / "files" / "loop.wav", loop_wav());
  core::model::YorevaSoundSet song;
  core::model::YorevaSoundSet::Scene scene;
  scene.id = "scene-1";
  scene.name = L"Scene";
  scene.loop.name = L"tone";
  scene.loop.audio = L"files/loop.wav";
  scene.loop.beats = 4;
  scene.loop.bars = 1;
  scene.loop.bpm = 120;
  song.scenes.push_back(scene);
  EXPECT_EQ(core::model::yss::save(folder, song), 0);
  return folder;
}

// The engine with the song loaded, playing as soon as a stream reaches it.
class Show {
 public:
  explicit Show(const std::shared_ptr<core::Resource>& folder) : core_(core::Core::create(config_)) {
    saved_ = core::session_layer_makers();
    core::session_layer_makers() = core::SessionLayerMakers();
    core::install_audio_layer_maker();
    model_ = core::Model::create(core_);
    EXPECT_TRUE(model_->load(folder, {}));
    std::lock_guard<std::recursive_mutex> lock(model_->mutex);
    scene_ = model_->scenes.at(0);
  }
  ~Show() {
    if (drawing_) core_->stop();
    core_->setSession(core::ui_thread_tag{}, nullptr);
    core_->setAudioStream(nullptr);
    core::session_layer_makers() = saved_;
  }
  core::Core& core() { return *core_; }
  // Starts the engine's thread, which draws through `renderer` whenever it is woken.
  void Draw(core::IRenderer& renderer) {
    core_->setRenderer(&renderer);
    core_->start();
    drawing_ = true;
  }
  // The engine's thread draws a frame and then runs a task posted to it, within a generous limit.
  bool Responds() {
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    core_->wake();
    core_->post([ran] { ran->store(true); });
    return eventually([&] { return ran->load(); }, std::chrono::seconds(10));
  }
  // Plays the scene from its start in a session of its own.
  void Play() {
    session_ = core::SceneSession::create(core_, scene_);
    core_->setSession(core::ui_thread_tag{}, session_);
    core::Session::Lock lock(*session_);
    session_->command_play(lock);
  }
  void Stop() {
    core_->setSession(core::ui_thread_tag{}, nullptr);
    session_.reset();
  }

 private:
  core::Config config_;
  std::shared_ptr<core::Core> core_;
  core::SessionLayerMakers saved_;
  std::shared_ptr<core::Model> model_;
  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::Session> session_;
  bool drawing_ = false;
};

// The song through the Virtual Output, stepped one period at a time: both channels, from the
// first frame that is not silent on.
std::vector<std::vector<float>> render_on_the_virtual_output(const std::shared_ptr<core::Resource>& folder, std::size_t frames) {
  pw::testing::reset();
  pw::testing::set_stepped_clock(true);
  Show show(folder);
  const std::shared_ptr<AudioModel> audio = CreateAudioModel();
  std::atomic<int> served{0};
  realtime::ScopedConnection level;
  const boost::signals2::scoped_connection c = audio->connect_stream_changed([&](AudioStream* s) {
    show.core().setAudioStream(s);
    if (s) level = s->ConnectOutputLevel([&](float) { served.fetch_add(1); });
  });
  {
    std::lock_guard<AudioModel> lock(*audio);
    audio->LoadSettings(json(R"({"api": "wasapi", "wasapi": {"input": {"status": "disabled"}}})"));
    audio->OpenDriver();
    audio->state = 1;
    audio->Start();
    audio->state = 2;
  }
  show.Play();
  std::vector<std::vector<float>> got(2);
  bool heard = false;
  while (got[0].size() < frames) {
    const int before = served.load();
    if (pw::testing::step(pw::kVirtualOutputId) != 1 || !eventually([&] { return served.load() > before; })) break;
    const pw::testing::Received r = pw::testing::take_output(pw::kVirtualOutputId);
    for (std::uint64_t f = 0; f < r.frames(); ++f) {
      heard = heard || r.sample(f, 0) != 0.0f || r.sample(f, 1) != 0.0f;
      if (!heard) continue;
      for (unsigned ch = 0; ch < 2; ++ch) got[ch].push_back(r.sample(f, ch));
    }
  }
  std::lock_guard<AudioModel> lock(*audio);
  audio->Stop();
  audio->state = 1;
  audio->CloseDriver();
  audio->state = 0;
  pw::testing::reset();
  return got;
}

// The show on a server with a long buffer (21 ms): the tests beside it on a loaded machine make a
// late cycle, and an xrun, rarer.
class JackShowTest : public JackModelTest {
 protected:
  JackShowTest() : JackModelTest(JackTestServer::Options{48000, 1024, false}) {}
};

TEST_F(JackShowTest, ASongPlayedThroughJackIsWhatItRendersThroughTheVirtualOutputSampleForSample) {
  yoreva::testing::TempDir dir;
  const std::shared_ptr<core::Resource> folder = write_song(dir);
  const auto reference = render_on_the_virtual_output(folder, kRecorded + 4800);
  ASSERT_GE(reference[0].size(), kRecorded + 4800);

  Show show(folder);
  boost::signals2::scoped_connection to_engine;
  {
    AudioDriverLock lock(*model);
    to_engine = model->ConnectStream(lock, [&](AudioStream* s) { show.core().setAudioStream(s); });
  }
  Open(json(R"({"input": {"status": "disabled"}, "connect_system_ports": "false"})"));
  ASSERT_NE(current(), nullptr);
  // A recording with an xrun in it (a cycle of the server or of a client late) has lost a cycle
  // and says nothing of what the engine rendered: the song is recorded again from its start.
  std::vector<std::vector<float>> got;
  int attempts = 0;
  for (bool clean = false; !clean && attempts < 3; ++attempts) {
    JackRecording recording("listener", kRecorded);
    ASSERT_TRUE(recording.ok());
    JackPeer peer;
    ASSERT_TRUE(peer.Connect("YOREVA:out_1", recording.port(0)));
    ASSERT_TRUE(peer.Connect("YOREVA:out_2", recording.port(1)));
    const std::int64_t xruns = model->GetXruns();
    show.Play();
    got = recording.Take(std::chrono::seconds(60));
    clean = model->GetXruns() == xruns;
    show.Stop();
  }
  RecordProperty("recordings", attempts);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].size(), kRecorded);

  // Both are kept from the period that holds the song's first sound: the reference from that sound
  // on, the recording from the start of its cycle, which may hold a few silent frames first. The
  // recording's frame `lead` is the reference's first.
  const auto first_sound = [](const std::vector<float>& s) {
    return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), [](float v) { return v != 0.0f; }) - s.begin());
  };
  const std::size_t lead = first_sound(got[0]);
  ASSERT_LT(lead, 128u);
  ASSERT_EQ(first_sound(reference[0]), 0u);
  RecordProperty("aligned_by_frames", static_cast<int>(lead));
  SCOPED_TRACE("aligned by " + std::to_string(lead) + " frames: the recording's silent lead");
  std::size_t off = 0;
  float worst = 0;
  for (int c = 0; c < 2; ++c) {
    for (std::size_t f = lead; f < got[c].size(); ++f) {
      const float d = std::fabs(got[c][f] - reference[c][f - lead]);
      worst = std::max(worst, d);
      off += d != 0.0f;
    }
  }
  EXPECT_EQ(off, 0u) << "the worst difference is " << worst;
}

TEST_F(JackShowTest, AServerKilledMidShowLeavesTheEngineDrawingAndTheShowIsHeardAgainThroughTheNextOne) {
  yoreva::testing::TempDir dir;
  core::testing::FrameCounter renderer;  // outlives the engine
  Show show(write_song(dir));
  show.Draw(renderer);
  boost::signals2::scoped_connection to_engine;
  {
    AudioDriverLock lock(*model);
    to_engine = model->ConnectStream(lock, [&](AudioStream* s) { show.core().setAudioStream(s); });
  }
  Open(json(R"({"input": {"status": "disabled"}})"));
  auto recording = std::make_unique<JackRecording>("listener", 4800);
  ASSERT_TRUE(recording->ok());
  {
    JackPeer peer;
    ASSERT_TRUE(peer.Connect("YOREVA:out_1", recording->port(0)));
    ASSERT_TRUE(peer.Connect("YOREVA:out_2", recording->port(1)));
  }
  ASSERT_TRUE(eventually([&] {
    AudioDriverLock lock(*model);
    return model->GetConnections(lock).size() == 2;
  }));
  show.Play();
  const auto loudest = [](const std::vector<std::vector<float>>& got) {
    float peak = 0;
    for (const auto& channel : got)
      for (float v : channel) peak = std::max(peak, std::fabs(v));
    return peak;
  };
  EXPECT_GT(loudest(recording->Take(std::chrono::seconds(20))), 0.1f);

  LogCapture log;
  server.Kill();
  recording.reset();
  ASSERT_TRUE(eventually([&] { return current() == nullptr; }, std::chrono::seconds(10))) << log.text();
  // No server: the engine's thread goes on with its frames and its work.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(show.Responds()) << "frame " << i;
  {
    // The server and the recording program come back before the driver looks again.
    AudioDriverLock hold(*model);
    ASSERT_TRUE(server.Start()) << server.log();
    recording = std::make_unique<JackRecording>("listener", 4800);
    ASSERT_TRUE(recording->ok());
  }
  ASSERT_TRUE(eventually([&] { return current() != nullptr; }, std::chrono::seconds(10))) << log.text();
  EXPECT_LE(std::chrono::steady_clock::now() - server.started_at(), std::chrono::seconds(2));
  // Reconnected to it as before, the show is heard again.
  EXPECT_GT(loudest(recording->Take(std::chrono::seconds(20))), 0.1f) << log.text();
  EXPECT_TRUE(show.Responds());
}

}  // namespace
}  // namespace yoreva::device::audio::jack
