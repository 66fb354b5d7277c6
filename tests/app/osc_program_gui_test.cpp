// The built program's OSC, with liblo's tools as its peers: oscsend's messages act as the play
// and stop buttons and the tempo keys do, a bad one changes nothing and is logged with its
// sender, and oscdump receives the start, the scene, the tempo and the beats of the performance,
// and a hit for every hit played, which a recording program on a JACK server hears.
#include "core/media/SoundWriter.h"
#include "support/OscPeers.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/JackTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace yoreva::testing {
namespace {

constexpr int kRate = 48000;

// A short loud burst, 5 ms at half of full scale: played on the grid of ticks (24 a beat, 1000
// frames apart at 120 bpm), each hit that plays it is one onset in a recording.
void WriteBurst(const fs::path& path) {
  const std::vector<float> samples(kRate / 200, 0.5f);
  std::string error;
  ASSERT_TRUE(core::write_pcm16_wav(path, samples.data(), samples.size(), kRate, 1, error)) << error;
}

// The bursts in a recording: where it rises above a tenth of full scale after a silence at least
// as long as the burst, or from its start.
std::size_t Onsets(const std::vector<float>& samples) {
  constexpr std::size_t kSilence = kRate / 200;
  std::size_t onsets = 0;
  std::size_t quiet = kSilence;
  for (const float v : samples) {
    if (std::fabs(v) > 0.1f && quiet >= kSilence) ++onsets;
    quiet = std::fabs(v) < 0.001f ? quiet + 1 : 0;
  }
  return onsets;
}

class OscProgramTest : public ProgramTest {
 protected:
  // A song of the scenes "one" and "two" (one bar at 120 bpm each, an icon each) and a timeline
  // of "one", "two", "one", each played for as long as no trigger moves on.
  void WriteTwoSceneSong(const fs::path& folder) {
    fs::create_directories(folder);
    core::model::YorevaSoundSet record;
    for (const char* name : {"one", "two"}) {
      core::model::YorevaSoundSet::Scene scene;
      scene.id = name;
      scene.name = from_utf8(name);
      scene.loop.beats = 4;
      scene.loop.bars = 1;
      scene.loop.bpm = 120.0f;
      core::model::YorevaSoundSet::Icon icon;
      icon.id = std::string(name) + "-icon";
      icon.name = from_utf8(std::string("icon ") + name);
      icon.image = L"square.png";
      icon.position = core::Rect2f{760, 300, 400, 400};
      scene.icons.push_back(icon);
      record.scenes.push_back(scene);
    }
    for (const char* id : {"one", "two", "one"}) record.timeline.push_back({id, 0, core::KeyEvent(), 0});
    ASSERT_EQ(core::model::yss::save(std::make_shared<core::ResourceDir>(from_utf8(folder.string())), record), 0);
    write_file(folder / "square.png", encode_png(rgba_picture(64, 64, [&](int, int) { return kMagenta; })));
  }
  // Settings with the output to `dump` and the input on `input`.
  void WriteOscSettings(const OscDump& dump, int input) {
    write_settings(R"({"show_welcome_dialog":"false","osc":{"output":{"enabled":"true","host":"127.0.0.1","port":")" +
                   std::to_string(dump.port()) + R"("},"input":{"enabled":"true","port":")" + std::to_string(input) +
                   R"(","network":"false"}}})");
  }
  // Starts the program with `flags` on the song of two scenes, its output to `dump` and its
  // input on `input`, and waits until it plays scene "one" and listens.
  std::unique_ptr<Process> StartTwoScenes(std::vector<std::string> flags, const OscDump& dump, int input) {
    const fs::path song = dir_ / "Two.yss";
    WriteTwoSceneSong(song);
    WriteOscSettings(dump, input);
    flags.push_back(song.string());
    auto process = start(flags);
    EXPECT_TRUE(wait_for_main(*process)) << out();
    EXPECT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return Scenes(dump) == std::vector<std::string>{"0 one"}; }))
        << ::testing::PrintToString(Scenes(dump));
    EXPECT_TRUE(Eventually([&] { return out().find("[osc] Listening on") != std::string::npos; }));
    return process;
  }
  static std::vector<std::string> Scenes(const OscDump& dump) {
    std::vector<std::string> scenes;
    for (const auto& l : dump.lines("/yoreva/scene")) scenes.push_back(l.args[0] + " " + l.args[1]);
    return scenes;
  }

  // The Virtual Camera's pictures: two, played in turn, that differ in their top third only.
  fs::path WriteMotionAtTheTop() {
    const fs::path frames = dir_ / "frames";
    fs::create_directories(frames);
    for (int i = 0; i < 2; ++i) {
      write_file(frames / ("frame" + std::to_string(i) + ".png"), encode_png(rgba_picture(640, 480, [&](int, int y) {
                   const std::uint8_t v = y < 160 && i == 1 ? 250 : 40;
                   return cv::Vec4b(v, v, v, 255);
                 })));
    }
    return frames;
  }
  // A song of one scene with the icons "Top", over the part of the stage that the camera's
  // motion moves, and "Bottom", which it does not; both sound `sound` of the song's folder when
  // one is given.
  fs::path WriteTopAndBottomSong(const std::wstring& sound = L"") {
    const fs::path song = dir_ / "Two.yss";
    core::model::YorevaSoundSet::Icon top;
    top.id = "top";
    top.name = L"Top";
    top.image = L"square.png";
    top.audio = sound;
    top.position = core::Rect2f{760, 40, 400, 260};
    core::model::YorevaSoundSet::Icon bottom = top;
    bottom.id = "bottom";
    bottom.name = L"Bottom";
    bottom.position = core::Rect2f{760, 760, 400, 260};
    write_song(song, 120.0f, {top, bottom});
    write_file(song / "square.png", encode_png(rgba_picture(64, 64, [&](int, int) { return kMagenta; })));
    return song;
  }
  // Whether the state lines from the `from`th on hold a start and, after it, a stop.
  static bool PlayedAndStopped(const OscDump& dump, std::size_t from) {
    const std::vector<OscLine> states = dump.lines("/yoreva/state");
    const auto play = std::find_if(states.begin() + static_cast<std::ptrdiff_t>(std::min(from, states.size())),
                                   states.end(), [](const OscLine& l) { return l.args[0] == "play"; });
    return std::any_of(play, states.end(), [](const OscLine& l) { return l.args[0] == "stop"; });
  }
};

TEST_F(OscProgramTest, OscsendStartsStopsAndStepsTheShowAndOscdumpHearsIt) {
  const fs::path song = dir_ / "Song.yss";
  write_song(song, 120.0f);
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  const int input = FreeUdpPort();
  WriteOscSettings(dump, input);
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(Eventually([&] { return out().find("[osc] Listening on 127.0.0.1:" + std::to_string(input)) != std::string::npos; }))
      << out();
  const std::string port = std::to_string(input);

  // The play button's action.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/start"}, dir_.path()));
  ASSERT_TRUE(Eventually([&] { return out().find("[frame] StartPerformance") != std::string::npos; })) << out();
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
    for (const auto& l : lines)
      if (l.path == "/yoreva/state" && l.args[0] == "play") return true;
    return false;
  }));
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
    int beats = 0;
    for (const auto& l : lines) beats += l.path == "/yoreva/beat";
    return beats >= 3;
  }));
  const std::vector<OscLine> scenes = dump.lines("/yoreva/scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes[0].args, (std::vector<std::string>{"0", "Scene   1"}));
  const std::vector<OscLine> beats = dump.lines("/yoreva/beat");
  EXPECT_EQ(beats[0].args, (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(beats[1].args, (std::vector<std::string>{"1", "2"}));

  // A tempo as the keys give one, within their limits.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/tempo", "f", "140"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
    for (const auto& l : lines)
      if (l.path == "/yoreva/tempo" && l.args[0] == "140.000000") return true;
    return false;
  }));
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/tempo", "i", "5000"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) {
    const std::vector<OscLine> tempos = dump.lines("/yoreva/tempo");
    return !tempos.empty() && tempos.back().args[0] != "140.000000";
  }));
  EXPECT_LE(std::stod(dump.lines("/yoreva/tempo").back().args[0]), 300.0);

  // A bad message changes nothing and is logged with its address and sender.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/scene", "i", "7"}, dir_.path()));
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/unknown"}, dir_.path()));
  ASSERT_TRUE(Eventually([&] { return out().find("[osc] Ignored a message to /yoreva/") != std::string::npos; })) << out();
  EXPECT_NE(out().find(" from 127.0.0.1:"), std::string::npos);

  // The stop button's action.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/stop"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) {
    const std::vector<OscLine> states = dump.lines("/yoreva/state");
    return !states.empty() && states.back().args[0] == "stop";
  }));
  EXPECT_EQ(close_main(*process), 0);
}

// A cue and the next cue of a playing timeline, a hit, and messages that ask for what the song
// does not have: each acts as its key or a hand would, and the bad ones change nothing.
TEST_F(OscProgramTest, CuesNextAndHitsActOnAPlayingTimelineAndBadIndexesChangeNothing) {
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  const int input = FreeUdpPort();
  auto process = StartTwoScenes({"--disable_exit_confirmation", "--lang", "en", "--timeline", "--start"}, dump, input);
  if (HasFailure()) return;
  const std::string port = std::to_string(input);

  // Indexes the song does not have, and a scene while the scene list is not shown.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"/yoreva/cue", "i", "3"},
                                              {"/yoreva/hit", "i", "1"},
                                              {"/yoreva/scene", "i", "1"},
                                              {"/yoreva/tempo", "s", "fast"}}) {
    std::vector<std::string> args = {"127.0.0.1", port};
    args.insert(args.end(), bad.begin(), bad.end());
    ASSERT_TRUE(OscSend(args, dir_.path()));
  }
  // The first is logged; the others, within the same second, are counted and told with the next
  // report, which a further bad message brings once the second has passed.
  ASSERT_TRUE(Eventually([&] { return out().find("[osc] Ignored a message to /yoreva/") != std::string::npos; })) << out();
  const auto told = [&] {
    const std::string all = out();
    const std::size_t at = all.find("[osc] Ignored a message to /yoreva/bogus");
    if (at == std::string::npos) return -1;
    const std::size_t more = all.find("(and ", at);
    return more == std::string::npos ? -1 : std::atoi(all.c_str() + more + 5);
  };
  ASSERT_TRUE(Eventually([&] {
    OscSend({"127.0.0.1", port, "/yoreva/bogus"}, dir_.path());
    return told() >= 0;
  })) << out();
  EXPECT_GE(told(), 3) << out();
  // The cue's key would jump at the end of the loop playing: the scene comes then.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/cue", "i", "1"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return Scenes(dump).size() >= 2; }, 10000));
  EXPECT_EQ(Scenes(dump), (std::vector<std::string>{"0 one", "1 two"})) << "the bad messages moved nothing";
  // The right arrow's next cue: the third, scene "one" again.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/next"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return Scenes(dump).size() >= 3; }, 10000));
  EXPECT_EQ(Scenes(dump).back(), "0 one");
  // A hand in the icon: it fires on its grid, and the hit is heard.
  ASSERT_TRUE(OscSend({"127.0.0.1", port, "/yoreva/hit", "i", "0"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return !dump.lines("/yoreva/hit").empty(); }, 10000));
  EXPECT_EQ(dump.lines("/yoreva/hit")[0].args, (std::vector<std::string>{"0", "0", "one", "icon one"}));
  EXPECT_EQ(close_main(*process), 0);
}

TEST_F(OscProgramTest, ASceneSelectedOverOscPlaysAsTheSceneListSelectsIt) {
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  const int input = FreeUdpPort();
  auto process = StartTwoScenes({"--disable_exit_confirmation", "--lang", "en", "--start"}, dump, input);
  if (HasFailure()) return;
  ASSERT_TRUE(OscSend({"127.0.0.1", std::to_string(input), "/yoreva/scene", "i", "1"}, dir_.path()));
  ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return Scenes(dump).size() >= 2; }, 10000));
  EXPECT_EQ(Scenes(dump).back(), "1 two");
  // It plays on.
  const std::vector<OscLine> states = dump.lines("/yoreva/state");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().args[0], "play");
  EXPECT_EQ(close_main(*process), 0);
}

// The Virtual Camera plays two pictures in turn that differ in their top third only: the icon over
// that part of the stage is moved, the one at the bottom is not.
TEST_F(OscProgramTest, TheCamerasMotionOverOneIconSendsHitsAndLevelsOfThatIconAlone) {
  const fs::path frames = WriteMotionAtTheTop();
  const fs::path song = WriteTopAndBottomSong();
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  write_settings(R"({"show_welcome_dialog":"false","osc":{"output":{"enabled":"true","host":"127.0.0.1","port":")" +
                 std::to_string(dump.port()) + R"("}}})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en", "--start", song.string()}, "C.UTF-8", program(),
                       {"YOREVA_VIRTUAL_CAMERA_FOLDER=" + frames.string()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(dump.Wait([](const std::vector<OscLine>& lines) {
    int hits = 0;
    for (const auto& l : lines) hits += l.path == "/yoreva/hit";
    return hits >= 6;
  }, 30000)) << out();
  EXPECT_EQ(close_main(*process), 0);

  const std::vector<OscLine> hits = dump.lines("/yoreva/hit");
  for (const auto& hit : hits) EXPECT_EQ(hit.args, (std::vector<std::string>{"0", "0", "Scene   1", "Top"}));
  float top_level = 0;
  float bottom_level = 0;
  for (const auto& level : dump.lines("/yoreva/level")) {
    ASSERT_EQ(level.args.size(), 3u);
    EXPECT_EQ(level.args[0], "0");
    (level.args[1] == "0" ? top_level : bottom_level) = std::max(level.args[1] == "0" ? top_level : bottom_level,
                                                                 std::stof(level.args[2]));
  }
  EXPECT_GT(top_level, 0.5f) << "the moved icon's level rose";
  EXPECT_EQ(bottom_level, 0.0f) << "the still icon's level stayed 0";
}

// The same motion through the JACK driver, on a dummy server of the test's own, with both icons
// sounding a burst and a recording program on the program's outputs: oscsend starts and stops
// the performance twice (the camera stops with the first and starts again with the second), and
// for each, oscdump receives a hit of the moved icon for every burst recorded. The recording runs
// from the first burst to some cycles after the stop, which comes after the last hit, so that no
// hit sent lies beyond it; a message of the test's own to oscdump comes after every hit's time
// tag, which oscdump waits for, has passed. An xrun may drop a cycle from the recording: such a
// performance is played again.
TEST_F(OscProgramTest, TheCamerasMotionThroughJackSendsAHitForEveryHitPlayed) {
  JackTestServer::Options options;
  options.period = 1024;  // 21 ms: room for a sanitized program's cycle on a loaded machine
  const JackTestServer server(options);
  ASSERT_TRUE(server.running()) << server.log();
  const fs::path frames = WriteMotionAtTheTop();
  const fs::path song = WriteTopAndBottomSong(L"burst.wav");
  WriteBurst(song / "burst.wav");
  OscDump dump(FreeUdpPort(), dir_.path());
  ASSERT_TRUE(dump.ready());
  const std::string input = std::to_string(FreeUdpPort());
  write_settings(R"({"show_welcome_dialog":"false","audio":{"api":"jack"},"osc":{"output":{"enabled":"true",)"
                 R"("host":"127.0.0.1","port":")" + std::to_string(dump.port()) +
                 R"("},"input":{"enabled":"true","port":")" + input + R"(","network":"false"}}})");
  auto process = start({"--disable_exit_confirmation", "--lang", "en", song.string()}, "C.UTF-8", program(),
                       {"YOREVA_VIRTUAL_CAMERA_FOLDER=" + frames.string(), "JACK_DEFAULT_SERVER=" + server.name()});
  ASSERT_TRUE(wait_for_main(*process)) << out();
  ASSERT_TRUE(Eventually([&] { return out().find("[osc] Listening on") != std::string::npos; })) << out();

  struct Performance {
    std::size_t sent = 0;
    std::size_t heard = 0;
    long xruns = -1;
  };
  // A minute of recording: far more than a performance of a few dozen hits takes.
  const std::size_t room = 60 * kRate;
  const auto perform = [&](int number, Performance& performance) {
    JackRecording recording("recorder", room);
    ASSERT_TRUE(recording.ok());
    {
      const JackPeer peer("patchbay");
      ASSERT_TRUE(peer.Connect("YOREVA:out_1", recording.port(0)));
      ASSERT_TRUE(peer.Connect("YOREVA:out_2", recording.port(1)));
    }
    const std::size_t hits_before = dump.lines("/yoreva/hit").size();
    const std::size_t states_before = dump.lines("/yoreva/state").size();
    const auto sent = [&] { return dump.lines("/yoreva/hit").size() - hits_before; };
    ASSERT_TRUE(OscSend({"127.0.0.1", input, "/yoreva/start"}, dir_.path()));
    ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return sent() >= 8; }, 30000)) << out();
    ASSERT_TRUE(OscSend({"127.0.0.1", input, "/yoreva/stop"}, dir_.path()));
    ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return PlayedAndStopped(dump, states_before); })) << out();
    // Eight cycles hold the one that played the last hit, and last longer than its way out.
    ASSERT_TRUE(recording.EndAfter(8));
    const std::vector<std::vector<float>> got = recording.Take(std::chrono::seconds(20));
    ASSERT_EQ(got.size(), 2u);
    ASSERT_LT(got[0].size(), room) << "the recording was full before the performance stopped";
    performance.heard = Onsets(got[0]);
    EXPECT_EQ(Onsets(got[1]), performance.heard);
    performance.xruns = recording.xruns();
    const std::string end = std::to_string(number);
    ASSERT_TRUE(OscSend({"127.0.0.1", std::to_string(dump.port()), "/test/end", "i", end}, dir_.path()));
    ASSERT_TRUE(dump.Wait([&](const std::vector<OscLine>& lines) {
      return std::any_of(lines.begin(), lines.end(), [&](const OscLine& l) { return l.path == "/test/end" && l.args[0] == end; });
    }));
    // The hits still on their way, had that message come before the last time tag passed.
    if (performance.xruns == 0) {
      EXPECT_TRUE(dump.Wait([&](const std::vector<OscLine>&) { return sent() >= performance.heard; }))
          << sent() << " sent, " << performance.heard << " heard";
    }
    performance.sent = sent();
  };
  int played = 0;
  int clean = 0;
  for (; clean < 2 && played < 5; ++played) {
    SCOPED_TRACE("performance " + std::to_string(played + 1));
    Performance performance;
    perform(played, performance);
    if (HasFatalFailure()) return;
    if (performance.xruns != 0) continue;
    ++clean;
    EXPECT_GE(performance.heard, 8u);
    EXPECT_EQ(performance.sent, performance.heard) << "the hits sent and the hits played";
  }
  RecordProperty("performances", played);
  EXPECT_EQ(clean, 2) << "every performance had an xrun";
  EXPECT_EQ(close_main(*process), 0);
  for (const auto& hit : dump.lines("/yoreva/hit")) EXPECT_EQ(hit.args, (std::vector<std::string>{"0", "0", "Scene   1", "Top"}));
}

}  // namespace
}  // namespace yoreva::testing
