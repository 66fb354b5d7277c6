/*
 * Checks the audio driver state machine, the model that switches between drivers, and the buffer
 * handling of a stream. A fake driver writes a journal line from its hooks and its stream signal,
 * so the tests can compare the exact order in which devices and streams are opened, announced and
 * closed. Taking the journal also empties it, which lets a test drop the setup entries and look at
 * one operation alone. Driver operations need a lock, which the fake creates on first use and
 * holds until it is released.
 */
#include "device/audio/AudioDriverModel.h"
#include "device/audio/AudioModel.h"
#include "device/audio/AudioStreamImpl.h"
#include "device/audio/wasapi/WasapiAudioModel.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace yoreva::device::audio {
namespace {

using boost::property_tree::ptree;
using Journal = std::vector<std::string>;

// Names a device for the journal: a null pointer gives none, status 0 disabled, status 2 default,
// and other devices give their id. The id is narrowed character by character, which is enough for
// the ASCII ids used here.
std::string text_of(const AudioDeviceInfoPtr& d) {
  if (!d) return "none";
  return d->status == 0 ? "disabled" : d->status == 2 ? "default" : std::string(d->id.begin(), d->id.end());
}

class FakeFormat : public AudioFormatInfo {
 public:
  // Equality is identity here, so two separately made formats count as different.
  bool Equals(const AudioFormatInfo* other) const override { return other == this; }
};

class FakeStream : public AudioStreamImpl {
 public:
  const core::AudioInfo& GetInfo() const override { return info_; }

 private:
  AudioStreamInfo info_;
};

// A driver whose hooks write into a journal; its endpoints and failures are set by the test.
class FakeDriver : public AudioDriverModel2Impl {
 public:
  // Connecting already needs the lock, so a new driver is locked once its constructor ends. The
  // journal is held by reference and must outlive the driver.
  explicit FakeDriver(Journal& j) : journal(j) {
    ConnectStream(lock_proof(), [this](AudioStream* s) { journal.push_back(s ? "stream" : "stream null"); });
  }

  Journal& journal;
  // Index 2 is "a" and index 3 is "b". Both sides receive this same list, and the tests pick
  // devices by these positions.
  AudioDeviceList endpoints = {DisabledDeviceInfo, DefaultDeviceInfo, endpoint(L"a"), endpoint(L"b")};
  bool stream_throws = false;
  bool devices_throw = false;

  static AudioDeviceInfoPtr endpoint(const std::wstring& id) { return std::make_shared<const AudioDeviceInfo>(1, id, L"name"); }

  // Tests call the operations with the model locked, as the program does.
  AudioDriverLock& lock_proof() {
    if (!lock_) lock_ = std::make_unique<AudioDriverLock>(*this);
    return *lock_;
  }
  // Gives the lock back. A later call to lock_proof would take a new one.
  void Release() { lock_.reset(); }

 protected:
  void EnumerateDevices(AudioDriverLock&, AudioDeviceList& in, AudioDeviceList& out) override {
    journal.push_back("enumerate");
    in = endpoints;
    out = endpoints;
  }
  AudioDevice* CreateInputDevice(AudioDriverLock&) override { return make("open in " + text_of(input_.device)); }
  AudioDevice* CreateOutputDevice(AudioDriverLock&) override { return make("open out " + text_of(output_.device)); }
  void DeleteInputDevice(AudioDriverLock&, AudioDevice* d) override {
    journal.push_back("close in");
    delete d;
  }
  void DeleteOutputDevice(AudioDriverLock&, AudioDevice* d) override {
    journal.push_back("close out");
    delete d;
  }
  AudioStream* CreateStream(AudioDriverLock&) override {
    journal.push_back("create stream");
    if (stream_throws) throw std::runtime_error("no stream");
    return new FakeStream;
  }
  void DeleteStream(AudioDriverLock&, AudioStream* s) override {
    journal.push_back("delete stream");
    delete s;
  }

 private:
  AudioDevice* make(const std::string& entry) {
    // The entry is written before the throw, so a failed attempt to open a device still appears in
    // the journal.
    journal.push_back(entry);
    if (devices_throw) throw std::runtime_error("device gone");
    return new AudioDevice;
  }
  std::unique_ptr<AudioDriverLock> lock_;
};

class DriverModelTest : public ::testing::Test {
 protected:
  Journal journal;
  FakeDriver driver{journal};
  // Members are initialised in the order they are declared, so the driver has to stand above this
  // reference and the journal above the driver.
  AudioDriverLock& lock = driver.lock_proof();
  // Moving into the returned vector leaves the member empty but in place, so the driver's
  // reference to it stays valid.
  Journal take() { return std::move(journal); }
  void TearDown() override {
    // The owner stops and finalizes a driver before it goes, so that its hooks delete what they made.
    driver.Stop(lock);
    driver.Finalize(lock);
    driver.Release();
  }
};

TEST_F(DriverModelTest, OperationsInTheWrongStateDoNothing) {
  // State 0 is closed, 1 is initialised and 2 is running. From 0, the calls to start, stop and
  // finalize leave the state and the journal untouched.
  driver.Start(lock);
  driver.Stop(lock);
  driver.Finalize(lock);
  EXPECT_EQ(driver.GetState(), 0);
  EXPECT_TRUE(take().empty());
  driver.Initialize(lock);
  EXPECT_EQ(driver.GetState(), 1);
  take();
  driver.Initialize(lock);
  driver.Stop(lock);
  EXPECT_EQ(driver.GetState(), 1);
  driver.Start(lock);
  driver.Finalize(lock);
  EXPECT_EQ(driver.GetState(), 2);
  // Finalize was refused in state 2. The journal holds just the entries of the one effective
  // Start, so the repeated Initialize and the early Stop added nothing.
  EXPECT_EQ(take(), (Journal{"create stream", "stream"}));
  driver.Stop(lock);
  // Listeners receive null before the stream is deleted, so they can let go of the pointer while
  // it is still valid.
  EXPECT_EQ(take(), (Journal{"stream null", "delete stream"}));
  driver.Finalize(lock);
  EXPECT_EQ(driver.GetState(), 0);
  EXPECT_TRUE(driver.GetInputDeviceList(lock).empty());
}

TEST_F(DriverModelTest, ChoosingTheSameObjectDoesNothingAnEqualOneReopens) {
  driver.LoadSettings(lock, ptree());  // the default device on both sides
  driver.Initialize(lock);
  driver.Start(lock);
  take();
  std::vector<std::string> chosen;
  boost::signals2::scoped_connection c = driver.ConnectInputDevice(lock, [&](AudioDeviceInfoPtr d) { chosen.push_back(text_of(d)); });
  driver.SetInputDevice(lock, DefaultDeviceInfo);
  EXPECT_TRUE(take().empty());
  const auto a = driver.GetInputDeviceList(lock)[2];
  driver.SetInputDevice(lock, a);
  // The stream is taken down before the input device closes and is rebuilt after the new one
  // opens. The output device stays open throughout.
  EXPECT_EQ(take(), (Journal{"stream null", "delete stream", "close in", "open in a", "create stream", "stream"}));
  driver.SetInputDevice(lock, FakeDriver::endpoint(L"a"));  // equal, not the same object
  EXPECT_EQ(take(), (Journal{"stream null", "delete stream", "close in", "open in a", "create stream", "stream"}));
  // The signal fired for the two effective choices, but not for choosing the default device that
  // was already set.
  EXPECT_EQ(chosen, (std::vector<std::string>{"a", "a"}));
}

TEST_F(DriverModelTest, AFormatChangeRebuildsOnlyARunningStream) {
  driver.Initialize(lock);
  take();
  const AudioFormatInfoPtr f = std::make_shared<const FakeFormat>();
  int emitted = 0;
  boost::signals2::scoped_connection c = driver.ConnectOutputFormat(lock, [&](AudioFormatInfoPtr) { ++emitted; });
  driver.SetOutputFormat(lock, f);
  // The driver is initialised but not started, so there is no stream to rebuild, though the signal
  // is still emitted.
  EXPECT_TRUE(take().empty());
  driver.Start(lock);
  take();
  driver.SetOutputFormat(lock, nullptr);
  EXPECT_EQ(take(), (Journal{"stream null", "delete stream", "create stream", "stream"}));
  driver.SetOutputFormat(lock, nullptr);
  // The two emissions come from setting f and then null. Setting null a second time changes
  // nothing and is not announced.
  EXPECT_EQ(emitted, 2);
}

TEST_F(DriverModelTest, DeviceListUpdatesReopenOnlyWhenTheChoiceWentOrCameBack) {
  driver.LoadSettings(lock, ptree());
  driver.Initialize(lock);
  driver.SetOutputDevice(lock, driver.GetOutputDeviceList(lock)[3]);  // "b"
  driver.Start(lock);
  const auto a = driver.GetOutputDeviceList(lock)[2];
  take();

  driver.endpoints.push_back(FakeDriver::endpoint(L"c"));
  driver.RefreshDevices(lock);
  // A new endpoint that nobody chose updates the list without touching the open devices or the
  // stream.
  EXPECT_EQ(take(), (Journal{"enumerate"}));
  EXPECT_EQ(driver.GetOutputDeviceList(lock)[2], a);  // handed-out entries keep their identity
  EXPECT_EQ(driver.GetOutputDeviceList(lock).size(), 5u);

  driver.endpoints.erase(driver.endpoints.begin() + 3);  // "b" goes
  driver.RefreshDevices(lock);
  // The loss of "b" on the output side reopens both sides. The choice is kept although the device
  // is gone, hence the attempt to open "b" again.
  EXPECT_EQ(take(), (Journal{"enumerate", "stream null", "delete stream", "close in", "close out", "open in default",
                             "open out b", "create stream", "stream"}));
  driver.endpoints.push_back(FakeDriver::endpoint(L"b"));  // and comes back
  driver.RefreshDevices(lock);
  // The nine entries are one for the enumeration and eight for closing and reopening the stream
  // and both devices.
  EXPECT_EQ(take().size(), 9u);
  EXPECT_EQ(text_of(driver.GetOutputDevice(lock)), "b");
  // This compares pointers: the returned "b" is a new object, and the choice has to refer to the
  // entry now in the list.
  EXPECT_EQ(driver.GetOutputDevice(lock), driver.GetOutputDeviceList(lock).back());
}

TEST_F(DriverModelTest, FailuresOfDevicesAndStreamsAreSwallowed) {
  yoreva::testing::LogCapture log;
  driver.LoadSettings(lock, ptree());
  driver.devices_throw = true;
  driver.Initialize(lock);
  EXPECT_EQ(driver.GetState(), 1);
  driver.stream_throws = true;
  driver.Start(lock);
  EXPECT_EQ(driver.GetState(), 2);
  // The driver counts as running even though creating the stream threw, so code that asks for the
  // stream must expect null in state 2.
  EXPECT_EQ(driver.GetStream(lock), nullptr);
  EXPECT_EQ(log.text(), "");
  driver.Stop(lock);
  driver.Finalize(lock);
}

TEST_F(DriverModelTest, OpenDeviceErrorsAreLogged) {
  class Failing : public FakeDriver {
   public:
    using FakeDriver::FakeDriver;

   protected:
    // This replaces the whole opening step. An exception at this level is logged, and the driver
    // still reaches state 1, as it does when a single device fails to open.
    void DoOpenDevices(AudioDriverLock&) override { throw std::runtime_error("card on fire"); }
  };
  yoreva::testing::LogCapture log;
  Journal j;
  Failing failing(j);
  failing.Initialize(failing.lock_proof());
  EXPECT_EQ(failing.GetState(), 1);
  EXPECT_TRUE(log.has("OpenDevice error: card on fire"));
  // TearDown looks after the fixture's own driver, so this one has to be finalized and released by
  // hand.
  failing.Finalize(failing.lock_proof());
  failing.Release();
}

ptree json(const std::string& text) {
  std::istringstream in(text);
  ptree tree;
  boost::property_tree::read_json(in, tree);
  return tree;
}

class AudioModelTest : public ::testing::Test {
 protected:
  AudioModelTest() {
    std::vector<AudioDriver> drivers;
    for (const char* key : {"one", "two"}) {
      auto d = std::make_shared<FakeDriver>(journal);
      // The constructor of the fake left the driver locked. The lock is given up here so that it
      // is not still held when the model works with the driver.
      d->Release();
      drivers.push_back({key, L"", d, {}});
    }
    model = std::make_unique<AudioModel>(std::move(drivers));
    changes = model->connect_driver_changed([this](const AudioDriver* d) { journal.push_back(std::string("driver ") + (d ? d->key : "none")); });
    streams = model->connect_stream_changed([this](AudioStream* s) { journal.push_back(s ? "model stream" : "model stream null"); });
  }
  ~AudioModelTest() override {
    // The tests set the model's state by hand after opening, starting or stopping. The destructor
    // relies on that value to decide what to undo, so a test that leaves it wrong breaks the
    // cleanup.
    if (model->state == 2) model->Stop();
    if (model->state >= 1) model->CloseDriver();
  }
  Journal take() { return std::move(journal); }
  // Keeps the entries that begin with the prefix. It takes the whole journal, so the others are
  // lost to later checks.
  Journal only(const std::string& prefix) {
    Journal out;
    for (const auto& e : take()) {
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    }
    return out;
  }

  Journal journal;
  std::unique_ptr<AudioModel> model;
  // Declared last, so the connections are cut before the model and the journal are destroyed.
  boost::signals2::scoped_connection changes, streams;
};

TEST_F(AudioModelTest, TheSettingsChooseTheDriver) {
  // A missing or unknown "api" falls back to the first driver, "one".
  for (auto [text, key] : {std::pair{"{}", "one"}, std::pair{R"({"api": "three"})", "one"}, std::pair{R"({"api": "two"})", "two"}}) {
    model->LoadSettings(json(text));
    ASSERT_TRUE(model->current());
    EXPECT_EQ(model->current()->key, key) << text;
  }
  take();
  model->SetDriver("two");
  EXPECT_TRUE(take().empty());
  model->SetDriver("one");
  EXPECT_EQ(take(), (Journal{"driver one"}));  // closed: only the choice changes
}

TEST_F(AudioModelTest, SwitchingWhileStartedMovesTheStreamToTheNewDriver) {
  model->LoadSettings(ptree());
  model->OpenDriver();
  model->state = 1;
  model->Start();
  model->state = 2;
  take();
  model->SetDriver("two");
  const Journal j = take();
  Journal signals;
  for (const auto& e : j) {
    if (e.compare(0, 6, "driver") == 0 || e.compare(0, 5, "model") == 0) signals.push_back(e);
  }
  // The listener loses the old stream before the driver changes and gets the new one afterwards.
  // The driver signal fires more than once: for "one" while switching away, then for "two" on both
  // sides of the new stream.
  EXPECT_EQ(signals, (Journal{"model stream null", "driver one", "driver two", "model stream", "driver two"}));
  EXPECT_EQ(model->current()->model->GetState(), 2);
  // The driver that was left is stopped and finalized, back to state 0.
  EXPECT_EQ(model->drivers()[0].model->GetState(), 0);

  model->Stop();
  model->state = 1;
  take();
  model->SetDriver("");
  EXPECT_EQ(only("driver"), (Journal{"driver two", "driver none"}));
  // No driver is current any more, so the state is set to 0 to keep the destructor from closing
  // one.
  model->state = 0;
}

TEST_F(AudioModelTest, SavingWritesTheApiFirstAndAsksTheCurrentDriver) {
  auto real = CreateAudioModel();
  ASSERT_EQ(real->drivers().size(), 3u);
  EXPECT_EQ(real->drivers()[1].name, L"WASAPI (Exclusive)");
  EXPECT_EQ(real->drivers()[2].name, L"JACK");
  real->LoadSettings(json(R"({"api": "wasapiex", "wasapi": {"output": {"status": "disabled"}},
                             "wasapiex": {"input": {"status": "disabled"}, "input_buffer_size": "7"}})"));
  const ptree saved = real->SaveSettings();
  std::vector<std::string> keys;
  for (const auto& kv : saved) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"api", "wasapi", "wasapiex", "jack"}));
  EXPECT_EQ(saved.get<std::string>("api"), "wasapiex");
  // WASAPI is not the current driver here, so its section is written back as it was read.
  EXPECT_EQ(saved.get<std::string>("wasapi.output.status"), "disabled");  // as loaded
  // The never-opened exclusive model answers with its own state.
  const ptree& ex = saved.get_child("wasapiex");
  keys.clear();
  for (const auto& kv : ex) keys.push_back(kv.first + "=" + kv.second.data());
  // The current driver's section is built from the model itself, so neither the loaded buffer size
  // of 7 nor the disabled input appears in it.
  EXPECT_EQ(keys, (std::vector<std::string>{"input_buffer_size=0", "output_buffer_size=0"}));
}

TEST(AudioStreamImpl, ProcessingClearsTheWholeBufferAndMeasuresPeaks) {
  class Engine : public AudioCallbackInterface {
   public:
    void audioInputCallback(const core::AudioInfo&, const core::AudioInterleavedBuffer&) override { ++inputs; }
    void audioOutputCallback(const core::AudioInfo&, core::AudioBuffer& out) override {
      for (std::uint32_t c = 0; c < out.channels; ++c) {
        // The loop runs over all 480 frames although 240 are in use, to show that the unused tail
        // was cleared as well.
        for (std::uint32_t f = 0; f < 480; ++f) {
          EXPECT_EQ(out.channel(c)[f], 0.0f);
          // The tail gets the larger value on purpose: a peak taken over all 480 frames would be
          // 0.9 instead of 0.75.
          out.channel(c)[f] = f < out.frames ? -0.75f : 0.9f;  // beyond the frames in use: not measured
        }
      }
    }
    int inputs = 0;
  } engine;
  FakeStream stream;
  std::vector<float> in_levels, out_levels;
  auto i = stream.ConnectInputLevel([&](float p) { in_levels.push_back(p); });
  auto o = stream.ConnectOutputLevel([&](float p) { out_levels.push_back(p); });
  stream.SetCallback(&engine);
  core::AudioBuffer out;
  out.Resize(2, 480);
  // Fills 2 x 480 = 960 samples with 5 before the buffer shrinks to 240 frames, so a sample that
  // was not cleared is noticed in the callback.
  std::fill_n(out.data, 960, 5.0f);
  out.Resize(2, 240);
  stream.ProcessOutput(AudioStreamInfo(), out);
  EXPECT_EQ(out_levels, (std::vector<float>{0.75f}));
  core::AudioInterleavedBuffer empty;
  stream.ProcessInput(AudioStreamInfo(), empty);
  // An empty buffer does not reach the callback, but it still reports a level of 0, which is the
  // first entry of in_levels below.
  EXPECT_EQ(engine.inputs, 0);
  core::AudioInterleavedBuffer in;
  in.Resize(2, 2);
  std::copy_n(std::vector<float>{0.1f, -0.6f, 0.2f, 0.3f}.data(), 4, in.data);
  stream.ProcessInput(AudioStreamInfo(), in);
  EXPECT_EQ(engine.inputs, 1);
  // The peak is the largest absolute value over both channels: of 0.1, -0.6, 0.2 and 0.3 it is
  // 0.6.
  EXPECT_EQ(in_levels, (std::vector<float>{0.0f, 0.6f}));
  stream.SetCallback(nullptr);
  stream.ProcessOutput(AudioStreamInfo(), out);
  // With no callback the level is 0, although the previous call left samples of -0.75 in this same
  // buffer.
  EXPECT_EQ(out_levels.back(), 0.0f);
}

}  // namespace
}  // namespace yoreva::device::audio
