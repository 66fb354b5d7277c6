#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "device/audio/wasapi/WasapiTestSupport.h"
#include "common/logger/LogSinks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class WasapiStreamTest : public VirtualAudioTest {
 protected:
  void SetUp() override {
    VirtualAudioTest::SetUp();
    output = std::make_unique<WasapiDevice>(endpoint(pw::kVirtualOutputId), false);
    input = std::make_unique<WasapiDevice>(endpoint(pw::kVirtualInputId), false);
  }
  std::unique_ptr<WasapiDevice> output;
  std::unique_ptr<WasapiDevice> input;
  FakeEngine engine;
};

// The virtual endpoints stand still until the test steps them, a period at a time.
class SteppedStreamTest : public WasapiStreamTest {
 protected:
  void SetUp() override {
    WasapiStreamTest::SetUp();
    pw::testing::set_stepped_clock(true);
  }
};

TEST_F(SteppedStreamTest, AnOutputOnlyStreamCallsTheEngineOncePerPeriod) {
  yoreva::testing::LogCapture log;
  std::atomic<int> levels{0};
  float level = 0;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  EXPECT_EQ(stream->GetInputStatus().state, 0);
  EXPECT_EQ(stream->GetOutputStatus().state, 1);
  const WasapiStreamInfo& info = stream->GetInfo();
  EXPECT_EQ(info.input_channels, 0);
  EXPECT_EQ(info.input_sample_rate, 0);
  EXPECT_EQ(info.output_channels, 2);
  EXPECT_EQ(info.output_sample_rate, 48000);
  EXPECT_EQ(info.output_sample_format, 5);
  EXPECT_EQ(info.output_buffer_frames, 960u);
  EXPECT_NE(stream->GetOutputSessionControl(), nullptr);
  auto c = stream->ConnectOutputLevel([&](float peak) {
    level = peak;
    ++levels;
  });
  stream->SetCallback(&engine);
  ASSERT_TRUE(engine.step_outputs(pw::kVirtualOutputId, 20));
  ASSERT_TRUE(FakeEngine::eventually([&] { return levels.load() == 20; }));
  EXPECT_EQ(level, 0.5f);
  // Detached, the stream plays a period of silence.
  stream->SetCallback(nullptr);
  ASSERT_EQ(pw::testing::step(pw::kVirtualOutputId), 1);
  ASSERT_TRUE(FakeEngine::eventually([&] { return levels.load() == 21; }));
  c.disconnect();
  const auto stopping = std::chrono::steady_clock::now();
  stream.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 200ms);  // the stop is served within one wait
  EXPECT_EQ(level, 0.0f);
  EXPECT_EQ(engine.output_frames(), std::vector<std::uint32_t>(20, 480u));
  EXPECT_TRUE(log.has("[wasapi] Creating Audio Stream"));
  EXPECT_TRUE(log.has("[wasapi] output latency 20.000000 ms"));

  // The device got the silent pre-roll, then what the engine wrote, then silence once detached.
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  ASSERT_EQ(got.frames(), 960u + 21 * 480u);
  for (std::uint64_t f = 0; f < 960; f += 7) ASSERT_EQ(got.sample(f, 0), 0.0f) << f;
  for (std::uint64_t f = 0; f < 20 * 480; f += 7) {
    ASSERT_EQ(got.sample(960 + f, 0), FakeEngine::value(0, f % 480)) << f;
    ASSERT_EQ(got.sample(960 + f, 1), FakeEngine::value(1, f % 480)) << f;
  }
  for (std::uint64_t f = 960 + 20 * 480; f < got.frames(); f += 7) ASSERT_EQ(got.sample(f, 1), 0.0f) << f;
}

TEST_F(SteppedStreamTest, ExclusiveStreamsConvertBothWays) {
  const WasapiDevice out(endpoint(pw::kVirtualOutputId), true);
  const WasapiDevice in(endpoint(pw::kVirtualInputId), true);
  const auto int16 = std::make_shared<const WasapiFormatInfo>(2, 48000, 1);
  const auto int24 = std::make_shared<const WasapiFormatInfo>(1, 48000, 2);
  float input_level = 0;
  {
    WasapiStream stream(true, const_cast<WasapiDevice*>(&in), int24, const_cast<WasapiDevice*>(&out), int16, 100000, 50000);
    EXPECT_EQ(stream.GetInputStatus().state, 1);
    EXPECT_EQ(stream.GetOutputStatus().state, 1);
    EXPECT_EQ(stream.GetInfo().input_buffer_frames, 480u);
    EXPECT_EQ(stream.GetInfo().output_buffer_frames, 240u);
    EXPECT_EQ(stream.GetInfo().input_sample_format, 2);
    auto c = stream.ConnectInputLevel([&](float peak) { input_level = std::max(input_level, peak); });
    stream.SetCallback(&engine);
    // Two output periods of 5 ms to each input period of 10 ms.
    for (int k = 1; k <= 15; ++k) {
      ASSERT_TRUE(engine.step_outputs(pw::kVirtualOutputId, 2 * k));
      ASSERT_TRUE(engine.step_inputs(pw::kVirtualInputId, k));
    }
    stream.SetCallback(nullptr);
  }
  EXPECT_EQ(engine.output_frames(), std::vector<std::uint32_t>(30, 240u));
  EXPECT_EQ(engine.inputs(), 15);
  EXPECT_NEAR(engine.input_peak(), 0.5f, 0.01f);
  EXPECT_NEAR(input_level, 0.5f, 0.01f);
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  ASSERT_EQ(got.frames(), 240u + 30 * 240u);
  EXPECT_EQ(got.format.Format.wBitsPerSample, 16);
  EXPECT_EQ(got.sample(239, 0), 0.0f);                   // the silent pre-roll
  EXPECT_FLOAT_EQ(got.sample(240, 0), 8191.0f / 32768);  // 0.25 x 32767, truncated
  EXPECT_FLOAT_EQ(got.sample(241, 1), -16383.0f / 32768);
}

TEST_F(SteppedStreamTest, WithoutACallbackTheOutputIsSilentAndItsLevelZero) {
  std::vector<float> levels;
  std::mutex mutex;
  float in_peak = 0;
  std::atomic<int> inputs{0};
  {
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    auto o = stream.ConnectOutputLevel([&](float peak) {
      std::lock_guard<std::mutex> lock(mutex);
      levels.push_back(peak);
    });
    auto i = stream.ConnectInputLevel([&](float peak) {
      in_peak = std::max(in_peak, peak);
      ++inputs;
    });
    const auto outputs = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      return levels.size();
    };
    for (std::size_t k = 1; k <= 5; ++k) {
      ASSERT_EQ(pw::testing::step(pw::kVirtualOutputId), 1);
      ASSERT_EQ(pw::testing::step(pw::kVirtualInputId), 1);
      ASSERT_TRUE(FakeEngine::eventually([&] { return outputs() == k && inputs.load() == static_cast<int>(k); }));
    }
  }
  EXPECT_NEAR(in_peak, 0.5f, 0.01f);
  EXPECT_EQ(levels, std::vector<float>(5, 0.0f));
  const pw::testing::Received got = pw::testing::take_output(pw::kVirtualOutputId);
  ASSERT_EQ(got.frames(), 960u + 5 * 480u);
  for (std::uint64_t f = 0; f < got.frames(); ++f) ASSERT_EQ(got.sample(f, 0), 0.0f);
}

TEST_F(WasapiStreamTest, ASideThatFailsLeavesTheOtherWorking) {
  yoreva::testing::LogCapture log;
  {
    pw::testing::inject_failure("IAudioClient::GetService(IAudioCaptureClient)", platform::com::E_NOINTERFACE);
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(stream.GetInputStatus().state, 2);
    EXPECT_EQ(stream.GetInputStatus().hr, platform::com::E_NOINTERFACE);
    EXPECT_NE(stream.GetInputSessionControl(), nullptr);  // got before the capture client
    EXPECT_EQ(stream.GetInfo().input_channels, 0);
    EXPECT_EQ(stream.GetOutputStatus().state, 1);

    pw::testing::inject_failure("IAudioClient::Start", static_cast<HRESULT>(0x88890004u));
    WasapiStream second(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(second.GetOutputStatus().state, 2);
    EXPECT_EQ(second.GetOutputStatus().hr, static_cast<HRESULT>(0x88890004u));

    pw::testing::inject_failure("IAudioClient::Initialize", pw::AUDCLNT_E_UNSUPPORTED_FORMAT);
    WasapiStream third(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(third.GetOutputStatus().state, 2);
  }
  EXPECT_TRUE(log.has("[wasapi] Failed to get IAudioCaptureClient. hr=80004002"));
  EXPECT_TRUE(log.has("[wasapi] Failed to start output client. hr=88890004"));
  EXPECT_TRUE(log.has("[wasapi] Failed to initialize output client. hr=88890008"));
}

// The stream's thread defers its records from its first line, before its first buffer and in an
// input-only stream too: they wait in the log's queue, written by whoever flushes it (the log
// thread in the program), as they would have read.
TEST_F(SteppedStreamTest, TheStreamThreadDefersItsRecordsFromItsFirstLine) {
  std::ostringstream out;
  const auto sink = log::install_stdout_sink(out);
  const auto written = [&] {
    auto backend = sink->locked_backend();
    return out.str();
  };
  const std::int64_t deferred = log::deferred_records();
  {
    // The silent pre-roll, the thread's first call.
    pw::testing::inject_failure("IAudioRenderClient::GetBuffer", platform::com::E_FAIL);
    WasapiStream stream(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(stream.GetOutputStatus().state, 1);
  }
  {
    pw::testing::inject_failure("IAudioClient::Start", static_cast<HRESULT>(0x88890004u));
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), nullptr, nullptr, 0, 0);
    EXPECT_EQ(stream.GetInputStatus().state, 2);
  }
  {
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), nullptr, nullptr, 0, 0);
    ASSERT_EQ(stream.GetInputStatus().state, 1);
    stream.SetCallback(&engine);
    const std::int64_t before = log::deferred_records();
    pw::testing::inject_failure("IAudioCaptureClient::GetBuffer", platform::com::E_FAIL);
    ASSERT_EQ(pw::testing::step(pw::kVirtualInputId), 1);
    ASSERT_TRUE(FakeEngine::eventually([&] { return log::deferred_records() > before; }));
    stream.SetCallback(nullptr);
  }
  const char* const records[] = {"[wasapi] Failed to get buffer. hr=80004005\n",
                                  "[wasapi] Failed to start input client. hr=88890004\n",
                                  "[wasapi] (inprocess) Could not get buffer hr=80004005\n"};
  for (const char* record : records) EXPECT_EQ(written().find(record), std::string::npos) << record;
  EXPECT_GE(log::deferred_records() - deferred, 3);
  log::flush();
  for (const char* record : records) EXPECT_NE(written().find(record), std::string::npos) << written();
  log::remove_sink(sink);
}

// Without events the thread could not be stopped: no side is opened and no thread runs.
TEST_F(WasapiStreamTest, AFailedEventCreationReportsAnErrorAndStartsNoThread) {
  pw::testing::inject_failure("CreateEvent", platform::com::E_FAIL);
  const auto start = std::chrono::steady_clock::now();
  {
    WasapiStream stream(false, input.get(), input->GetDefaultFormat(), output.get(), output->GetDefaultFormat(), 0, 0);
    EXPECT_EQ(stream.GetInputStatus().state, 2);
    EXPECT_EQ(stream.GetOutputStatus().state, 2);
    EXPECT_EQ(pw::testing::live_clients(), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// Whole seconds in a duration, rounded down.
long whole_seconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// A wait that times out after a second without a period reports the device busy; the test
// holds the stepped device still for a bit more than a second of real time. The log is read
// once the stream thread has ended.
TEST_F(SteppedStreamTest, AStalledDeviceIsReportedBusyOnceASecond) {
  yoreva::testing::LogCapture log;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  stream->SetCallback(&engine);
  ASSERT_TRUE(engine.step_outputs(pw::kVirtualOutputId, 1));
  const auto last_step = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine.step_outputs(pw::kVirtualOutputId, 2));
  const auto stalled = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1300ms);
  const auto resumed = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine.step_outputs(pw::kVirtualOutputId, 5));
  const auto served = std::chrono::steady_clock::now();
  stream->SetCallback(nullptr);
  stream.reset();
  // The stream thread began its wait between the last step and `stalled`, give or take the
  // end of its buffer, and ended it between `resumed` and `served`.
  const int busy = count_of(log.text(), "[wasapi] busy");
  EXPECT_GE(busy, whole_seconds(resumed - stalled - 200ms));
  EXPECT_LE(busy, whole_seconds(served - last_step));
  EXPECT_GE(busy, 1);
}

// The most waits that can fail in `window` when the n-th failure is followed by a pause of
// 10 ms x 2^(n - 1), at most a second, before the next wait.
int most_failed_waits(std::chrono::steady_clock::duration window) {
  int waits = 1;
  auto pause = 10ms;
  for (auto spent = std::chrono::steady_clock::duration::zero(); spent + pause <= window; ++waits) {
    spent += pause;
    pause = std::min(2 * pause, std::chrono::milliseconds(1000));
  }
  return waits;
}

// A wait that fails returns at once; the thread pauses longer each time instead of spinning.
TEST_F(WasapiStreamTest, FailedWaitsBackOff) {
  yoreva::testing::LogCapture log;
  auto stream = std::make_unique<WasapiStream>(false, nullptr, nullptr, output.get(), output->GetDefaultFormat(), 0, 0);
  stream->SetCallback(&engine);
  const auto failing = std::chrono::steady_clock::now();
  pw::testing::inject_failure("WaitForMultipleObjects", platform::com::E_FAIL, -1);
  std::this_thread::sleep_for(400ms);
  pw::testing::clear_failures();
  const auto cleared = std::chrono::steady_clock::now();
  const std::size_t before = engine.output_frames().size();
  EXPECT_TRUE(engine.wait_outputs(before + 3));
  stream->SetCallback(nullptr);
  stream.reset();
  const int busy = count_of(log.text(), "[wasapi] busy");
  EXPECT_GE(busy, 3);
  EXPECT_LE(busy, most_failed_waits(cleared - failing));  // 10, 20, 40, 80, 160 ms...: 6 in 400 ms
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
