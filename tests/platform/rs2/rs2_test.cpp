// The simulated depth camera of our library layer, through the library's own C++ API.
#include "platform/rs2/Rs2.h"

#if !defined(YOREVA_HAVE_REALSENSE2)
#include "platform/rs2/Rs2Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <typeinfo>

namespace sim = platform::rs2::testing;

namespace {

class Rs2Sim : public ::testing::Test {
 protected:
  // The simulation is driven through free functions with shared state, so an injected error, a
  // depth source or an unplugged camera would otherwise carry over into the next test. Resetting
  // on both sides also keeps a test that stops at an ASSERT from affecting the one after it.
  void SetUp() override { sim::reset(); }
  void TearDown() override { sim::reset(); }
};

// Builds a request for one colour and one depth stream at 30 frames per second. Index -1 lets the
// library pick any stream of that kind, and naming the serial ties the request to the default
// camera, so it does not suit a test that has replaced it.
rs2::config camera_config(int color_w, int color_h, rs2_format color_format, int depth_w, int depth_h) {
  rs2::config cfg;
  cfg.enable_device("SIM0001");
  cfg.enable_stream(RS2_STREAM_COLOR, -1, color_w, color_h, color_format, 30);
  cfg.enable_stream(RS2_STREAM_DEPTH, -1, depth_w, depth_h, RS2_FORMAT_Z16, 30);
  return cfg;
}

TEST_F(Rs2Sim, TheDefaultCameraOffersItsSensorsProfilesAndOptions) {
  rs2::context ctx;
  rs2::device_list list = ctx.query_devices();
  ASSERT_EQ(list.size(), 1u);
  rs2::device dev = list[0];
  EXPECT_STREQ(dev.get_info(RS2_CAMERA_INFO_NAME), "Simulated Depth Camera");
  EXPECT_STREQ(dev.get_info(RS2_CAMERA_INFO_SERIAL_NUMBER), "SIM0001");
  EXPECT_STREQ(dev.get_info(RS2_CAMERA_INFO_PRODUCT_ID), "0SIM");
  EXPECT_TRUE(list.contains(dev));

  std::vector<rs2::sensor> sensors = dev.query_sensors();
  ASSERT_EQ(sensors.size(), 2u);
  EXPECT_TRUE(sensors[0].is<rs2::depth_sensor>());
  EXPECT_FALSE(sensors[1].is<rs2::depth_sensor>());
  EXPECT_FLOAT_EQ(dev.first<rs2::depth_sensor>().get_depth_scale(), 0.001f);

  // Indexed by the rs2_format value. The loop marks what the sensor offers, and the list further
  // down then checks the wanted formats without depending on the order or number of profiles.
  bool colour_formats[RS2_FORMAT_COUNT] = {};
  for (const rs2::stream_profile& p : sensors[1].get_stream_profiles()) {
    EXPECT_EQ(p.stream_type(), RS2_STREAM_COLOR);
    colour_formats[p.format()] = true;
    int w = 0, h = 0;
    rs2_error* e = nullptr;
    // The C call reports through e instead of throwing, so e has to be looked at. The same width
    // is then read through the C++ wrapper to show that the two agree.
    rs2_get_video_stream_resolution(p.get(), &w, &h, &e);
    EXPECT_EQ(e, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_EQ(p.as<rs2::video_stream_profile>().width(), w);
  }
  for (rs2_format f : {RS2_FORMAT_YUYV, RS2_FORMAT_RGB8, RS2_FORMAT_BGR8, RS2_FORMAT_RGBA8, RS2_FORMAT_BGRA8, RS2_FORMAT_UYVY}) {
    EXPECT_TRUE(colour_formats[f]) << rs2_format_to_string(f);
  }

  const rs2::sensor& depth = sensors[0];
  EXPECT_TRUE(depth.supports(RS2_OPTION_LASER_POWER));
  EXPECT_FALSE(depth.supports(RS2_OPTION_HUE));
  EXPECT_TRUE(depth.is_option_read_only(RS2_OPTION_ASIC_TEMPERATURE));
  depth.set_option(RS2_OPTION_LASER_POWER, 120);
  EXPECT_FLOAT_EQ(depth.get_option(RS2_OPTION_LASER_POWER), 120);
  EXPECT_THROW(depth.set_option(RS2_OPTION_ASIC_TEMPERATURE, 1), rs2::invalid_value_error);
  EXPECT_THROW(depth.get_option(RS2_OPTION_HUE), rs2::invalid_value_error);
  // Three accesses were tried above besides the plain read, but only the accepted write of 120 is
  // logged: the refused write to the read-only temperature leaves no entry.
  ASSERT_EQ(sim::option_writes().size(), 1u);
  EXPECT_EQ(sim::option_writes()[0].option, RS2_OPTION_LASER_POWER);
  EXPECT_STREQ(rs2_option_to_string(RS2_OPTION_ENABLE_AUTO_EXPOSURE), "Enable Auto Exposure");
  EXPECT_STREQ(rs2_option_to_string(RS2_OPTION_MA_TEMPERATURE), "Ma Temperature");
}

TEST_F(Rs2Sim, AlignedDepthHasTheColourGeometryAndTheSourcesValues) {
  // Each depth value depends on its position, so a swapped axis or a wrong row offset gives a
  // different number. Pixel (100, 3) yields 100 + 3 * 2 = 106.
  sim::set_depth_source([](int x, int y, int w, int h, std::uint64_t) { return static_cast<std::uint16_t>(x + y * 2); });
  // Six extra bytes per row make the stride 1286 instead of 1280, which catches code that takes
  // the width times two for the row length.
  sim::set_depth_row_padding(6);
  rs2::pipeline pipe{rs2::context()};
  rs2::pipeline_profile profile = pipe.start(camera_config(1280, 720, RS2_FORMAT_YUYV, 640, 480));
  EXPECT_EQ(profile.get_stream(RS2_STREAM_COLOR).as<rs2::video_stream_profile>().width(), 1280);
  rs2::frameset set = pipe.wait_for_frames(5000);
  EXPECT_EQ(set.get_depth_frame().get_width(), 640);
  EXPECT_EQ(set.get_depth_frame().get_stride_in_bytes(), 640 * 2 + 6);

  rs2::align align(RS2_STREAM_COLOR);
  rs2::frameset aligned = align.process(set);
  rs2::video_frame colour = aligned.get_color_frame();
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour.get_profile().format(), RS2_FORMAT_YUYV);
  EXPECT_EQ(colour.get_stride_in_bytes(), 1280 * 2);
  rs2::frame depth = aligned.first_or_default(RS2_STREAM_DEPTH, RS2_FORMAT_Z16);
  ASSERT_TRUE(depth.is<rs2::depth_frame>());
  rs2::depth_frame d = depth.as<rs2::depth_frame>();
  EXPECT_EQ(d.get_width(), 1280);
  EXPECT_EQ(d.get_height(), 720);
  std::uint16_t raw;
  // Row 3 is reached through the reported stride and column 100 at two bytes a pixel. The result
  // is 106, so the source is evaluated at the aligned 1280x720 position; the matching point of the
  // 640x480 picture, about (50, 2), would have given 54.
  std::memcpy(&raw, static_cast<const std::uint8_t*>(d.get_data()) + 3 * d.get_stride_in_bytes() + 2 * 100, 2);
  EXPECT_EQ(raw, 106);
  // The distance is the raw value times the depth scale: 106 * 0.001 = 0.106 metres.
  EXPECT_FLOAT_EQ(d.get_distance(100, 3), 0.106f);
  pipe.stop();
}

TEST_F(Rs2Sim, FailuresComeAsTheLibrarysErrorClasses) {
  struct Case {
    rs2_exception_type type;
    bool unrecoverable;
    const char* name;
  } cases[] = {
      {RS2_EXCEPTION_TYPE_UNKNOWN, false, typeid(rs2::error).name()},
      {RS2_EXCEPTION_TYPE_CAMERA_DISCONNECTED, true, typeid(rs2::camera_disconnected_error).name()},
      {RS2_EXCEPTION_TYPE_BACKEND, true, typeid(rs2::backend_error).name()},
      {RS2_EXCEPTION_TYPE_INVALID_VALUE, false, typeid(rs2::invalid_value_error).name()},
      {RS2_EXCEPTION_TYPE_WRONG_API_CALL_SEQUENCE, false, typeid(rs2::wrong_api_call_sequence_error).name()},
      {RS2_EXCEPTION_TYPE_NOT_IMPLEMENTED, false, typeid(rs2::not_implemented_error).name()},
      {RS2_EXCEPTION_TYPE_DEVICE_IN_RECOVERY_MODE, true, typeid(rs2::device_in_recovery_mode_error).name()},
      {RS2_EXCEPTION_TYPE_IO, true, typeid(rs2::io_error).name()},
  };
  rs2::context ctx;
  for (const auto& c : cases) {
    // The count of 1 lets the error hit a single call, so each round starts clean and the query
    // after the loop succeeds again.
    sim::inject_error("query_devices", c.type, 1, "broken");
    try {
      ctx.query_devices();
      ADD_FAILURE() << "no error for type " << c.type;
    } catch (const rs2::error& e) {
      // typeid on the reference gives the class actually thrown. Catching rs2::error alone would
      // accept any class derived from it.
      EXPECT_STREQ(typeid(e).name(), c.name);
      EXPECT_EQ(e.get_type(), c.type);
      EXPECT_EQ(dynamic_cast<const rs2::unrecoverable_error*>(&e) != nullptr, c.unrecoverable);
      EXPECT_STREQ(e.what(), "broken");
    }
  }
  EXPECT_EQ(ctx.query_devices().size(), 1u);

  rs2::pipeline pipe{ctx};
  // Y16 is not a colour mode of the simulated camera, so start() throws. The same pipeline object
  // must stay usable, as the next line starts it with a supported format.
  EXPECT_THROW(pipe.start(camera_config(640, 480, RS2_FORMAT_Y16, 640, 480)), rs2::error);
  pipe.start(camera_config(640, 480, RS2_FORMAT_RGB8, 640, 480));
  // Affects one wait only: the first wait_for_frames throws with the caller's 5000 in its text,
  // and the second delivers a frameset.
  sim::time_out_waits(1);
  try {
    pipe.wait_for_frames(5000);
    ADD_FAILURE() << "no time-out";
  } catch (const rs2::error& e) {
    EXPECT_STREQ(e.what(), "Frame didn't arrive within 5000");
  }
  EXPECT_TRUE(pipe.wait_for_frames(5000));
  sim::inject_error("align", RS2_EXCEPTION_TYPE_UNKNOWN);
  rs2::align align(RS2_STREAM_COLOR);
  // Caught as std::runtime_error because rs2::error derives from it, which is what callers unaware
  // of the library's classes rely on.
  EXPECT_THROW(align.process(pipe.wait_for_frames(5000)), std::runtime_error);
  pipe.stop();
}

TEST_F(Rs2Sim, UnpluggingTellsTheContextsAndEndsTheFrames) {
  rs2::context ctx;
  rs2::device dev = ctx.query_devices()[0];
  // Atomic because the callback may run on another thread than the test, which polls both counters
  // below.
  std::atomic<int> removed{0}, added{0};
  ctx.set_devices_changed_callback([&](rs2::event_information& info) {
    if (info.was_removed(dev)) ++removed;
    if (info.get_new_devices().size() > 0) ++added;
  });
  rs2::pipeline pipe{ctx};
  pipe.start(camera_config(640, 480, RS2_FORMAT_RGB8, 640, 480));
  // Has to be set before the unplugging, so that the running pipeline ends its wait with the
  // disconnect error.
  sim::disconnect_on_unplug(true);
  sim::unplug("SIM0001");
  EXPECT_THROW(pipe.wait_for_frames(5000), rs2::camera_disconnected_error);
  EXPECT_FALSE(ctx.query_devices().contains(dev));
  sim::plug(sim::simulated_camera("SIM0002"));
  // Waits at most 200 * 5 ms, one second, for both notifications and leaves early once each has
  // come. The exact counts of 1 that follow also rule out a notification told twice by then.
  for (int i = 0; i < 200 && (removed == 0 || added == 0); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(added, 1);
  EXPECT_STREQ(ctx.query_devices()[0].get_info(RS2_CAMERA_INFO_SERIAL_NUMBER), "SIM0002");
  pipe.stop();
}

}  // namespace
#endif
