/*
 * Runs a shared and an exclusive driver model against virtual endpoints and checks their device
 * lists, statuses, buffer sizes, saved settings and recovery when endpoints come and go. A model
 * is driven in the order LoadSettings, Initialize, Start, and later Stop and Finalize, with the
 * AudioDriverLock passed to each of these calls. It reacts to endpoint changes on a worker that
 * needs the same lock, so a test that waits for such a change must release the lock first and then
 * poll through eventually. Signals can arrive on that worker, so the tests that cross threads
 * collect them in an atomic or under a mutex.
 */
#include "device/audio/wasapi/WasapiDriverModel.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "device/audio/wasapi/WasapiTestSupport.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <functional>
#include <sstream>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using boost::property_tree::ptree;

// read_json throws on malformed text, so a typo in a test's literal fails that test instead of
// giving an empty tree.
ptree json(const std::string& text) {
  std::istringstream in(text);
  ptree tree;
  boost::property_tree::read_json(in, tree);
  return tree;
}

// True once `condition` holds (checked with the model locked), within three seconds.
bool eventually(WasapiDriverModel& model, const std::function<bool(AudioDriverLock&)>& condition) {
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < end) {
    {
      // The lock lasts for one check only and is dropped before the sleep, which gives the worker
      // its chance to take it and make the change being awaited.
      AudioDriverLock lock(model);
      if (condition(lock)) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class WasapiDriverModelTest : public VirtualAudioTest {
 protected:
  // Both models are stopped and finalized here whatever the test did, so Stop and Finalize must
  // accept a model that was never initialized or is already finalized. This comes before the base
  // TearDown, while the virtual endpoints are still the fixture's.
  void TearDown() override {
    for (auto* m : {&shared, &exclusive}) {
      AudioDriverLock lock(*m);
      m->Stop(lock);
      m->Finalize(lock);
    }
    VirtualAudioTest::TearDown();
  }
  WasapiDriverModel shared{false};
  WasapiDriverModel exclusive{true};
};

// Turns a list into comparable text: an entry of status 1 becomes its id, a space and its name,
// while status 2 and the rest become fixed words.
std::vector<std::wstring> ids(const AudioDeviceList& list) {
  std::vector<std::wstring> out;
  for (const auto& d : list) out.push_back(d->status == 1 ? d->id + L" " + d->name : d->status == 2 ? L"default" : L"disabled");
  return out;
}

TEST_F(WasapiDriverModelTest, ListsTheEndpointsAfterDisabledAndDefault) {
  AudioDriverLock lock(shared);
  shared.LoadSettings(lock, ptree());
  shared.Initialize(lock);
  EXPECT_EQ(ids(shared.GetInputDeviceList(lock)), (std::vector<std::wstring>{L"disabled", L"default", L"virtual:input Virtual Input"}));
  EXPECT_EQ(ids(shared.GetOutputDeviceList(lock)), (std::vector<std::wstring>{L"disabled", L"default", L"virtual:output Virtual Output"}));
  // Compares pointers: the first entry is the shared DisabledDeviceInfo object itself, not a copy
  // with equal fields.
  EXPECT_EQ(shared.GetInputDeviceList(lock)[0], DisabledDeviceInfo);
  EXPECT_EQ(shared.GetOutputStatus().state, 1);
  EXPECT_EQ(shared.GetOutputFormatList(lock).size(), 1u);
  shared.Start(lock);
  ASSERT_NE(shared.GetStream(lock), nullptr);
  EXPECT_EQ(shared.GetStream(lock)->GetInfo().output_sample_rate, 48000);
  EXPECT_EQ(shared.GetStream(lock)->GetInfo().input_channels, 2);
}

TEST_F(WasapiDriverModelTest, ExclusiveBufferSizesFollowTheDevicePeriods) {
  AudioDriverLock lock(exclusive);
  std::vector<std::string> ranges;
  // Connected before the settings load, so that the range announced while the model initializes is
  // caught too.
  boost::signals2::scoped_connection r = exclusive.ConnectOutputBufferSizeRange(lock, [&](WasapiDriverModel::Range range, unsigned size) {
    ranges.push_back(std::to_string(range.first) + "-" + std::to_string(range.second) + " " + std::to_string(size));
  });
  exclusive.LoadSettings(lock, ptree());
  exclusive.Initialize(lock);
  EXPECT_EQ(exclusive.GetOutputBufferSizeRange(lock), WasapiDriverModel::Range(3, 100));
  EXPECT_EQ(exclusive.GetOutputBufferSize(lock), 10u);
  EXPECT_EQ(ranges.back(), "3-100 10");
  exclusive.Finalize(lock);
  // Saved sizes are clamped into 3-100: 250 becomes 100 and 1 becomes 3. The -4 must also end at
  // 3; read as an unsigned number it would wrap to a huge value and be clamped to 100 instead.
  for (auto [saved, now] : {std::pair{"250", 100u}, std::pair{"1", 3u}, std::pair{"-4", 3u}}) {
    exclusive.LoadSettings(lock, json(std::string(R"({"output_buffer_size": ")") + saved + "\"}"));
    exclusive.Initialize(lock);
    EXPECT_EQ(exclusive.GetOutputBufferSize(lock), now) << saved;
    exclusive.Finalize(lock);
  }
}

TEST_F(WasapiDriverModelTest, ABufferSizeSetWhileStartedIsStoredThenClampedByTheNewStream) {
  AudioDriverLock lock(exclusive);
  std::vector<unsigned> sizes;
  boost::signals2::scoped_connection s = exclusive.ConnectInputBufferSize(lock, [&](unsigned ms) { sizes.push_back(ms); });
  exclusive.LoadSettings(lock, ptree());
  exclusive.Initialize(lock);
  exclusive.Start(lock);
  exclusive.SetInputBufferSize(lock, 500);
  // Two signals come from one call: 500 when the value is stored, then 100 once the restarted
  // stream has applied the device's limit.
  EXPECT_EQ(sizes, (std::vector<unsigned>{500, 100}));
  EXPECT_EQ(exclusive.GetInputBufferSize(lock), 100u);
  const auto& info = dynamic_cast<const WasapiStreamInfo&>(exclusive.GetStream(lock)->GetInfo());
  EXPECT_EQ(info.input_buffer_frames, 4800u);  // 100 ms at 48 kHz
  // The output was not touched and keeps its default of 10 ms, which is 480 frames at 48 kHz.
  EXPECT_EQ(info.output_buffer_frames, 480u);
}

TEST_F(WasapiDriverModelTest, SettingsOfEachMode) {
  // There is no "input" entry here, so the saved input comes back as "default" below.
  const ptree saved = json(R"({"output": {"status": "enabled", "id": "virtual:output", "name": "Virtual Output"},
      "input_format": {"channels": 2, "samplerate": 8000, "format": "int16"},
      "output_format": {"channels": 1, "samplerate": 96000, "format": "int24"}, "output_buffer_size": "20"})");
  {
    AudioDriverLock lock(shared);
    shared.LoadSettings(lock, saved);
    const ptree back = shared.SaveSettings(lock);
    std::vector<std::string> keys;
    for (const auto& kv : back) keys.push_back(kv.first);
    // The shared model writes back only the two devices, although formats and a buffer size were
    // loaded.
    EXPECT_EQ(keys, (std::vector<std::string>{"input", "output"}));
    EXPECT_EQ(back.get<std::string>("input.status"), "default");
    EXPECT_EQ(back.get<std::string>("output.id"), "virtual:output");
  }
  AudioDriverLock lock(exclusive);
  exclusive.LoadSettings(lock, saved);
  exclusive.Initialize(lock);
  // 8 kHz is not offered: the device's default replaces it; 96 kHz mono int24 is.
  EXPECT_EQ(std::dynamic_pointer_cast<const WasapiFormatInfo>(exclusive.GetInputFormat(lock))->format.Format.nSamplesPerSec, 48000u);
  const ptree back = exclusive.SaveSettings(lock);
  std::vector<std::string> keys;
  for (const auto& kv : back) keys.push_back(kv.first);
  // The order of the keys is checked along with their presence, since a property tree keeps its
  // children in insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"input", "output", "input_format", "output_format", "input_buffer_size", "output_buffer_size"}));
  EXPECT_EQ(back.get<std::string>("output_format.samplerate"), "96000");
  EXPECT_EQ(back.get<std::string>("output_format.format"), "int24");
  EXPECT_EQ(back.get<std::string>("output_buffer_size"), "20");
  EXPECT_EQ(back.get<std::string>("input_buffer_size"), "10");
}

TEST_F(WasapiDriverModelTest, UnpluggingTheChosenOutputRebuildsTheStreamOnTheWorker) {
  std::vector<AudioStream*> announced;
  std::mutex mutex;
  boost::signals2::scoped_connection c;
  {
    AudioDriverLock lock(shared);
    // The connection is declared after the vector and the mutex its slot uses, so it is destroyed
    // first and no signal can reach them once they are gone.
    c = shared.ConnectStream(lock, [&](AudioStream* s) {
      std::lock_guard<std::mutex> guard(mutex);
      announced.push_back(s);
    });
    // An id without a status is enough to choose a specific endpoint.
    shared.LoadSettings(lock, json(R"({"output": {"id": "virtual:output"}})"));
    shared.Initialize(lock);
    shared.Start(lock);
    ASSERT_NE(shared.GetStream(lock), nullptr);
    announced.clear();
  }
  pw::testing::add_endpoint(output_spec(L"extra", nullptr));  // a new endpoint changes only the lists
  // Four entries: disabled, default, the virtual output and the new one.
  ASSERT_TRUE(eventually(shared, [&](AudioDriverLock& lock) { return shared.GetOutputDeviceList(lock).size() == 4; }));
  {
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_TRUE(announced.empty());
  }
  pw::testing::remove_endpoint(pw::kVirtualOutputId);
  // The rebuilt stream carries the input alone, so the wait needs both the failed output status
  // and a stream with no output channels; either could be seen without the other during the
  // change.
  ASSERT_TRUE(eventually(shared, [&](AudioDriverLock& lock) {
    return shared.GetOutputStatus().state == 2 && shared.GetStream(lock) && shared.GetStream(lock)->GetInfo().output_channels == 0;
  }));
  // A chosen endpoint that is gone gives error 2; a missing default endpoint gives 1, as the last
  // test of this file expects.
  EXPECT_EQ(shared.GetOutputStatus().error, 2);
  EXPECT_EQ(shared.GetOutputStatus().hr, static_cast<HRESULT>(0x80070490u));
  // The lambda takes the lock just for the copy of the list. Three entries remain: disabled,
  // default and the extra endpoint.
  EXPECT_EQ(ids([&] { AudioDriverLock lock(shared); return shared.GetOutputDeviceList(lock); }()).size(), 3u);
  {
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(announced.front(), nullptr);  // withdrawn before it went
  }
  pw::testing::add_endpoint(pw::testing::virtual_output_spec());
  // The choice of the virtual output outlives its removal, so plugging it in again brings the
  // output back with no call from the test.
  ASSERT_TRUE(eventually(shared, [&](AudioDriverLock& lock) {
    return shared.GetOutputStatus().state == 1 && shared.GetStream(lock) && shared.GetStream(lock)->GetInfo().output_channels == 2;
  }));
}

TEST_F(WasapiDriverModelTest, DefaultChangesAndDisconnectedSessionsReopen) {
  std::atomic<int> opened{0};  // the device opening and the stream starting each report OK
  boost::signals2::scoped_connection c = shared.ConnectOutputStatus([&](AudioDeviceStatus s) { opened += s.state == 1; });
  {
    AudioDriverLock lock(shared);
    shared.LoadSettings(lock, json(R"({"input": {"id": "virtual:input"}, "output": {"id": "virtual:output"}})"));
    shared.Initialize(lock);
    shared.Start(lock);
  }
  // Drops the reports made by Initialize and Start, so that the counts below belong to the events
  // that follow.
  opened = 0;
  pw::testing::add_endpoint(output_spec(L"other", nullptr));
  pw::testing::set_default(pw::eRender, L"other");
  // Nothing is supposed to happen, so there is no condition to poll for; the pause gives the
  // worker time to react wrongly.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(opened.load(), 0);  // both sides on specific devices: ignored
  EXPECT_EQ(pw::testing::disconnect_session(pw::kVirtualOutputId, pw::DisconnectReasonFormatChanged), 1);
  ASSERT_TRUE(eventually(shared, [&](AudioDriverLock&) { return opened.load() == 2; }));
  {
    AudioDriverLock lock(shared);
    // With the output now following the default, the same kind of change that was ignored above
    // must reopen it. The reports of this switch are cleared before the default moves.
    shared.SetOutputDevice(lock, DefaultDeviceInfo);
  }
  opened = 0;
  pw::testing::set_default(pw::eRender, pw::kVirtualOutputId);
  ASSERT_TRUE(eventually(shared, [&](AudioDriverLock&) { return opened.load() == 2; }));
  AudioDriverLock lock(shared);
  EXPECT_EQ(shared.GetStream(lock)->GetInfo().output_channels, 2);
}

// Close waits for the worker while its caller holds the model lock that the worker may be
// waiting for: the worker gives up on the lock once told to stop.
TEST_F(WasapiDriverModelTest, FinalizingNeverWaitsForeverOnTheWorker) {
  AudioDriverLock lock(shared);
  shared.LoadSettings(lock, ptree());
  shared.Initialize(lock);
  pw::testing::add_endpoint(output_spec(L"late", nullptr));  // the worker now wants the model lock
  // The lock stays held during the pause, so the worker has time to get as far as waiting for it
  // before Finalize is called.
  std::this_thread::sleep_for(30ms);
  const auto start = std::chrono::steady_clock::now();
  shared.Finalize(lock);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(shared.GetState(), 0);
}

TEST_F(WasapiDriverModelTest, WithoutAnEnumeratorOnlyTheTwoChoicesAreListed) {
  // The failure is set up before Initialize, which is where the model would create its enumerator.
  pw::testing::inject_failure("CoCreateInstance", platform::com::E_FAIL);
  AudioDriverLock lock(shared);
  shared.LoadSettings(lock, ptree());
  shared.Initialize(lock);
  EXPECT_EQ(shared.GetOutputDeviceList(lock).size(), 2u);
  EXPECT_EQ(shared.GetOutputStatus().state, 0);
  shared.Start(lock);
  EXPECT_EQ(shared.GetStream(lock), nullptr);
}

TEST_F(WasapiDriverModelTest, AMissingDefaultEndpointIsNotConnected) {
  pw::testing::set_default(pw::eRender, L"");
  AudioDriverLock lock(shared);
  shared.LoadSettings(lock, ptree());
  shared.Initialize(lock);
  EXPECT_EQ(shared.GetOutputStatus().state, 2);
  EXPECT_EQ(shared.GetOutputStatus().error, 1);
  // The two sides are judged apart: the output's failure leaves the input's status at 1, and Start
  // can still build a stream.
  EXPECT_EQ(shared.GetInputStatus().state, 1);
  shared.Start(lock);
  ASSERT_NE(shared.GetStream(lock), nullptr);  // the input alone
  EXPECT_EQ(shared.GetStream(lock)->GetInfo().output_channels, 0);
}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
