// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "platform/wasapi/Testing.h"
#include "platform/winmm/MidiHub.h"

#include "app/DeviceManager.h"
#include "device/audio/wasapi/WasapiAudioModel.h"
#include "device/camera/CameraRuntimeError.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/thread/lockable_adapter.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

namespace pt = boost::property_tree;
using device::audio::AudioDriverLock;
using device::audio::AudioModel;
using device::midi::MidiModel;

// A camera model that records what it is asked and can fail to open.
class FakeCameraModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  using StreamSignal = device::camera::CameraModel::StreamSignal;

  // Assigning the tree replaces all that was kept before, so an empty tree leaves `settings` empty
  // even if it held entries.
  void LoadSettings(const pt::ptree& tree) {
    calls.push_back("load");
    settings = tree;
  }
  int GetState() const { return state; }
  // The call is recorded before the failure is thrown, so a failed opening still shows as "open"
  // in `calls`, while `state` stays 0.
  void OpenCamera() {
    calls.push_back("open");
    if (fail) throw device::camera::CameraRuntimeError("camera not found", 1);
    state = 1;
  }
  const device::camera::CameraDriver* GetCurrent() const { return nullptr; }
  // The slot goes on the public `stream_changed` signal, so a test can announce a stream change
  // itself by firing it.
  boost::signals2::connection ConnectStream(const StreamSignal::slot_type& slot) { return stream_changed.connect(slot); }

  bool fail = false;
  int state = 0;
  std::vector<std::string> calls;
  pt::ptree settings;
  StreamSignal stream_changed;
};

// An audio driver that records its settings and can fail to open.
class FakeAudioDriver : public device::audio::AudioDriverModel {
 public:
  // The state is 0 when closed, 1 once initialized or stopped, and 2 while started; the tests read
  // it to see how far the manager brought the driver.
  int GetState() const override { return state; }
  void Initialize(AudioDriverLock&) override {
    // The throw comes before the state changes, so a driver that failed to open still reads 0.
    if (fail) throw std::runtime_error("no audio endpoint");
    state = 1;
  }
  void Finalize(AudioDriverLock&) override { state = 0; }
  void Start(AudioDriverLock&) override { state = 2; }
  void Stop(AudioDriverLock&) override { state = 1; }
  void LoadSettings(AudioDriverLock&, const pt::ptree& tree) override { settings = tree; }
  pt::ptree SaveSettings(AudioDriverLock&) override { return settings; }
  device::audio::AudioStream* GetStream(AudioDriverLock&) override { return nullptr; }
  boost::signals2::connection ConnectStream(AudioDriverLock&, const StreamSignal::slot_type& slot) override {
    return stream_changed.connect(slot);
  }

  bool fail = false;
  int state = 0;
  pt::ptree settings;
  StreamSignal stream_changed;
};

// A MIDI model whose start-up fails.
class FailingMidiModel : public MidiModel {
 public:
  // The text thrown here is what the MIDI test expects to find as the detail of the box.
  void Initialize(const Proof&) override { throw std::runtime_error("no MIDI port"); }
  const DeviceList& GetInputDevices(const Proof&) override { return devices; }
  const DeviceList& GetOutputDevices(const Proof&) override { return devices; }
  DeviceList devices;
};

using Manager = BasicDeviceManager<FakeCameraModel, AudioModel, MidiModel>;

// One recorded call of `message_box_function`, with its strings converted to `std::wstring` for
// comparison.
struct Box {
  wxWindow* parent;
  std::wstring message;
  std::wstring detail;
  long style;
};

// Runs a manager against fakes or the virtual platform layers, with message boxes recorded instead
// of shown. The platform state and the box function are global to the process, so they are set up
// before each test and put back after it, or one test would leak into the next.
class DeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::wasapi::testing::reset();
    platform::winmm::hub::Use();
    saved_ = message_box_function;
    // Answers wxID_OK at once, so a failure under test never stops to wait for a user.
    message_box_function = [this](wxWindow* parent, const wxString& message, const wxString& detail, long style) {
      boxes.push_back({parent, message.ToStdWstring(), detail.ToStdWstring(), style});
      return wxID_OK;
    };
  }
  // `core` must not be null here: a test that lets go of the engine has to create another before
  // it ends.
  void TearDown() override {
    message_box_function = saved_;
    core->stop();
    platform::winmm::hub::Reset();
    platform::wasapi::testing::reset();
  }

  // Every model made here shares the fixture's one `audio_driver`, so a test can make it fail or
  // read its state without going through the model. The name "fake" is also the key of the
  // driver's settings below "audio".
  std::shared_ptr<AudioModel> fake_audio() {
    return std::make_shared<AudioModel>(
        std::vector<device::audio::AudioDriver>{{"fake", L"Fake", audio_driver, {}}});
  }
  // The cast is unchecked: pass only a model that really is a `YorevaRtMidiModel`, never a
  // `FailingMidiModel`.
  int midi_state(const std::shared_ptr<MidiModel>& midi) {
    MidiModel::Proof lock(*midi);
    return static_cast<device::midi::YorevaRtMidiModel&>(*midi).GetState(lock);
  }

  // Declared before `core`, whose initializer uses it: members are initialized in the order of
  // their declaration.
  Config config;
  std::shared_ptr<core::Core> core = core::Core::create(config);
  std::shared_ptr<FakeCameraModel> camera = std::make_shared<FakeCameraModel>();
  std::shared_ptr<FakeAudioDriver> audio_driver = std::make_shared<FakeAudioDriver>();
  std::vector<Box> boxes;

 private:
  MessageBoxFunction saved_;
};

TEST_F(DeviceManagerTest, AFailingCameraShowsOneBoxWhileAudioAndMidiStillOpen) {
  camera->fail = true;
  std::shared_ptr<AudioModel> audio = device::audio::CreateAudioModel();
  std::shared_ptr<MidiModel> midi = std::make_shared<device::midi::YorevaRtMidiModel>();
  int sample_rate = 0;
  device::midi::MidiStream* midi_stream = nullptr;
  // The slots write to locals by reference. The scoped connections are declared after those locals
  // and so are destroyed first, which ends the link before the variables go.
  const boost::signals2::scoped_connection rate_connection =
      core->ConnectWithCurrent([&](const core::AudioInfo& info) { sample_rate = info.output_sample_rate; });
  const boost::signals2::scoped_connection midi_connection =
      core->connect_midi_stream_changed([&](device::midi::MidiStream* s) { midi_stream = s; });
  {
    // The inner block ends the manager's life while `audio` lives on, so the state it leaves
    // behind can be checked afterwards.
    Manager manager(config, camera, audio, midi);
    manager.Open(core);
    manager.Initialize();
    manager.Initialize();  // a second call does nothing

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].parent, nullptr);
    EXPECT_EQ(boxes[0].message,
              L"Failed to start the camera device.\nPlease make sure your camera device is connected and check the "
              L"setting.");
    EXPECT_EQ(boxes[0].detail, L"camera not found");
    EXPECT_EQ(boxes[0].style, 516);
    // One "load" and one "open", in this order: the settings come before the opening, and the
    // second `Initialize` added nothing.
    EXPECT_EQ(camera->calls, (std::vector<std::string>{"load", "open"}));
    EXPECT_EQ(camera->state, 0);

    // The audio model started on the virtual output at its rate, and its stream reached the engine.
    EXPECT_EQ(audio->state, 2);
    EXPECT_EQ(sample_rate, 48000);
    EXPECT_EQ(midi_state(midi), 2);
    EXPECT_NE(midi_stream, nullptr);

    // At the end the engine lets go of every stream before the models close them.
    manager.Detach(core);
    EXPECT_EQ(midi_stream, nullptr);
    EXPECT_FALSE(manager.midi_connection.connected());
  }
  // Going, the manager stopped and closed the audio model.
  EXPECT_EQ(audio->state, 0);
}

TEST_F(DeviceManagerTest, AnAudioFailureShowsNoBoxAndLogsOneErrorWithItsText) {
  audio_driver->fail = true;
  std::shared_ptr<AudioModel> audio = fake_audio();
  std::shared_ptr<MidiModel> midi = std::make_shared<device::midi::YorevaRtMidiModel>();
  Manager manager(config, camera, audio, midi);
  manager.Open(core);
  testing::LogCapture log;
  manager.Initialize();
  EXPECT_TRUE(boxes.empty());
  std::size_t errors = 0;
  // Counts the matches: `at` takes each position found, and the increment resumes the search one
  // character later. A match at 40 continues from 41, and `npos` ends the loop.
  for (std::size_t at = 0; (at = log.text().find("Failed to start the audio device", at)) != std::string::npos; ++at) {
    ++errors;
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_TRUE(log.has("[app] Failed to start the audio device: no audio endpoint"));
  EXPECT_EQ(audio->state, 0);
  // The camera and MIDI still start although the audio failed.
  EXPECT_EQ(camera->state, 1);
  EXPECT_EQ(midi_state(midi), 2);
}

TEST_F(DeviceManagerTest, AMidiFailureShowsTheMidiBoxOnNoParent) {
  // `Open` is not called here: the models are initialized without an engine connected.
  Manager manager(config, camera, fake_audio(), std::make_shared<FailingMidiModel>());
  manager.Initialize();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].parent, nullptr);
  // `rfind` from position 0 can match only at the very start, so this checks the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(boxes[0].message.rfind(L"Failed to start the MIDI device.\n", 0), 0u);
  EXPECT_EQ(boxes[0].detail, L"no MIDI port");
  EXPECT_EQ(audio_driver->state, 2);
}

TEST_F(DeviceManagerTest, EachModelReadsItsSubtreeOrAnEmptyOne) {
  config.tree.put("camera.api", "dshow");
  config.tree.put("audio.api", "fake");
  // The dots make nested trees, audio, then fake, then buffer. The driver is handed the innermost
  // subtree, so it reads plain "buffer".
  config.tree.put("audio.fake.buffer", "256");
  {
    Manager manager(config, camera, fake_audio(), std::make_shared<FailingMidiModel>());
    manager.Initialize();
    EXPECT_EQ(camera->settings.get<std::string>("api"), "dshow");
    EXPECT_EQ(audio_driver->settings.get<std::string>("buffer"), "256");
  }
  Config empty;
  auto other = std::make_shared<FakeCameraModel>();
  // The stale entry makes the check below meaningful: the tree ends up empty only if the manager
  // really loaded an empty one over it.
  other->settings.put("stale", "1");
  Manager manager(empty, other, fake_audio(), std::make_shared<FailingMidiModel>());
  manager.Initialize();
  EXPECT_TRUE(other->settings.empty());
}

TEST_F(DeviceManagerTest, TheConnectionsFollowTheEngineAndOpenWithoutOneOnlyDisconnects) {
  Manager manager(config, camera, fake_audio(), std::make_shared<device::midi::YorevaRtMidiModel>());
  manager.Open(core);
  EXPECT_TRUE(manager.camera_connection.connected());
  EXPECT_TRUE(manager.audio_connection.connected());
  EXPECT_TRUE(manager.midi_connection.connected());

  manager.Open(nullptr);
  EXPECT_FALSE(manager.camera_connection.connected());
  EXPECT_FALSE(manager.audio_connection.connected());
  EXPECT_FALSE(manager.midi_connection.connected());
  // Connecting and disconnecting alone neither loads the camera's settings nor opens it.
  EXPECT_TRUE(camera->calls.empty());

  // A stream change after the engine is gone reaches nobody.
  manager.Open(core);
  // Drops the fixture's own reference; the camera's connection must then end without another call
  // to the manager.
  core.reset();
  camera->stream_changed(nullptr);
  EXPECT_FALSE(manager.camera_connection.connected());
  // `TearDown` stops the engine through this pointer, so it needs a live one again.
  core = core::Core::create(config);
}

}  // namespace
}  // namespace yoreva::app
