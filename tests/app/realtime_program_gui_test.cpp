// The built program's audio thread, counted from outside: the program runs with a preloaded
// The built program's audio thread, counted from outside: the program runs with a preloaded
// counter of the memory calls made by every thread that asks for real-time scheduling (and by
// JACK's process thread), and plays a timeline song of three scenes, switching scenes at every
// loop end, in the player and in the creator, on the ALSA path and through JACK. Once it has
// played for a second, its audio thread, and every other thread that asked for real-time
// scheduling, allocates and frees nothing.
#include "common/util/Utf.h"
#include "core/io/ResourceDir.h"
#include "core/media/PngFixtures.h"
#include "core/media/SoundWriter.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "support/OscPeers.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/JackTestServer.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::testing {
namespace {

using Record = core::model::YorevaSoundSet;

// One line of the counter's report: a thread that asked for real-time scheduling.
struct RealTimeThread {
  long tid = 0;
  std::string name;
  int priority = 0;
  bool granted = false;
  long allocations = 0;
  long frees = 0;
  std::string via;  // "scheduling", or "jack" for a thread that ran a JACK process callback
};

std::map<long, RealTimeThread> ReadReport(const fs::path& file) {
  std::map<long, RealTimeThread> threads;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    RealTimeThread t;
    std::string w[6];
    int granted = 0;
    if (words >> w[0] >> t.tid >> w[1] >> t.name >> w[2] >> t.priority >> w[3] >> granted >> w[4] >> t.allocations >>
        w[5] >> t.frees) {
      std::string via_word;
      if (words >> via_word >> t.via && via_word != "via") t.via.clear();
      threads[t.tid] = (t.granted = granted != 0, t);
    }
  }
  return threads;
}

// A bar of four beats at 120 bpm, a tone on every beat, at 48 kHz.
void WriteBeat(const fs::path& path, double pitch) {
  const int rate = 48000;
  const std::size_t beat = rate / 2;
  std::vector<float> samples(beat * 4, 0.0f);
  for (std::size_t b = 0; b < 4; ++b)
    for (std::size_t i = 0; i < beat / 4; ++i)
      samples[b * beat + i] = static_cast<float>(0.3 * (1.0 - 4.0 * i / beat) * std::sin(6.2832 * pitch * i / rate));
  std::string error;
  ASSERT_TRUE(core::write_pcm16_wav(path, samples.data(), samples.size(), rate, 1, error)) << error;
}

// A song kept as a folder: three scenes of one bar at 120 bpm, each with its looping sound and an
// icon that sounds, and a timeline that plays them in turn, one bar each, four times over.
void WriteThreeSceneSong(const fs::path& folder) {
  fs::create_directories(folder);
  Record record;
  const char* const names[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    const std::string id = std::to_string(i + 1);
    const std::wstring sound = from_utf8(std::string(names[i]) + ".wav");
    WriteBeat(folder / (std::string(names[i]) + ".wav"), 330.0 + 110.0 * i);
    const std::wstring picture = from_utf8(std::string(names[i]) + ".png");
    write_file(folder / (std::string(names[i]) + ".png"),
               encode_png(rgba_picture(64, 64, [&](int, int) { return cv::Vec4b(60 * i, 200, 255 - 60 * i, 255); })));
    Record::Scene scene;
    scene.id = id;
    scene.name = from_utf8(names[i]);
    scene.loop.beats = 4;
    scene.loop.bars = 1;
    scene.loop.bpm = 120.0f;
    scene.loop.audio = sound;
    Record::Icon icon;
    icon.id = id + "-icon";
    icon.name = scene.name;
    icon.image = picture;
    icon.position = core::Rect2f{300.0f + 400.0f * i, 300, 300, 300};
    icon.audio = sound;
    scene.icons.push_back(icon);
    record.scenes.push_back(scene);
  }
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i < 3; ++i) record.timeline.push_back({std::to_string(i + 1), 1, core::KeyEvent(), 0});
  ASSERT_EQ(core::model::yss::save(std::make_shared<core::ResourceDir>(from_utf8(folder.string())), record), 0);
}

class RealTimeProgramTest : public ProgramTest {
 protected:
  // The audio path the program plays through: the default (the ALSA drivers), or the JACK driver
  // on the server that `jack_server` names.
  struct Path {
    std::string jack_server;
    // The whole of Setting.json, when not the default's.
    std::string settings;
  };

  // Plays with `args` and checks what each real-time thread allocated and freed in the seconds
  // after its first second of playing, with the report at both readings.
  void PlayAndCount(const std::vector<std::string>& args, const Path& path = {}) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own allocator cannot share the process with the preloaded counter";
#endif
    const bool jack = !path.jack_server.empty();
    if (!path.settings.empty()) {
      write_settings(path.settings);
    } else {
      write_settings(jack ? R"({"show_welcome_dialog":"false", "audio": {"api": "jack"}})" : R"({"show_welcome_dialog":"false"})");
    }
    const fs::path report = dir_ / "realtime.txt";
    std::vector<std::string> env = {"LD_PRELOAD=" + std::string(YOREVA_REALTIME_COUNTER), "YOREVA_RT_REPORT=" + report.string()};
    if (jack) env.push_back("JACK_DEFAULT_SERVER=" + path.jack_server);
    auto process = start(args, "C.UTF-8", program(), env);
    ASSERT_TRUE(wait_for_main(*process)) << out();
    ASSERT_TRUE(Eventually([&] { return out().find("[frame] StartPerformance") != std::string::npos; })) << out();
    // Every thread that asked for real-time scheduling: the stream's, and any other the program
    // raised (an ALSA device's pump, the MIDI threads); through JACK also the one that the counter
    // saw in JACK's process callback, whatever scheduling the server gave it.
    ASSERT_TRUE(Eventually([&] {
      const std::map<long, RealTimeThread> threads = ReadReport(report);
      if (!jack) return !threads.empty();
      return std::any_of(threads.begin(), threads.end(), [](const auto& t) { return t.second.via == "jack"; });
    })) << read_file(report);
    if (jack) {
      // The program's ports are on the server, connected to the system's.
      const JackPeer peer("observer");
      EXPECT_EQ(peer.Connections("YOREVA:out_1"), std::vector<std::string>{"system:playback_1"});
      EXPECT_EQ(peer.Connections("YOREVA:out_2"), std::vector<std::string>{"system:playback_2"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::map<long, RealTimeThread> before = ReadReport(report);
    const std::size_t loop_ends_before = count_of("output loop end");
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const std::map<long, RealTimeThread> after = ReadReport(report);
    const std::size_t loop_ends = count_of("output loop end") - loop_ends_before;
    EXPECT_EQ(close_main(*process), 0);

    // It played on, scene after scene (a loop end every two seconds).
    EXPECT_GE(loop_ends, 2u) << out();
    ASSERT_FALSE(after.empty());
    for (const auto& [tid, t] : after) {
      const auto was = before.find(tid);
      const long allocations = t.allocations - (was == before.end() ? 0 : was->second.allocations);
      const long frees = t.frees - (was == before.end() ? 0 : was->second.frees);
      EXPECT_EQ(allocations, 0) << "thread " << tid << " (" << t.name << ", priority " << t.priority << ")";
      EXPECT_EQ(frees, 0) << "thread " << tid << " (" << t.name << ", priority " << t.priority << ")";
    }
  }

  std::size_t count_of(const std::string& text) const {
    const std::string all = out();
    std::size_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(RealTimeProgramTest, TheCreatorPlaysATimelineWithoutAllocatingOnItsAudioThread) {
  const fs::path song = dir_ / "Three.yss";
  WriteThreeSceneSong(song);
  PlayAndCount({"--disable_exit_confirmation", "--lang", "en", "--timeline", "--start", song.string()});
}

TEST_F(RealTimeProgramTest, WithOscOutputOnTheCreatorStillPlaysWithoutAllocatingOnItsAudioThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own allocator cannot share the process with the preloaded counter";
#endif
  const fs::path song = dir_ / "Three.yss";
  WriteThreeSceneSong(song);
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  PlayAndCount({"--disable_exit_confirmation", "--lang", "en", "--timeline", "--start", song.string()},
               {"", R"({"show_welcome_dialog":"false","osc":{"output":{"enabled":"true","host":"127.0.0.1","port":")" +
                        std::to_string(dump.port()) + R"("}}})"});
  // The show went out: its beats and its scenes.
  EXPECT_GE(dump.lines("/yoreva/beat").size(), 8u);
  EXPECT_GE(dump.lines("/yoreva/scene").size(), 2u);
}

TEST_F(RealTimeProgramTest, ThePlayerPlaysATimelineWithoutAllocatingOnItsAudioThread) {
  const fs::path setlist = dir_ / "Show.ypl";
  WriteThreeSceneSong(setlist / "Three.yss");
  core::model::YorevaPlaylist::Playlist record;
  record.playlist.push_back({L"Three", L"Three.yss", core::KeyEvent()});
  ASSERT_EQ(core::model::yss::save_playlist(std::make_shared<core::ResourceDir>(from_utf8(setlist.string())), record), 0);
  PlayAndCount({"--disable_exit_confirmation", "--lang", "en", "--select", "0", "--start", setlist.string()});
}

// The same through the JACK driver on a dummy server of the test's own: the engine's work runs on
// JACK's process thread, which the server made without real-time scheduling here, so the counter
// knows it by its process callback.
TEST_F(RealTimeProgramTest, TheCreatorPlaysATimelineThroughJackWithoutAllocatingOnJacksProcessThread) {
  const JackTestServer server;
  ASSERT_TRUE(server.running()) << server.log();
  const fs::path song = dir_ / "Three.yss";
  WriteThreeSceneSong(song);
  PlayAndCount({"--disable_exit_confirmation", "--lang", "en", "--timeline", "--start", song.string()}, {server.name(), ""});
}

}  // namespace
}  // namespace yoreva::testing
