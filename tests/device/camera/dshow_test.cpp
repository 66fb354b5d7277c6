// The webcam driver on the capture layer's Virtual Camera: subtype names, formats and their
// scores, picture settings, the device, the stream, the watcher and the driver model.
#include "device/camera/dshow/DshowCameraRuntimeError.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowDeviceProperty.h"
#include "device/camera/dshow/DshowDriverModel.h"
#include "device/camera/dshow/DshowStream.h"
#include "device/camera/dshow/MediaSubtypeName.h"
#include "device/camera/LayerReset.h"
#include "platform/dshow/Testing.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <sstream>
#include <thread>

namespace yoreva::device::camera::dshow {
namespace {

namespace layer = platform::dshow;
using platform::com::GUID;
using platform::com::HRESULT;
namespace pt = boost::property_tree;


// Checks the webcam driver from its plain values up to running streams: names and scores first,
// then picture settings against fake control interfaces, then devices and streams on the simulated
// capture layer. Tests that touch that layer begin with a LayerReset, so plugged cameras and
// injected failures start from a known state. A device supplies the filter and the format indexes
// from which a stream is built, and the stream delivers its frames to a RecordingReceiver.
// Failures are provoked by the name of a call and recognised by the text and kind of the
// exception.
GUID guid(const wchar_t* text) {
  GUID g;
  EXPECT_EQ(platform::com::CLSIDFromString(text, &g), platform::com::S_OK) << text;
  return g;
}

// Receives a stream's frames the way the camera module does, and keeps what it was told.
class RecordingReceiver : public CameraCallbackInterface {
 public:
  // Holds what was said about a frame, not its pixels; the data pointer is not kept beyond the
  // callback.
  struct Frame {
    VideoFormat format;
    std::uint64_t bytes;
    std::uint64_t stride;
  };
  void SizeCallback(const cv::Size& color, const cv::Size& depth, int flip) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes.push_back({color, depth, flip});
  }
  void ColorCallback(VideoFormat format, const std::uint8_t* data, std::uint64_t bytes, std::uint64_t stride) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames.push_back({format, bytes, stride});
    // Copies at most four bytes, and fewer from a shorter frame, which is enough to recognise a
    // compressed picture by its opening marker.
    first_bytes.assign(data, data + std::min<std::uint64_t>(bytes, 4));
    changed_.notify_all();
  }
  void DepthCallback(const cv::Mat_<unsigned short>&, int, const cv::Mat_<unsigned char>&, int) override { ++depth; }
  // Returns true as soon as n frames have come in total, at once if they are already there, and
  // false if five seconds pass first. The count includes frames from before the call.
  bool wait_frames(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return frames.size() >= n; });
  }
  std::size_t frame_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames.size();
  }
  struct Sizes {
    cv::Size color, depth;
    int flip;
  };
  // These records are open to the tests, which read them directly after detaching the receiver;
  // while frames still arrive, wait_frames and frame_count look at them under the mutex.
  std::vector<Sizes> sizes;
  std::vector<Frame> frames;
  std::vector<std::uint8_t> first_bytes;
  int depth = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// ---- names, formats and scores ----------------------------------------------------------------

TEST(MediaSubtypeNames, TableLookupFourCCAndFallback) {
  // Pins the size of the table, so an entry added or lost shows up here even if no case below uses
  // it.
  EXPECT_EQ(MediaSubtypeTableSize(), 461u);
  struct Case {
    const wchar_t* guid;
    const char* full;
    const char* name;
  };
  // The full text keeps the MEDIASUBTYPE_ prefix and the short name drops it, while other prefixes
  // such as MEDIATYPE_ stay in both. A GUID outside the table can still be read as four
  // characters, lowest byte first: 30323449 gives 49 34 32 30, which is "I420". 43564501 begins
  // with the unprintable byte 01, so the whole GUID is written instead, in capitals even when the
  // input was in small letters.
  const Case cases[] = {
      {L"{32595559-0000-0010-8000-00AA00389B71}", "MEDIASUBTYPE_YUY2", "YUY2"},
      {L"{E436EB7D-524F-11CE-9F53-0020AF0BA770}", "MEDIASUBTYPE_RGB24", "RGB24"},
      {L"{00000014-0000-0010-8000-00AA00389B71}", "RGB24", "RGB24"},
      {L"{30323449-0000-0010-8000-00AA00389B71}", "I420", "I420"},
      {L"{3132564E-0000-0010-8000-00AA00389B71}", "NV21", "NV21"},
      {L"{43564548-0000-0010-8000-00AA00389B71}", "HEVC", "HEVC"},
      {L"{43564501-0000-0010-8000-00AA00389B71}", "{43564501-0000-0010-8000-00AA00389B71}",
       "{43564501-0000-0010-8000-00AA00389B71}"},
      {L"{00000000-0000-0000-0000-000000000000}", "NULL", "NULL"},
      {L"{73646976-0000-0010-8000-00AA00389B71}", "MEDIATYPE_Video", "MEDIATYPE_Video"},
      {L"{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}", "FORMAT_VideoInfo2", "FORMAT_VideoInfo2"},
      {L"{860BB310-5D01-11D0-BD3B-00A0C911CE86}", "CLSID_VideoInputDeviceCategory", "CLSID_VideoInputDeviceCategory"},
      {L"{12345678-9abc-def0-1234-56789abcdef0}", "{12345678-9ABC-DEF0-1234-56789ABCDEF0}",
       "{12345678-9ABC-DEF0-1234-56789ABCDEF0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(MediaSubtypeToString(guid(c.guid)), c.full);
    EXPECT_EQ(MediaSubtypeName(guid(c.guid)), c.name);
  }
  EXPECT_EQ(GuidToString(layer::MEDIASUBTYPE_RGB24), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
}

TEST(DshowColorInfo, TextRateAndScores) {
  const DshowColorInfo yuy2_30(0, 640, 480, layer::MEDIASUBTYPE_YUY2, 333333, 0);
  // The interval counts units of 100 ns, so the rate is 10000000 / 333333 = 30.00003; the text
  // shows it rounded to 30.
  EXPECT_NEAR(yuy2_30.GetFrameRate(), 30.00003f, 1e-5f);
  EXPECT_EQ(yuy2_30.GetText(), L"640x480 | YUY2 (30)");

  // A device reduced to its format list, so that FindColorInfo can be tried without a camera.
  struct Listed : CameraDevice {
    const CameraColorInfoList& GetColorInfoList() const override { return list; }
    CameraColorInfoList list;
  } device;
  auto mjpg_30 = std::make_shared<DshowColorInfo>(0, 640, 480, layer::MEDIASUBTYPE_MJPG, 333333, 0);
  auto yuy2_15 = std::make_shared<DshowColorInfo>(1, 640, 480, layer::MEDIASUBTYPE_YUY2, 666666, 0);
  // Against the wanted 640x480 YUY2 at 30, another subtype clears the digit 0x0F00 and another
  // rate clears 0x00F0. The subtype therefore weighs more than the rate.
  EXPECT_EQ(mjpg_30->Match(&yuy2_30), 0xF0FF);
  EXPECT_EQ(yuy2_15->Match(&yuy2_30), 0xFF0F);
  EXPECT_EQ(yuy2_15->Match(nullptr), 0);
  // With an empty list there is no first entry to fall back on, so the answer is null.
  EXPECT_EQ(device.FindColorInfo(&yuy2_30), nullptr);
  device.list = {mjpg_30, yuy2_15};
  // 0xFF0F is greater than 0xF0FF, so the slower YUY2 entry wins although it comes second in the
  // list.
  EXPECT_EQ(device.FindColorInfo(&yuy2_30), yuy2_15);
  EXPECT_EQ(device.FindColorInfo(nullptr), mjpg_30);
  const DshowColorInfo unrelated(0, 1, 1, layer::MEDIASUBTYPE_NV12, 1, 7);
  EXPECT_EQ(device.FindColorInfo(&unrelated), mjpg_30);  // nothing scores: the first entry
}

// ---- picture settings ---------------------------------------------------------------------------

// A control interface that answers from a table and records what it is sent.
template <class Interface>
struct FakeControl final : Interface {
  virtual ~FakeControl() = default;
  HRESULT QueryInterface(const platform::com::IID&, void**) override { return platform::com::E_NOINTERFACE; }
  // The count is constant because the fake lives on the test's stack: releasing it must not delete
  // it.
  platform::com::ULONG AddRef() override { return 1; }
  platform::com::ULONG Release() override { return 1; }
  HRESULT GetRange(long, long*, long*, long*, long*, long*) override { return platform::com::E_NOTIMPL; }
  HRESULT Set(long p, long value, long flags) override {
    sent.push_back({p, value, flags});
    return platform::com::S_OK;
  }
  // A property missing from the table is reported as unsupported and the two outputs are left
  // untouched. A listed one fills both outputs whatever its result code is, so a test can pair
  // usable values with a code other than S_OK.
  HRESULT Get(long p, long* value, long* flags) override {
    auto it = answers.find(p);
    if (it == answers.end()) return layer::E_PROP_ID_UNSUPPORTED;
    *value = it->second.value;
    *flags = it->second.flags;
    return it->second.hr;
  }
  struct Answer {
    HRESULT hr;
    long value, flags;
  };
  std::map<long, Answer> answers;
  std::vector<std::array<long, 3>> sent;
};

TEST(DshowDeviceProperty, ReadSaveLoadApply) {
  FakeControl<layer::IAMCameraControl> camera;
  camera.answers = {{layer::CameraControl_Focus, {platform::com::S_OK, 35, 1}},
                    {layer::CameraControl_Pan, {platform::com::S_FALSE, 4, 2}},
                    {layer::CameraControl_Zoom, {platform::com::S_OK, 120, 3}}};
  // The second interface is null, as for a camera without it; reading then leaves video_proc_amp
  // empty instead of failing.
  auto read = ReadDshowDeviceProperty(&camera, nullptr);
  // S_FALSE is a success code in COM, yet the property is left out although the call filled in a
  // value and flags.
  EXPECT_EQ(read->camera_control.count("pan"), 0u);
  // The current value 35 is kept beside the automatic flag when read from the camera.
  EXPECT_EQ(read->camera_control["focus"], (DshowPropertyValue{true, 35}));
  EXPECT_EQ(read->camera_control["zoom"], (DshowPropertyValue{false, 120}));  // flags 3 are not automatic
  EXPECT_TRUE(read->video_proc_amp.empty());

  const pt::ptree saved = SaveDshowDeviceProperty(read->camera_control);
  // An automatic property is saved as the word alone; the 35 is not written, which is why a loaded
  // "auto" has the value 0 below.
  EXPECT_EQ(saved.get<std::string>("focus"), "auto");
  EXPECT_EQ(saved.get<std::string>("zoom"), "120");

  // The number has to fill the whole text and fit 32 bits: a sign is accepted, but a space before
  // or after, a trailing letter, an empty text and 2147483648, one above the largest value, are
  // refused. "auto" must be in small letters. A refused entry is dropped without spoiling its
  // neighbours, and an unknown name such as "foo" is kept.
  std::istringstream json(R"({"camera_control": {"focus": "auto", "zoom": "+12", "tilt": "-5", "pan": " 1",
      "iris": "1 ", "roll": "12a", "exposure": "2147483648", "foo": "-2147483648"},
      "video_proc_amp": {"gain": "Auto", "hue": "", "gamma": "7"}})");
  pt::ptree option;
  pt::read_json(json, option);
  auto loaded = LoadDshowDeviceProperty(option);
  EXPECT_EQ(loaded->camera_control,
            (DshowPropertyMap{{"focus", {true, 0}}, {"zoom", {false, 12}}, {"tilt", {false, -5}}, {"foo", {false, INT32_MIN}}}));
  EXPECT_EQ(loaded->video_proc_amp, (DshowPropertyMap{{"gamma", {false, 7}}}));
  // The unknown name and the smallest 32-bit value survive a load followed by a save.
  EXPECT_EQ(SaveDshowDeviceProperty(loaded->camera_control).get<std::string>("foo"), "-2147483648");
  // Missing sections give an object with empty maps, not a null pointer.
  EXPECT_TRUE(LoadDshowDeviceProperty(pt::ptree())->camera_control.empty());

  FakeControl<layer::IAMCameraControl> target;
  ApplyDshowDeviceProperty(loaded.get(), &target, nullptr);  // "foo" is never sent
  // The triples are property, value and flags, sent in ascending property number: tilt 1, zoom 3,
  // focus 6. Flag 2 marks a manual value and flag 1 an automatic one, so focus goes out as {6, 0,
  // 1}.
  EXPECT_EQ(target.sent, (std::vector<std::array<long, 3>>{{1, -5, 2}, {3, 12, 2}, {6, 0, 1}}));
  ApplyDshowDeviceProperty(nullptr, &target, nullptr);
  EXPECT_EQ(target.sent.size(), 3u);
}

TEST(DshowCameraRuntimeError, TextsKindsAndCodes) {
  const DshowCameraRuntimeError run("Failed to run stream", static_cast<HRESULT>(0x8007001F));
  // This form of the constructor appends the code in eight small hexadecimal digits and the
  // system's message for it; the code is also kept as an unsigned number.
  EXPECT_STREQ(run.what(), "Failed to run stream: hr=8007001f (A device attached to the system is not functioning.)");
  EXPECT_EQ(run.code, 0x8007001Fu);
  EXPECT_EQ(run.kind, 0);
  EXPECT_STREQ(DshowCameraRuntimeError("x", static_cast<HRESULT>(0x80041234)).what(), "x: hr=80041234 (Unknown Error)");
  // Constructed from a kind instead of a result code, the error keeps its text as given, with no
  // "hr=" part.
  const DshowCameraRuntimeError missing(not_connected, "The device is not found");
  EXPECT_STREQ(missing.what(), "The device is not found");
  EXPECT_EQ(missing.kind, 1);
  // The three values are status, kind and code. With status 2 the kind selects the text, and kind
  // 0 falls back to showing the code; status 1 reads as OK.
  EXPECT_EQ(CameraDeviceStatusText({2, 1, 0}), L"Not connected.");
  EXPECT_EQ(CameraDeviceStatusText({2, 2, 0}), L"Invalid device.");
  EXPECT_EQ(CameraDeviceStatusText({2, 0, 0x8007001F}), L"Error 8007001f");
  EXPECT_EQ(CameraDeviceStatusText({1, 0, 0}), L"OK");
}

// ---- the device -----------------------------------------------------------------------------------

void expect_device_error(const std::wstring& path, const std::string& what, int kind) {
  // Just the driver's own exception type is caught here; a different one leaves the helper and
  // fails the test through the framework.
  try {
    DshowDevice device(path, nullptr);
    ADD_FAILURE() << "no error for " << what;
  } catch (const DshowCameraRuntimeError& e) {
    // The expected text is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(e.what(), what);
    EXPECT_EQ(e.kind, kind);
  }
}

TEST(DshowDevice, ListsAndOpensTheVirtualCamera) {
  LayerReset reset;
  testing::LogCapture log;
  const auto list = EnumDeviceList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->GetName(), L"Virtual Camera");
  EXPECT_TRUE(list[0]->IsSame(list[0].get()));
  EXPECT_FALSE(list[0]->IsSame(nullptr));
  DshowDevice device(list[0]->device_path, nullptr);
  ASSERT_EQ(device.GetColorInfoList().size(), 8u);
  std::vector<std::wstring> texts;
  for (const auto& c : device.GetColorInfoList()) texts.push_back(c->GetText());
  // The order matters as well as the content, because the stream tests pair this list with their
  // expectations by position.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"640x480 | YUY2 (30)", L"1280x720 | YUY2 (30)", L"640x480 | MJPG (30)",
                                              L"1280x720 | MJPG (30)", L"640x480 | NV12 (30)", L"1280x720 | NV12 (30)",
                                              L"640x480 | RGB32 (30)", L"1280x720 | RGB32 (30)"}));
  EXPECT_TRUE(log.has("[dshow] Creating device  deviceid=\\\\?\\virtual#yoreva#camera#0"));
  // The log line adds the subtype's GUID, which GetText leaves out, and the entry's index in
  // front.
  EXPECT_TRUE(log.has("\t[0]640x480 | YUY2 {32595559-0000-0010-8000-00AA00389B71}(30) 0"));
  // Asserted so that the next line does not go through a null pointer if the cast fails.
  ASSERT_TRUE(std::dynamic_pointer_cast<DshowDeviceProperty>(device.GetCameraDeviceProperty()));
  EXPECT_EQ(std::dynamic_pointer_cast<DshowDeviceProperty>(device.GetCameraDeviceProperty())->camera_control.count("zoom"), 1u);

  // An empty path opens the first device.
  EXPECT_EQ(DshowDevice(L"", nullptr).GetColorInfoList().size(), 8u);
}

TEST(DshowDevice, FailuresOfEachStep) {
  LayerReset reset;
  // A path that differs only in letter case is another device.
  std::wstring upper = layer::kVirtualCameraPath;
  for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  expect_device_error(upper, "The device is not found", 1);
  struct Case {
    const char* call;
    std::string what;
    int kind;
  };
  // The cases follow the order of the steps in opening a device. A failure still armed from an
  // earlier case would stop the next one too soon and show up as the wrong text. The first text
  // has no "hr=" part; the other two carry the injected E_FAIL.
  const Case cases[] = {
      {"CoCreateInstance:SystemDeviceEnum", "Failed to create System Device Enumerater", 0},
      {"ICreateDevEnum::CreateClassEnumerator", "Failed to create Video Enumerater: hr=80004005 (Unspecified error)", 0},
      {"IMoniker::BindToObject", "Failed to bind capture device: hr=80004005 (Unspecified error)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    layer::testing::inject_failure(c.call, platform::com::E_FAIL);
    expect_device_error(layer::kVirtualCameraPath, c.what, c.kind);
  }
  layer::testing::unplug(layer::kVirtualCameraPath);
  testing::LogCapture log;
  EXPECT_TRUE(EnumDeviceList().empty());
  // The whole log is compared: with no camera left, the heading is written and no entry follows
  // it.
  EXPECT_EQ(log.text(), "[dshow] Enumerate Camera Devices\n");
  // An empty path asks for the first device, so with none present the error speaks of the category
  // and not of a device that was not found.
  expect_device_error(L"", "VideoInputDeviceCategory does not exist or is empty", 1);
}

TEST(DshowDevice, OnlyVideoInfoFormatsAreListed) {
  LayerReset reset;
  const std::wstring path = L"\\\\?\\virtual#test#v2";
  layer::testing::plug({path, L"Odd Camera",
                        {{layer::MEDIASUBTYPE_YUY2, 640, 480, 333333, layer::FORMAT_VideoInfo2},
                         {layer::MEDIASUBTYPE_NV12, 640, 480, 333333, layer::FORMAT_VideoInfo2},
                         {layer::MEDIASUBTYPE_NV12, 320, 240, 333333, layer::FORMAT_None}},
                        true, true});
  testing::LogCapture log;
  DshowDevice device(path, nullptr);
  // The device still opens when none of its formats can be used; it just offers an empty list.
  EXPECT_TRUE(device.GetColorInfoList().empty());
  // Skipped formats keep their own numbers, 0 to 2, so the numbers follow the camera's capability
  // list and not the list of accepted formats.
  EXPECT_TRUE(log.has("\n\t[0]Skip VideoInfo2\n\t[1]Skip VideoInfo2\n\t[2]Skip unknown format"));
}

TEST(DshowDevice, RemembersPictureSettingsOnlyForTheirDevice) {
  LayerReset reset;
  DshowDeviceProperty wanted;
  wanted.camera_control = {{"zoom", {false, 250}}, {"focus", {false, 40}}};
  wanted.video_proc_amp = {{"brightness", {false, -10}}};
  // The wanted settings are applied while the device is being constructed; no further call is
  // needed before the checks.
  DshowDevice device(layer::kVirtualCameraPath, &wanted);
  long value = 0, flags = 0;
  // Asks the simulated camera itself, so the check does not rely on what the device object reports
  // about its own settings.
  ASSERT_TRUE(layer::testing::virtual_control(layer::kVirtualCameraPath, true, layer::CameraControl_Zoom, &value, &flags));
  EXPECT_EQ(value, 250);
  ASSERT_TRUE(layer::testing::virtual_control(layer::kVirtualCameraPath, true, layer::CameraControl_Focus, &value, &flags));
  EXPECT_EQ(flags, 2);  // manual now
  auto current = std::dynamic_pointer_cast<DshowDeviceProperty>(device.GetCameraDeviceProperty());
  EXPECT_EQ(current->video_proc_amp["brightness"], (DshowPropertyValue{false, -10}));
  // Exposure was not among the wanted settings, so it keeps the camera's automatic mode and its
  // value of -6.
  EXPECT_EQ(current->camera_control["exposure"], (DshowPropertyValue{true, -6}));
}

// ---- the stream -----------------------------------------------------------------------------------

platform::com::ComPtr<layer::IBaseFilter> virtual_filter(std::unique_ptr<DshowDevice>& device) {
  // The device is handed back through the parameter so that the caller keeps it, and with it the
  // format list, for as long as the filter is in use.
  device = std::make_unique<DshowDevice>(layer::kVirtualCameraPath, nullptr);
  return device->filter;
}

TEST(DshowStream, EveryOfferedFormatReachesTheReceiver) {
  LayerReset reset;
  std::unique_ptr<DshowDevice> device;
  auto filter = virtual_filter(device);
  const auto& colors = device->GetColorInfoList();
  struct Expect {
    VideoFormat format;
    int orientation;
    // Doubled so that the one and a half bytes of an NV12 pixel stay a whole number: 640 * 480 * 3
    // / 2 = 460800 bytes, while YUY2 with 4 gives 614400.
    std::uint64_t bytes_per_pixel_x2;  // 0: compressed
  };
  // One row for each entry of the device's format list, in the same order. The two RGB32 entries
  // are expected as BGR24, three bytes a pixel, and with orientation 1 instead of 3 because their
  // rows arrive bottom first.
  const Expect expects[] = {{VideoFormat::YUY2, 3, 4}, {VideoFormat::YUY2, 3, 4},   {VideoFormat::MJPG, 3, 0},
                            {VideoFormat::MJPG, 3, 0}, {VideoFormat::NV12, 3, 3},   {VideoFormat::NV12, 3, 3},
                            {VideoFormat::BGR24, 1, 6}, {VideoFormat::BGR24, 1, 6}};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const auto& info = static_cast<const DshowColorInfo&>(*colors[i]);
    SCOPED_TRACE(i);
    // Local to the loop body, so the stream is gone before the next one is built on the same
    // filter.
    DshowStream stream(filter, static_cast<unsigned>(info.index));
    EXPECT_EQ(stream.GetSize(), cv::Size(info.width, info.height));
    EXPECT_EQ(stream.GetStatus().status, 1);
    auto receiver = std::make_shared<RecordingReceiver>();
    stream.SetCallback(receiver);
    ASSERT_TRUE(receiver->wait_frames(2));
    stream.SetCallback(nullptr);
    // Counted after the receiver was removed; a frame that arrives later would raise the number.
    const std::size_t detached = receiver->frame_count();
    // At 30 frames a second a frame takes about 33 ms, so 70 ms leaves room for two more.
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    EXPECT_EQ(receiver->frame_count(), detached);  // nothing after removal
    // The size is announced once when the receiver is attached, not again with the frames, of
    // which at least two have arrived.
    ASSERT_EQ(receiver->sizes.size(), 1u);
    EXPECT_EQ(receiver->sizes[0].color, cv::Size(info.width, info.height));
    EXPECT_EQ(receiver->sizes[0].depth, cv::Size(0, 0));
    EXPECT_EQ(receiver->sizes[0].flip, expects[i].orientation);
    const auto& frame = receiver->frames.front();
    EXPECT_EQ(frame.format, expects[i].format);
    EXPECT_EQ(frame.stride, 0u);
    const auto pixels = static_cast<std::uint64_t>(info.width) * info.height;
    if (expects[i].bytes_per_pixel_x2) {
      EXPECT_EQ(frame.bytes, pixels * expects[i].bytes_per_pixel_x2 / 2);
    } else {
      // FF D8 is the marker that opens a JPEG picture; the length of a compressed frame varies, so
      // it is not checked.
      EXPECT_EQ(receiver->first_bytes[0], 0xFF);
      EXPECT_EQ(receiver->first_bytes[1], 0xD8);
    }
    EXPECT_EQ(receiver->depth, 0);
  }
}

TEST(DshowStream, ConstructionFailuresInOrder) {
  LayerReset reset;
  {
    testing::LogCapture log;
    try {
      DshowStream stream(nullptr, 0);
      ADD_FAILURE();
    } catch (const DshowCameraRuntimeError& e) {
      EXPECT_STREQ(e.what(), "invalid capture");
    }
    // The null filter is refused before the session is logged, unlike the failures below, which
    // come after that line.
    EXPECT_FALSE(log.has("[dshow] Creating session"));
  }
  std::unique_ptr<DshowDevice> device;
  auto filter = virtual_filter(device);
  struct Case {
    const char* call;
    std::string what;
  };
  const std::string hr = ": hr=80004005 (Unspecified error)";
  // Listed in the order the constructor takes its steps. Two of the object creations and the
  // search for the stream configuration report no result code; the other texts end with the
  // injected one.
  const Case cases[] = {
      {"CoCreateInstance:CaptureGraphBuilder2", "Failed to create CaptureGraphBuilder2"},
      {"CoCreateInstance:FilterGraph", "Failed to create GraphBuilder"},
      {"ICaptureGraphBuilder2::SetFiltergraph", "Failed to set filtergraph" + hr},
      {"IGraphBuilder::AddFilter:Capture Filter", "Failed to add filter" + hr},
      {"ICaptureGraphBuilder2::FindInterface", "Failed to find stream config"},
      {"IAMStreamConfig::GetStreamCaps", "Failed to get stream config caps" + hr},
      {"IAMStreamConfig::SetFormat", "Failed to set format" + hr},
      {"CoCreateInstance:SampleGrabber", "Failed to create sample grabber" + hr},
      {"ISampleGrabber::QueryInterface", "Failed to get grabber filter" + hr},
      {"IGraphBuilder::AddFilter:Sample Grabber", "Failed to add sample grabber filter" + hr},
      {"ICaptureGraphBuilder2::RenderStream", "Failed to build render stream" + hr},
      {"IGraphBuilder::QueryInterface", "Failed to get media control" + hr},
      {"IMediaControl::Run", "Failed to run stream" + hr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    layer::testing::inject_failure(c.call, platform::com::E_FAIL);
    testing::LogCapture log;
    try {
      DshowStream stream(filter, 0);
      ADD_FAILURE();
    } catch (const DshowCameraRuntimeError& e) {
      EXPECT_EQ(e.what(), c.what);
      EXPECT_EQ(e.kind, 0);
    }
    // Together the two log checks place the failure inside the construction: it had begun and did
    // not reach its end.
    EXPECT_TRUE(log.has("[dshow] Creating session  colorid:0"));
    EXPECT_FALSE(log.has("[dshow] Session started successfully"));
    // Clears the failure for this call, so that the next case meets just its own.
    layer::testing::inject_failure(c.call, 0, 0);
  }
  // An index past the capability list: the configuration's own answer.
  try {
    // The eight formats have the indexes 0 to 7, so 8 is the first one past the end. The answer is
    // S_FALSE, printed as hr=1: a success code in COM, but treated as a failure here because there
    // is no capability to use.
    DshowStream stream(filter, 8);
    ADD_FAILURE();
  } catch (const DshowCameraRuntimeError& e) {
    EXPECT_STREQ(e.what(), "Failed to get stream config caps: hr=1 (Unknown Error)");
  }
  // The filter is free again after every failure: a stream runs.
  layer::testing::inject_failure("IMediaControl::Run", platform::com::S_FALSE);
  DshowStream stream(filter, 0);
  EXPECT_EQ(stream.GetStatus().status, 1);
}

TEST(DshowStream, OtherCapabilityRecordSizeFallsBackToRgb24) {
  LayerReset reset;
  std::unique_ptr<DshowDevice> device;
  auto filter = virtual_filter(device);
  layer::testing::set_capability_size(64);
  // Index 4 is the 640x480 NV12 entry, yet the frames below are BGR24: the index has no effect on
  // the format once the record size does not match.
  DshowStream stream(filter, 4);  // no format is set: the device's first, converted
  // No format was chosen, so the stream has no size of its own to report, although frames of
  // 640x480 do arrive.
  EXPECT_EQ(stream.GetSize(), cv::Size(0, 0));
  EXPECT_EQ(stream.GetFormat(), VideoFormat::BGR24);
  EXPECT_EQ(stream.GetBaseOrientation(), 0);
  auto receiver = std::make_shared<RecordingReceiver>();
  stream.SetCallback(receiver);
  ASSERT_TRUE(receiver->wait_frames(1));
  stream.SetCallback(nullptr);
  // The base orientation is 0, and the receiver is told 1 because a new stream is mirrored, which
  // sets the lowest bit.
  EXPECT_EQ(receiver->sizes[0].flip, 1);
  EXPECT_EQ(receiver->frames[0].format, VideoFormat::BGR24);
  // Three bytes a pixel: 640 * 480 * 3 = 921600.
  EXPECT_EQ(receiver->frames[0].bytes, 640u * 480 * 3);
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
