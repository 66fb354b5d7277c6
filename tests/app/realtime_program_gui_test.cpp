// The built program's audio thread, counted from outside: the program runs with a preloaded
// counter of the memory calls made by every thread that asks for real-time scheduling (and by
// JACK's process thread), and plays a timeline song of three scenes, switching scenes at every
// loop end, whose items, sounds and MIDI notes and control changes, fire as the Virtual Camera's
// disc passes over them; in the player and in the creator, on the ALSA path and through JACK,
// and with the performance sent over OSC and MIDI out to the virtual port. Once it has played for
// a second, its audio thread, and every other thread that asked for real-time scheduling (the
// MIDI tracker's and the clock sender's among them), allocates and frees nothing.
#include "common/util/Utf.h"
#include "core/io/ResourceDir.h"
#include "core/media/PngFixtures.h"
#include "core/media/SoundWriter.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "core/model/SceneTestSupport.h"
#include "support/OscPeers.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/JackTestServer.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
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

// The items of each scene: a grid of eight icons over the whole stage, so that the Virtual
// Camera's disc, which moves over all of it, is always over one. In each row two sound and two
// send MIDI: notes that outlast the hits in poly, mono and isolated modes, and a control change.
struct SongItem {
  const char* name;
  core::MidiMessage midi;  // none: the scene's sound
  core::PhonicMode mode;
};
const SongItem kSongItems[] = {
    {"sound", {}, core::PhonicMode::Poly},
    {"note", core::fixtures::midi_note(60, 12), core::PhonicMode::Poly},
    {"mono sound", {}, core::PhonicMode::Mono},
    {"mono note", core::fixtures::midi_note(62, 48), core::PhonicMode::Mono},
    {"isolated note", core::fixtures::midi_note(64, 48), core::PhonicMode::Isolated},
    {"control", core::fixtures::midi_control(7), core::PhonicMode::Poly},
    {"isolated sound", {}, core::PhonicMode::Isolated},
    {"short note", core::fixtures::midi_note(67, 6), core::PhonicMode::Poly},
};

// A song kept as a folder: three scenes of one bar at 120 bpm, each with its looping sound and the
// items above, and a timeline that plays them in turn, one bar each, four times over.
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
    int n = 0;
    for (const SongItem& item : kSongItems) {
      Record::Icon icon;
      icon.id = id + "-" + std::to_string(n);
      icon.name = from_utf8(item.name);
      icon.image = picture;
      icon.position = core::Rect2f{480.0f * (n % 4), 540.0f * (n / 4), 480, 540};
      if (item.midi.kind == core::MidiMessage::None) {
        icon.audio = sound;
      } else {
        icon.midi = item.midi;
      }
      icon.phonic_mode = item.mode;
      scene.icons.push_back(icon);
      ++n;
    }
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
  // after its first second of playing, with the report at both readings (counted_threads_ of
  // them).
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
    counted_threads_ = after.size();
    for (const auto& [tid, t] : after) {
      const auto was = before.find(tid);
      const long allocations = t.allocations - (was == before.end() ? 0 : was->second.allocations);
      const long frees = t.frees - (was == before.end() ? 0 : was->second.frees);
      EXPECT_EQ(allocations, 0) << "thread " << tid << " (" << t.name << ", priority " << t.priority << ")";
      EXPECT_EQ(frees, 0) << "thread " << tid << " (" << t.name << ", priority " << t.priority << ")";
    }
  }

  std::size_t counted_threads_ = 0;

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

// The same with the performance sent over OSC and MIDI out to the virtual port, notes, control
// changes and clock: the items that the Virtual Camera's disc passes over fire, sounds and MIDI
// alike, and the MIDI tracker's and the clock sender's threads are among those counted.
TEST_F(RealTimeProgramTest, WithOscAndMidiOutTheCreatorStillPlaysWithoutAllocatingOnItsRealTimeThreads) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own allocator cannot share the process with the preloaded counter";
#endif
  const fs::path song = dir_ / "Three.yss";
  WriteThreeSceneSong(song);
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  PlayAndCount(
      {"--disable_exit_confirmation", "--lang", "en", "--timeline", "--start", song.string()},
      {"", R"({"show_welcome_dialog":"false","osc":{"output":{"enabled":"true","host":"127.0.0.1","port":")" +
               std::to_string(dump.port()) +
               R"("}},"midi":{"api":"rtmidi","rtmidi":{"output":[{"device_id":"Virtual MIDI:Virtual MIDI Out",)"
               R"("name":"Virtual MIDI Out","enable_note":"true","enable_cc":"true","enable_clock":"true"}]}}})"});
  // The show went out: its beats and its scenes.
  EXPECT_GE(dump.lines("/yoreva/beat").size(), 8u);
  EXPECT_GE(dump.lines("/yoreva/scene").size(), 2u);
  // Items of both kinds fired.
  std::map<std::string, int> hits;
  for (const OscLine& hit : dump.lines("/yoreva/hit"))
    if (hit.args.size() == 4) ++hits[hit.args[3]];
  for (const char* item : {"sound", "mono sound", "note", "mono note", "isolated note", "control"})
    EXPECT_GT(hits[item], 0) << item << " fired";
  // The notes, their note-offs, the control changes and the clock arrived at the port: the
  // record of the port, as it went, says so.
  std::smatch sent;
  const std::string out_text = out();
  ASSERT_TRUE(std::regex_search(out_text, sent,
                                std::regex(R"(\[midiout\] sent to Virtual MIDI:Virtual MIDI Out: ([0-9]+) notes, ([0-9]+) )"
                                           R"(note-offs, ([0-9]+) control changes, ([0-9]+) clock messages)")))
      << out_text;
  EXPECT_GT(std::stol(sent[1]), 0) << "notes";
  EXPECT_GT(std::stol(sent[2]), 0) << "note-offs";
  EXPECT_GT(std::stol(sent[3]), 0) << "control changes";
  EXPECT_GT(std::stol(sent[4]), 300) << "clock, 48 messages a second";
  // The audio thread, the engine's and the session's MIDI trackers and the clock sender at least.
  EXPECT_GE(counted_threads_, 4u) << read_file(dir_ / "realtime.txt");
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
