// The librealsense2 device on the simulated camera: its format lists, the saved options it
// writes back, the options it reads, and the match scores of its profiles.
#include "device/camera/rssdk2/Rssdk2Device.h"

#if !defined(YOREVA_HAVE_REALSENSE2)
#include "platform/rs2/Rs2Testing.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace yoreva::device::camera::rssdk2 {
namespace {

namespace sim = platform::rs2::testing;

// Builds Rssdk2Device on simulated cameras and checks what its constructor and queries do. The
// constructor reads the product id, lists the profiles and writes any saved options, so plugged
// cameras, option specs and injected errors must be set up before it runs. The results are then
// read from the device's lists, its property, the simulator's record of writes and the log. The
// matching tests score hand-made profiles, first alone and then through FindDepthInfo. The
// simulator's state is global and is reset around each fixture test.
class Rssdk2DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset(); }
  void TearDown() override { sim::reset(); }
  // Asks for the device list anew on each call, so a camera plugged in just before can be reached
  // by its index.
  static rs2::device camera(std::uint32_t index = 0) { return rs2::context().query_devices()[index]; }
};

TEST_F(Rssdk2DeviceTest, ColourFormatsAreYuyvToRgba8OnlyAndDepthIsEveryDepthProfile) {
  testing::LogCapture log;
  // A null property means there are no saved options to write.
  Rssdk2Device device(camera(), nullptr);
  ASSERT_EQ(device.GetColorInfoList().size(), 16u);  // 4 sizes and rates x 4 of the 6 formats
  for (const auto& c : device.GetColorInfoList()) {
    const auto& info = dynamic_cast<const Rssdk2ColorInfo&>(*c);
    // The accepted formats are one run of enum values, YUYV, RGB8, BGR8 and RGBA8, so two
    // comparisons cover them.
    EXPECT_TRUE(info.format >= RS2_FORMAT_YUYV && info.format <= RS2_FORMAT_RGBA8) << info.format;
  }
  ASSERT_EQ(device.GetDepthInfos().size(), 8u);
  const auto& first = dynamic_cast<const Rssdk2DepthInfo&>(*device.GetDepthInfos()[0]);
  EXPECT_EQ(first.GetText(), L"640x480 | (30)");
  EXPECT_TRUE(first.is_default);
  EXPECT_EQ(device.GetColorInfoList()[1]->GetText(), L"640x480 | YUYV (30)");
  // Every profile is logged, also those that become no format.
  EXPECT_TRUE(log.has("Sensor[0]")) << log.text();
  EXPECT_TRUE(log.has("Infrared 640x480 | Y8 (30) default"));
  EXPECT_TRUE(log.has("Color 640x480 | UYVY (30) "));

  sim::DeviceSpec odd = sim::simulated_camera("SIM0002");
  // UYVY and BGRA8 both lie outside that run, so the colour list ends up empty although the sensor
  // has profiles. The depth sensor is untouched and keeps its 8.
  odd.sensors[1].profiles = {{RS2_STREAM_COLOR, 0, 640, 480, RS2_FORMAT_UYVY, 30, true},
                             {RS2_STREAM_COLOR, 0, 640, 480, RS2_FORMAT_BGRA8, 30, false}};
  sim::plug(odd);
  Rssdk2Device other(camera(1), nullptr);
  EXPECT_TRUE(other.GetColorInfoList().empty());
  EXPECT_EQ(other.GetDepthInfos().size(), 8u);
}

// The colour sensor's saved options, and what the camera is then written.
struct OptionCase {
  const char* name;
  std::string product;
  // Keyed by option name. The map sorts its keys, so the order in which a case lists them has no
  // effect.
  std::map<std::string, float> colour;
  // The expected writes in their exact order, as option and value.
  std::vector<std::pair<rs2_option, float>> written;
};

TEST_F(Rssdk2DeviceTest, SavedOptionsAreWrittenForTheSameProductOnlyWithAutomaticBeforeManual) {
  // An automatic option goes first and decides about its manual partner. Saved as 1, it drops the
  // partner: exposure 300 is not written. Saved as 0, it is written and 300 follows. If it was not
  // saved at all, the manual value is written alone.
  const OptionCase cases[] = {
      {"another product", "OTHER", {{"Brightness", 5}, {"Enable Auto Exposure", 1}}, {}},
      {"single options in id order", "0SIM", {{"Gamma", 200}, {"Brightness", 5}}, {{RS2_OPTION_BRIGHTNESS, 5}, {RS2_OPTION_GAMMA, 200}}},
      {"auto exposure on", "0SIM", {{"Enable Auto Exposure", 1}, {"Exposure", 300}}, {{RS2_OPTION_ENABLE_AUTO_EXPOSURE, 1}}},
      {"auto exposure off", "0SIM", {{"Enable Auto Exposure", 0}, {"Exposure", 300}},
       {{RS2_OPTION_ENABLE_AUTO_EXPOSURE, 0}, {RS2_OPTION_EXPOSURE, 300}}},
      {"auto exposure not saved", "0SIM", {{"Exposure", 300}}, {{RS2_OPTION_EXPOSURE, 300}}},
      {"white balance pair", "0SIM", {{"Enable Auto White Balance", 0}, {"White Balance", 3000}},
       {{RS2_OPTION_ENABLE_AUTO_WHITE_BALANCE, 0}, {RS2_OPTION_WHITE_BALANCE, 3000}}},
      {"unsupported and read-only skipped", "0SIM", {{"Laser Power", 10}, {"Asic Temperature", 1}, {"Hue", 3}}, {{RS2_OPTION_HUE, 3}}},
  };
  for (const auto& c : cases) {
    // Forgets the writes of the previous case, which would otherwise be counted again.
    sim::clear_option_writes();
    // Makes the temperature a supported but read-only option of the colour sensor, for the last
    // case. Laser Power is not supported there, so of the three saved values only Hue is written.
    sim::set_option_spec("SIM0001", 1, RS2_OPTION_ASIC_TEMPERATURE, {true, true, 40});
    Rssdk2DeviceProperty saved;
    saved.product_id = c.product;
    // The key is the sensor's index as text.
    saved.sensor_options["1"] = c.colour;
    Rssdk2Device device(camera(), &saved);
    std::vector<std::pair<rs2_option, float>> written;
    for (const auto& w : sim::option_writes()) {
      EXPECT_EQ(w.sensor, 1) << c.name;  // sensor 0 has no saved key and is left alone
      written.emplace_back(w.option, w.value);
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
}

TEST_F(Rssdk2DeviceTest, AFailingWriteIsLoggedAndTheNextOptionFollows) {
  testing::LogCapture log;
  // One failure only: Brightness is written first and takes it, so Contrast goes through. A failed
  // write is not recorded, which leaves a single entry.
  sim::inject_error("set_option:1", RS2_EXCEPTION_TYPE_INVALID_VALUE, 1, "out of range");
  Rssdk2DeviceProperty saved;
  saved.product_id = "0SIM";
  saved.sensor_options["1"] = {{"Brightness", 500}, {"Contrast", 40}};
  Rssdk2Device device(camera(), &saved);
  EXPECT_TRUE(log.has("Rssdk2Device SetOption Error: out of range"));
  ASSERT_EQ(sim::option_writes().size(), 1u);
  EXPECT_EQ(sim::option_writes()[0].option, RS2_OPTION_CONTRAST);
}

TEST_F(Rssdk2DeviceTest, ThePropertyHoldsEverySupportedOptionOfEachReadableSensor) {
  Rssdk2Device device(camera(), nullptr);
  auto property = std::dynamic_pointer_cast<Rssdk2DeviceProperty>(device.GetCameraDeviceProperty());
  ASSERT_TRUE(property);
  EXPECT_EQ(property->product_id, "0SIM");
  ASSERT_EQ(property->sensor_options.size(), 2u);
  EXPECT_FLOAT_EQ(property->sensor_options["0"].at("Depth Units"), 0.001f);
  EXPECT_FLOAT_EQ(property->sensor_options["0"].at("Asic Temperature"), 36);  // read-only ones too
  EXPECT_EQ(property->sensor_options["1"].count("Laser Power"), 0u);
  EXPECT_FLOAT_EQ(property->sensor_options["1"].at("White Balance"), 4600);

  testing::LogCapture log;
  // The single failure hits sensor 0, which is read first. Its whole entry is then missing, not
  // just one option, and sensor 1 is still read.
  sim::inject_error("get_option", RS2_EXCEPTION_TYPE_IO, 1, "read failed");
  property = std::dynamic_pointer_cast<Rssdk2DeviceProperty>(device.GetCameraDeviceProperty());
  EXPECT_EQ(property->sensor_options.count("0"), 0u);
  EXPECT_EQ(property->sensor_options.count("1"), 1u);
  EXPECT_TRUE(log.has("Rssdk2Device GetProp Error: read failed"));
}

TEST_F(Rssdk2DeviceTest, ProductIdFailuresLeaveTheConstructor) {
  // The product id is read in the constructor. Unlike a failed option write, which is logged, this
  // error reaches the caller.
  sim::inject_error("get_info", RS2_EXCEPTION_TYPE_BACKEND);
  EXPECT_THROW(Rssdk2Device(camera(), nullptr), rs2::backend_error);
}

// Builds a profile from its bare fields, without a camera.
Rssdk2ColorInfo colour(int w, int h, int format, int fps, bool is_default = false) {
  Rssdk2ColorInfo c;
  c.width = w, c.height = h, c.format = format, c.fps = fps, c.is_default = is_default;
  return c;
}

TEST(Rssdk2Info, MatchScoresSizeThenFormatThenRateThenTheDefaultFlag) {
  const Rssdk2ColorInfo wanted = colour(640, 480, RS2_FORMAT_YUYV, 30);
  struct Case {
    Rssdk2ColorInfo info;
    // Size gives 8, format 4, rate 2 and the profile's own default flag 1. Each weight exceeds the
    // sum of those below it, 8 > 4 + 2 + 1, so a lesser criterion can't outvote a greater one. The
    // second case has size and format: 8 + 4 = 12.
    int score;
  } cases[] = {{colour(640, 480, RS2_FORMAT_RGB8, 15), 8},
               {colour(640, 480, RS2_FORMAT_YUYV, 15), 12},
               {colour(640, 480, RS2_FORMAT_YUYV, 30), 14},
               {colour(640, 480, RS2_FORMAT_YUYV, 30, true), 15},
               {colour(1280, 720, RS2_FORMAT_RGB8, 6, true), 1}};
  for (const auto& c : cases) EXPECT_EQ(c.info.Match(&wanted), c.score);
  EXPECT_EQ(cases[0].info.Match(nullptr), 0);
  // A depth profile of the same fields is not of the same type: no format points.
  Rssdk2DepthInfo depth;
  depth.width = 640, depth.height = 480, depth.format = RS2_FORMAT_YUYV, depth.fps = 30;
  Rssdk2DepthInfo other = depth;
  // Two depth profiles with equal fields: 8 + 4 + 2 = 14.
  EXPECT_EQ(depth.Match(&other), 14);
  // 29.6 rounds to 30.
  struct Rate : CameraColorInfo {
    std::int32_t Match(const CameraColorInfo*) const override { return 0; }
    cv::Size GetSize() const override { return {1, 1}; }
    float GetFrameRate() const override { return 29.6f; }
    std::wstring GetText() const override { return L""; }
  } rate;
  // Size and type differ, so the rounded rate alone gives its 2 points.
  EXPECT_EQ(wanted.Match(&rate), 2);
}

TEST_F(Rssdk2DeviceTest, FindDepthInfoTakesTheFirstOfTheBestScores) {
  Rssdk2Device device(camera(), nullptr);
  // With nothing wanted, the first profile is returned.
  EXPECT_EQ(device.FindDepthInfo(nullptr), device.GetDepthInfos()[0]);
  Rssdk2DepthInfo wanted;
  wanted.width = 1280, wanted.height = 720, wanted.format = RS2_FORMAT_Z16, wanted.fps = 15;
  // The full match scores 8 + 4 + 2 = 14 and beats the same size at another rate, which has 12.
  EXPECT_EQ(device.FindDepthInfo(&wanted), device.GetDepthInfos()[4]);
  wanted.fps = 60;  // 1280 x 720 at 30 and at 15 tie: the earlier one
  EXPECT_EQ(device.FindDepthInfo(&wanted), device.GetDepthInfos()[3]);

  // FindDepthInfo comes from the base class and works on the two lists alone; with no depth
  // profile it returns null.
  struct NoDepth : DepthCameraDevice {
    CameraColorInfoList colors;
    CameraDepthInfoList depths;
    const CameraColorInfoList& GetColorInfoList() const override { return colors; }
    const CameraDepthInfoList& GetDepthInfos() const override { return depths; }
  } empty;
  EXPECT_EQ(empty.FindDepthInfo(&wanted), nullptr);
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk2
#endif
