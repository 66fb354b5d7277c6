#pragma once
// The JACK driver model on a dummy server of the test's own, with a stand-in engine that fills
// every output buffer with a known signal, and the test's recording client on the same server.
#include "device/audio/jack/JackDriverModel.h"
#include "device/audio/jack/JackStream.h"

#include "support/Eventually.h"
#include "support/JackTestServer.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::device::audio::jack::testing {

using boost::property_tree::ptree;
using yoreva::testing::JackPeer;
using yoreva::testing::JackRecording;
using yoreva::testing::JackTestServer;

inline ptree json(const std::string& text) {
  ptree tree;
  std::istringstream in(text);
  boost::property_tree::read_json(in, tree);
  return tree;
}

// Fills row c of every output buffer with (c + 1) x 0.25, counting the calls and the frames it
// was asked for; can be told to take its time once (a cycle that misses its deadline).
class ToneEngine : public AudioCallbackInterface {
 public:
  void audioInputCallback(const core::AudioInfo&, const core::AudioInterleavedBuffer& input) override {
    inputs.fetch_add(1);
    last_input_frames.store(input.frames);
  }
  void audioOutputCallback(const core::AudioInfo&, core::AudioBuffer& output) override {
    for (std::uint32_t c = 0; c < output.channels; ++c)
      for (std::uint32_t f = 0; f < output.frames; ++f) output.channel(c)[f] = value(c);
    last_frames.store(output.frames);
    outputs.fetch_add(1);
    thread.store(pthread_self());
    const int stall_ms = stall.exchange(0);
    if (stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
  }
  static float value(std::uint32_t channel) { return 0.25f * static_cast<float>(channel + 1); }

  std::atomic<int> outputs{0};
  std::atomic<int> inputs{0};
  std::atomic<std::uint32_t> last_frames{0};
  std::atomic<std::uint32_t> last_input_frames{0};
  std::atomic<pthread_t> thread{};
  std::atomic<int> stall{0};
};

class JackModelTest : public ::testing::Test {
 protected:
  JackModelTest() : JackModelTest(JackTestServer::Options{}) {}
  explicit JackModelTest(JackTestServer::Options options) : server(options) {}

  void SetUp() override {
    ASSERT_TRUE(server.running()) << server.log();
    model = std::make_shared<JackDriverModel>();
    AudioDriverLock lock(*model);
    stream_connection = model->ConnectStream(lock, [this](AudioStream* s) {
      std::lock_guard<std::mutex> hold(mutex);
      journal.push_back(s ? "stream" : "null");
      if (s) s->SetCallback(&engine);
      stream = s;
    });
  }
  // A model that never came (no server) has nothing to close.
  void TearDown() override {
    if (model) Close();
  }

  // Loads the settings, opens and starts the model.
  void Open(const ptree& settings = ptree()) {
    AudioDriverLock lock(*model);
    model->LoadSettings(lock, settings);
    model->Initialize(lock);
    model->Start(lock);
  }
  // Stops and closes it; the settings it gave on the way.
  ptree Close() {
    AudioDriverLock lock(*model);
    model->Stop(lock);
    ptree saved = model->SaveSettings(lock);
    model->Finalize(lock);
    return saved;
  }

  JackStream* current() {
    std::lock_guard<std::mutex> hold(mutex);
    return dynamic_cast<JackStream*>(stream);
  }
  std::vector<std::string> announced() {
    std::lock_guard<std::mutex> hold(mutex);
    return journal;
  }
  JackServerInfo server_info() {
    AudioDriverLock lock(*model);
    return model->GetServerInfo(lock);
  }
  // The engine is served again: `n` more output buffers.
  bool plays(int n = 20) {
    const int from = engine.outputs.load();
    return yoreva::testing::eventually([&] { return engine.outputs.load() >= from + n; }, std::chrono::seconds(10));
  }
  static std::vector<std::string> list(std::initializer_list<std::string> names) { return names; }
  // The connections of `port`, read once two more cycles have run: the server publishes a change
  // of the graph at the start of its next cycle.
  std::vector<std::string> connections_of(const JackPeer& peer, const std::string& port) {
    plays(2);
    return peer.Connections(port);
  }

  JackTestServer server;
  ToneEngine engine;
  std::shared_ptr<JackDriverModel> model;
  boost::signals2::scoped_connection stream_connection;
  std::mutex mutex;
  std::vector<std::string> journal;
  AudioStream* stream = nullptr;
};

}  // namespace yoreva::device::audio::jack::testing
