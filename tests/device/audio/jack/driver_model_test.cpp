// The JACK driver model on a real jackd2 with its dummy back-end: the audio model's third driver,
// its ports and their connections, the server's format, and what the server does to it (a new
// buffer size, an xrun, a stop and a new start, none running at all).
#include "device/audio/wasapi/WasapiAudioModel.h"

#include "device/audio/jack/JackTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>

namespace yoreva::device::audio::jack {
namespace {

using namespace testing;
using yoreva::testing::eventually;
using yoreva::testing::LogCapture;

// Full port names as the server lists them: the client's name, a colon, then the port's short
// name. They hold only while the server grants the client the name YOREVA, so the test that takes
// this name beforehand builds its port name from the server info instead.
const std::string kOut1 = "YOREVA:out_1";
const std::string kOut2 = "YOREVA:out_2";
const std::string kIn1 = "YOREVA:in_1";
const std::string kIn2 = "YOREVA:in_2";

// This test opens an audio model of its own and leaves the fixture's `model` unopened, so the name
// YOREVA is free for the client made here. TearDown still stops, saves and finalizes the unopened
// one.
TEST_F(JackModelTest, TheAudioModelsThirdDriverOpensOnTheRunningServerWithItsPortsConnectedToTheSystems) {
  JackPeer observer;
  ASSERT_TRUE(observer.ok());
  const std::shared_ptr<AudioModel> audio = CreateAudioModel();
  ASSERT_EQ(audio->drivers().size(), 3u);
  EXPECT_EQ(audio->drivers()[2].key, "jack");
  EXPECT_EQ(audio->drivers()[2].name, L"JACK");
  AudioStream* announced = nullptr;
  const boost::signals2::scoped_connection c = audio->connect_stream_changed([&](AudioStream* s) {
    announced = s;
    // The fixture's engine has to serve this stream too: connections_of waits for two more of its
    // output buffers, and without the callback that wait would run out its ten seconds.
    if (s) s->SetCallback(&engine);
  });
  LogCapture log;
  {
    std::lock_guard<AudioModel> lock(*audio);
    audio->LoadSettings(json(R"({"api": "jack"})"));
    ASSERT_EQ(audio->current()->key, "jack");
    audio->OpenDriver();
    // The test keeps the state itself, one step behind the driver's: 1 once it is open, 2 once it
    // is started, and back through 1 to 0 at the end.
    audio->state = 1;
    audio->Start();
    audio->state = 2;
  }
  ASSERT_NE(announced, nullptr) << log.text();
  // A cast to a reference throws std::bad_cast when the type does not fit, so a stream of another
  // driver fails the test here.
  const auto& info = dynamic_cast<const JackStreamInfo&>(announced->GetInfo());
  EXPECT_EQ(info.output_channels, 2);
  EXPECT_EQ(info.input_channels, 2) << log.text();
  EXPECT_EQ(info.output_sample_rate, 48000);
  EXPECT_EQ(info.input_sample_rate, 48000);
  EXPECT_EQ(info.buffer_frames, 128u);
  EXPECT_EQ(announced->GetOutputStatus().state, 1);
  EXPECT_EQ(announced->GetInputStatus().state, 1);
  EXPECT_EQ(connections_of(observer, kOut1), list({"system:playback_1"}));
  EXPECT_EQ(connections_of(observer, kOut2), list({"system:playback_2"}));
  EXPECT_EQ(connections_of(observer, kIn1), list({"system:capture_1"}));
  EXPECT_EQ(connections_of(observer, kIn2), list({"system:capture_2"}));

  std::lock_guard<AudioModel> lock(*audio);
  const ptree saved = audio->SaveSettings();
  EXPECT_EQ(saved.get<std::string>("api"), "jack");
  EXPECT_EQ(saved.get<std::string>("jack.connect_system_ports"), "true");
  EXPECT_FALSE(saved.get_child_optional("jack.connections")) << "the system's ports are the setting's, not the user's";
  audio->Stop();
  audio->state = 1;
  audio->CloseDriver();
  audio->state = 0;
  EXPECT_FALSE(observer.Exists(kOut1)) << "closed, the client has left the server";
}

TEST_F(JackModelTest, TheEngineFillsTheOutputPortsInJacksOwnCyclesAndTheServerInfoSaysHowItRuns) {
  // 4800 frames are 100 ms at 48 kHz, or 37.5 cycles of 128 frames. The two connections below are
  // made one after the other, so the channels need not begin to sound at the same frame.
  JackRecording recording("listener", 4800);
  ASSERT_TRUE(recording.ok());
  JackPeer peer;
  Open();
  ASSERT_TRUE(plays());
  ASSERT_TRUE(peer.Connect(kOut1, recording.port(0)));
  ASSERT_TRUE(peer.Connect(kOut2, recording.port(1)));
  const auto got = recording.Take(std::chrono::seconds(20));
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].size(), 4800u);
  // Each channel is silent until its connection was made, then the engine's tone alone.
  for (int c = 0; c < 2; ++c) {
    // The tone is never zero (0.25 on channel 0, 0.5 on channel 1), so the first sample that is
    // not zero marks the connection. Both values are exact in a float, which lets the next check
    // compare with == and catch a dropped cycle or a second source mixed in.
    const auto first = std::find_if(got[c].begin(), got[c].end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(first, got[c].end()) << "channel " << c;
    EXPECT_TRUE(std::all_of(first, got[c].end(), [&](float v) { return v == ToneEngine::value(c); })) << "channel " << c;
  }
  EXPECT_EQ(engine.last_frames.load(), 128u);
  EXPECT_EQ(engine.last_input_frames.load(), 128u);
  EXPECT_GT(engine.inputs.load(), 0);

  const JackServerInfo info = server_info();
  EXPECT_EQ(info.state, JackServerInfo::Running);
  EXPECT_EQ(info.client, "YOREVA");
  EXPECT_EQ(info.sample_rate, 48000u);
  EXPECT_EQ(info.buffer_size, 128u);
  // One period is the least the output can lag: 128 frames at 48 kHz are about 2.67 ms. The upper
  // bound only rules out absurd figures.
  EXPECT_GE(info.output_latency_ms, 128 * 1000.0 / 48000);
  EXPECT_LT(info.output_latency_ms, 100.0);
  AudioDriverLock lock(*model);
  EXPECT_EQ(model->GetOutputStatus().state, 1);
  EXPECT_EQ(model->GetInputStatus().state, 1);
}

TEST_F(JackModelTest, TheSettingDecidesWhetherThePortsMeetTheSystemsAtOpenAndChangesThemAtOnce) {
  JackPeer observer;
  ASSERT_TRUE(observer.ok());
  const struct {
    const char* settings;
    bool connected;
  } cases[] = {
      {R"({})", true},
      {R"({"connect_system_ports": "true"})", true},
      {R"({"connect_system_ports": "false"})", false},
  };
  // The same model is opened and closed for every case. The first case gives no setting and must
  // both behave as "true" and save "true". Close comes last because the ports leave with the
  // client.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    Open(json(c.settings));
    EXPECT_EQ(connections_of(observer, kOut1).size(), c.connected ? 1u : 0u);
    EXPECT_EQ(connections_of(observer, kOut2).size(), c.connected ? 1u : 0u);
    EXPECT_EQ(connections_of(observer, kIn1).size(), c.connected ? 1u : 0u);
    EXPECT_EQ(Close().get<std::string>("connect_system_ports"), c.connected ? "true" : "false");
  }

  // On the page, while it plays.
  Open(json(R"({"connect_system_ports": "false"})"));
  // Declared before the connection, so that it outlives the slot that writes to it.
  std::vector<bool> told;
  // Held to the end of the test, also while connections_of waits for more output buffers: the JACK
  // cycles have to go on without this lock.
  AudioDriverLock lock(*model);
  const boost::signals2::scoped_connection c =
      model->ConnectConnectSystemPorts(lock, [&](bool on) { told.push_back(on); });
  model->SetConnectSystemPorts(lock, true);
  EXPECT_EQ(connections_of(observer, kOut2), list({"system:playback_2"}));
  EXPECT_EQ(connections_of(observer, kIn2), list({"system:capture_2"}));
  model->SetConnectSystemPorts(lock, false);
  EXPECT_TRUE(connections_of(observer, kOut2).empty());
  EXPECT_TRUE(connections_of(observer, kIn2).empty());
  // One notice for each change, and none for the connecting itself.
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(JackModelTest, ConnectionsMadeInAnotherProgramAreRestoredAtTheNextOpenAndAPortThatIsGoneIsSkippedAndNamed) {
  auto recorder = std::make_unique<JackPeer>();
  ASSERT_TRUE(recorder->ok());
  Open();
  // Takes the lock anew at each call, so between two polls other threads can get it and record
  // what the server reported.
  const auto remembered = [&] {
    AudioDriverLock lock(*model);
    return model->GetConnections(lock);
  };
  // The user connects the outputs to another program, and a second capture port to our first
  // input; then breaks that last one again, which is forgotten.
  ASSERT_TRUE(recorder->Connect(kOut1, recorder->port(0)));
  ASSERT_TRUE(recorder->Connect(kOut2, recorder->port(1)));
  ASSERT_TRUE(recorder->Connect("system:capture_2", kIn1));
  // Keyed by our port's short name, with the other side's full names as values. The links to the
  // system's ports made by the setting are not in it, though they exist at this moment.
  const JackDriverModel::Connections made = {{"out_1", {recorder->port(0)}}, {"out_2", {recorder->port(1)}}};
  JackDriverModel::Connections with_input = made;
  // The setting pairs in_1 with capture_1, so capture_2 on in_1 counts as the user's own
  // connection, system port or not.
  with_input["in_1"] = {"system:capture_2"};
  ASSERT_TRUE(eventually([&] { return remembered() == with_input; }));
  ASSERT_TRUE(recorder->Disconnect("system:capture_2", kIn1));
  // With its last connection gone, in_1 must vanish as a key; an empty list left under it would
  // not compare equal.
  ASSERT_TRUE(eventually([&] { return remembered() == made; }));

  const ptree saved = Close();
  EXPECT_FALSE(recorder->Exists(kOut1));
  std::vector<std::string> kept;
  // A property tree holds an array as children with empty keys, so the port name is the child's
  // data. get_child throws if nothing was saved for out_1.
  for (const auto& peer : saved.get_child("connections.out_1")) kept.push_back(peer.second.data());
  EXPECT_EQ(kept, list({recorder->port(0)}));
  Open(saved);
  EXPECT_EQ(connections_of(*recorder, kOut1), list({recorder->port(0), "system:playback_1"}));
  EXPECT_EQ(connections_of(*recorder, kOut2), list({recorder->port(1), "system:playback_2"}));
  EXPECT_EQ(connections_of(*recorder, kIn1), list({"system:capture_1"}));
  Close();

  // The other program is not there at the next open: its ports are skipped, each named in the
  // log, and the connections are kept for when it is back.
  recorder.reset();
  LogCapture log;
  Open(saved);
  // Not the default name: the log lines below show that a default peer is called recorder, and a
  // new one would bring back the very ports that must be missing.
  JackPeer observer("observer");
  EXPECT_EQ(connections_of(observer, kOut1), list({"system:playback_1"}));
  EXPECT_TRUE(log.has("[jack] The port recorder:in_1 that YOREVA:out_1 was connected to does not exist: skipped")) << log.text();
  EXPECT_TRUE(log.has("[jack] The port recorder:in_2 that YOREVA:out_2 was connected to does not exist: skipped"));
  EXPECT_EQ(remembered(), made);
}

TEST_F(JackModelTest, WhenTheNameIsTakenTheClientGoesByTheNameTheServerGives) {
  JackPeer other("YOREVA");
  ASSERT_TRUE(other.ok());
  Open();
  const JackServerInfo info = server_info();
  ASSERT_EQ(info.state, JackServerInfo::Running);
  EXPECT_NE(info.client, "YOREVA");
  // rfind from position 0 can only match at the start, so this asks for a prefix: a name such as
  // YOREVA-01 passes.
  EXPECT_EQ(info.client.rfind("YOREVA", 0), 0u) << info.client;
  EXPECT_EQ(connections_of(other, info.client + ":out_1"), list({"system:playback_1"}));
  EXPECT_TRUE(plays());
}

TEST_F(JackModelTest, AnInputSwitchedOffHasNoPortsAndBothOffLeaveTheServer) {
  JackPeer observer;
  Open(json(R"({"input": {"status": "disabled"}})"));
  EXPECT_FALSE(observer.Exists(kIn1));
  EXPECT_TRUE(observer.Exists(kOut1));
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->GetInfo().input_channels, 0);
  EXPECT_EQ(current()->GetInfo().output_channels, 2);
  EXPECT_TRUE(plays());

  // Switched on while it plays: the stream is rebuilt with the input's ports, connected.
  AudioDriverLock lock(*model);
  model->SetInputDevice(lock, DefaultDeviceInfo);
  EXPECT_EQ(connections_of(observer, kIn1), list({"system:capture_1"}));
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->GetInfo().input_channels, 2);
  model->SetInputDevice(lock, DisabledDeviceInfo);
  // The output goes second, so it is this call that leaves the client with neither direction. From
  // here on nothing serves the engine, and a check that waits for its buffers would only time out.
  model->SetOutputDevice(lock, DisabledDeviceInfo);
  EXPECT_EQ(current(), nullptr);
  EXPECT_FALSE(observer.Exists(kOut1));
  // Unknown, not NotRunning: no server is being looked for. Likewise the output's state is 0 for
  // switched off, where a missing server gives 2. The lock is already held, so the model is asked
  // directly and not through server_info(), which takes it again.
  EXPECT_EQ(model->GetServerInfo(lock).state, JackServerInfo::Unknown);
  EXPECT_EQ(model->GetOutputStatus().state, 0);
}

TEST_F(JackModelTest, ANewBufferSizeRebuildsTheStreamOffTheRealTimeThreadAndTheShowGoesOn) {
  Open();
  ASSERT_TRUE(plays());
  ASSERT_EQ(announced(), list({"stream"}));
  int announcements = 1;
  // Once up and once down from the 128 frames the server starts with.
  for (const unsigned size : {256u, 64u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(server.SetBufferSize(size));
    ASSERT_TRUE(eventually([&] {
      const JackStream* s = current();
      return s && s->GetInfo().buffer_frames == size;
    }, std::chrono::seconds(10)));
    // Each rebuild announces a null and then the new stream, so the count goes 1, 3, 5. The
    // journal can be read at once: the fixture's slot writes the entry and sets the stream under
    // one hold of its mutex, so a stream seen by current() is already in it.
    announcements += 2;
    EXPECT_EQ(announced().size(), static_cast<std::size_t>(announcements));
    EXPECT_EQ(announced().back(), "stream");
    EXPECT_EQ(announced()[announced().size() - 2], "null");
    // Comes before the check of last_frames, which keeps the old size until the new stream has
    // asked the engine for a buffer.
    ASSERT_TRUE(plays());
    EXPECT_EQ(engine.last_frames.load(), size);
    EXPECT_EQ(server_info().buffer_size, size);
  }
}

TEST_F(JackModelTest, AnXrunIsCountedAndLoggedOffTheRealTimeThread) {
  LogCapture log;
  Open();
  ASSERT_TRUE(plays());
  // One cycle of the engine takes 60 ms, some twenty periods.
  engine.stall.store(60);
  ASSERT_TRUE(eventually([&] { return model->GetXruns() > 0; }, std::chrono::seconds(10)));
  ASSERT_TRUE(eventually([&] { return log.has("[jack] Xrun: the JACK server reported"); }, std::chrono::seconds(10)))
      << log.text();
  EXPECT_TRUE(plays()) << "it plays on";
}

TEST_F(JackModelTest, WithoutAServerItSaysSoPlaysNothingAndConnectsOnceOneStarts) {
  // SetUp insists on a running server, so it is stopped only now, before the model has opened a
  // client on it.
  server.Stop();
  LogCapture log;
  Open();
  EXPECT_EQ(current(), nullptr);
  // Not even a null is announced, since there was no stream to take away.
  EXPECT_TRUE(announced().empty());
  EXPECT_EQ(server_info().state, JackServerInfo::NotRunning);
  {
    // Released at the end of the block, before the server starts, because the driver needs the
    // lock to look again.
    AudioDriverLock lock(*model);
    EXPECT_EQ(model->GetState(), 2);
    EXPECT_EQ(model->GetOutputStatus().state, 2);
    EXPECT_EQ(model->GetOutputStatus().error, 1);
    EXPECT_EQ(model->GetInputStatus().state, 2);
  }
  EXPECT_TRUE(log.has("[jack] No JACK server is running")) << log.text();

  ASSERT_TRUE(server.Start()) << server.log();
  ASSERT_TRUE(eventually([&] { return current() != nullptr; }, std::chrono::seconds(10)));
  // Taken before the checks that follow, which wait for buffers and would add to the time. A
  // server that starts just after a look goes unseen for nearly a whole kRetry; the extra second
  // covers the opening and the polling.
  const auto found = std::chrono::steady_clock::now();
  EXPECT_LE(found - server.started_at(), JackDriverModel::kRetry + std::chrono::seconds(1));
  EXPECT_TRUE(plays());
  JackPeer observer;
  EXPECT_EQ(connections_of(observer, kOut1), list({"system:playback_1"}));
  EXPECT_EQ(server_info().state, JackServerInfo::Running);
  // The first and the last occurrence are the same one. That it occurs at all was checked above;
  // two failed searches would compare equal too.
  EXPECT_EQ(log.text().find("[jack] No JACK server is running"), log.text().rfind("[jack] No JACK server is running"))
      << "said once";
}

TEST_F(JackModelTest, AServerKilledMidShowIsFoundAgainWithinTwoSecondsOfItsStartWithTheConnectionsRestored) {
  auto recorder = std::make_unique<JackPeer>();
  Open();
  ASSERT_TRUE(recorder->Connect(kOut1, recorder->port(0)));
  // The connection must be remembered before the kill, or there would be nothing to restore.
  ASSERT_TRUE(eventually([&] {
    AudioDriverLock lock(*model);
    return model->GetConnections(lock).count("out_1") == 1;
  }));
  ASSERT_TRUE(plays());
  LogCapture log;
  server.Kill();
  recorder.reset();
  ASSERT_TRUE(eventually([&] { return current() == nullptr; }, std::chrono::seconds(10)));
  EXPECT_EQ(announced(), list({"stream", "null"}));
  EXPECT_EQ(server_info().state, JackServerInfo::NotRunning);
  // The log line may come a little after the null stream, so it is waited for.
  EXPECT_TRUE(eventually([&] { return log.has("[jack] The JACK server has stopped"); })) << log.text();
  {
    // The server and the other program come back before the driver looks again.
    AudioDriverLock hold(*model);
    ASSERT_TRUE(server.Start()) << server.log();
    // Made under the same hold: a driver that opened between the server's start and this line
    // would find the recorder's port missing and skip it, and the connection expected below would
    // not be there.
    recorder = std::make_unique<JackPeer>();
  }
  ASSERT_TRUE(eventually([&] { return current() != nullptr; }, std::chrono::seconds(10)));
  EXPECT_LE(std::chrono::steady_clock::now() - server.started_at(), std::chrono::seconds(2));
  // Exactly one new stream, with no failed attempt announced in between.
  EXPECT_EQ(announced(), list({"stream", "null", "stream"}));
  EXPECT_TRUE(plays());
  EXPECT_EQ(connections_of(*recorder, kOut1), list({recorder->port(0), "system:playback_1"}));
  EXPECT_EQ(connections_of(*recorder, kOut2), list({"system:playback_2"}));
  EXPECT_TRUE(log.has("[jack] A JACK server is running again"));
}

// A server at 44.1 kHz: the stream runs at its rate, as the exclusive driver follows its device.
class JackAt44100Test : public JackModelTest {
 protected:
  // The first two values are the rate and the buffer size that the test expects back from the
  // stream.
  JackAt44100Test() : JackModelTest(JackTestServer::Options{44100, 256, false}) {}
};

TEST_F(JackAt44100Test, TheStreamFollowsTheServersRateAndBufferSize) {
  // Opened with empty settings, so 44100 and 256 can only have come from the server.
  Open();
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->GetInfo().output_sample_rate, 44100);
  EXPECT_EQ(current()->GetInfo().input_sample_rate, 44100);
  EXPECT_EQ(current()->GetInfo().buffer_frames, 256u);
  EXPECT_TRUE(plays());
  EXPECT_EQ(engine.last_frames.load(), 256u);
}

}  // namespace
}  // namespace yoreva::device::audio::jack
