// The thumbnail decoding of the image library, its loader thread, and the groups' banners and
// accent colours, which build without the toolkit or a display.
#include "app/creator/Banners.h"
#include "app/creator/ImageSourceLoader.h"
#include "core/io/ResourceLocator.h"
#include "tests/app/creator/SourceFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using yoreva::testing::TempDir;

// Writes small pictures, animations and icon files to a temporary folder, decodes them with
// load_entity into a 60 x 60 box and compares sizes, pixels and durations with worked-out values.
// The thread test holds one task at a gate, so that destroying the loader meets a running task and
// two queued ones. The other tests compute accent colours of plain pictures and build banners on
// cairo surfaces. Within a fixture test the same `work` buffer goes to successive decodes, so each
// starts with what the one before left in it.
class ImageLoaderTest : public ::testing::Test {
 protected:
  // A name without a file still gives an entry, so a missing picture shows up in load_entity and
  // not here.
  core::ResourceEntry entry(const std::string& name) {
    return core::ResourceEntry(core::load_resource(temp.path().wstring()), fs::path(name).wstring());
  }
  TempDir temp;
  std::vector<std::uint8_t> work;
};

TEST_F(ImageLoaderTest, PicturesFitTheBoxAsOneFrameAtLeastThreePixelsHigh) {
  struct Case {
    int width, height;
    const char* name;
    cv::Size thumbnail;
  };
  // The smaller of 60/width and 60/height is the scale: 200 x 100 gives 0.3 and 60 x 30. For 1000
  // x 10 it is 0.06, which leaves a height of 0.6, raised to 3. The name "thin.PNG" shows that the
  // extension's case does not matter.
  for (const Case& c : {Case{200, 100, "wide.png", {60, 30}}, Case{1000, 10, "thin.PNG", {60, 3}},
                        Case{50, 100, "tall.png", {30, 60}}}) {
    SCOPED_TRACE(c.name);
    // The colour is ARGB: alpha 0x80 = 128 over full red.
    testing::write_png(temp / c.name, c.width, c.height, 0x80FF0000);
    const ImageSourceData::Entity entity = load_entity(entry(c.name), {60, 60}, work);
    ASSERT_EQ(entity.frames.size(), 1u);
    EXPECT_EQ(entity.frames[0].size(), c.thumbnail);
    // A still picture has one duration, and it is 0.
    EXPECT_EQ(entity.durations, std::vector<std::int64_t>{0});
    // Premultiplied: red 255 at alpha 128 (cairo rounds the half to 128).
    const cv::Vec4b p = entity.frames[0](0, 0);
    // Pixels are in the order B, G, R, A, so red is index 2.
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[2], 255 * 128 / 255);
    EXPECT_EQ(p[0], 0);
  }
  // The bytes are a valid PNG, so the empty result comes from the file name's extension.
  testing::write_png(temp / "f.jpg", 10, 10, 0xFFFFFFFF);
  EXPECT_TRUE(load_entity(entry("f.jpg"), {60, 60}, work).frames.empty());
  EXPECT_TRUE(load_entity(entry("missing.png"), {60, 60}, work).frames.empty());
  EXPECT_TRUE(load_entity(core::ResourceEntry(), {60, 60}, work).frames.empty());
}

TEST_F(ImageLoaderTest, AnAnimationGivesEqualBandsOfOneStripWithItsDurations) {
  // apngasm runs inside the temporary folder, so that the frames can be named without a path.
  std::string command = "cd '" + temp.path().string() + "' && apngasm anim.png";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".png";
    // The frame number goes into the green byte, from 0 to 11 * 20 = 220, which still fits in it.
    testing::write_png(temp / name, 40, 20, 0xFF000000u | static_cast<std::uint32_t>(i * 20) << 8);
    command += " " + name;
  }
  // The delay of each frame is given as a fraction of a second: 3/20 s are the 150 ms expected
  // below.
  command += " 3 20 -z0 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const ImageSourceData::Entity entity = load_entity(entry("anim.png"), {60, 60}, work);
  ASSERT_EQ(entity.frames.size(), 12u);
  EXPECT_EQ(entity.durations, std::vector<std::int64_t>(12, 150));
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(entity.frames[i].size(), cv::Size(60, 30));
    // The frames are views into one strip, one below the other: frame 2 starts 2 * 30 = 60 rows
    // after frame 0, at step[0] bytes a row.
    EXPECT_EQ(entity.frames[i].data, entity.frames[0].data + i * 30 * entity.frames[0].step[0]);
    // The middle pixel, row 15 and column 30, keeps its green value: the frame has one colour and
    // is opaque, so neither scaling nor premultiplying alters it.
    EXPECT_EQ(entity.frames[i](15, 30)[1], i * 20);
  }
}

TEST_F(ImageLoaderTest, AnIconWhosePictureIsMissingGivesNothing) {
  testing::write_png(temp / "pic.png", 20, 20, 0xFF00FF00);
  // Both icon files have the same form; they differ in whether the picture named in the JSON is in
  // the zip.
  yoreva::testing::write_file(
      temp / "good.yicn", testing::zip_bytes({{"icon.json", R"({"icon":{"image":"pic.png"}})"},
                                              {"pic.png", yoreva::testing::read_file(temp / "pic.png")}}));
  yoreva::testing::write_file(temp / "bad.yicn", testing::zip_bytes({{"icon.json", R"({"icon":{"image":"none.png"}})"}}));
  EXPECT_EQ(load_entity(entry("good.yicn"), {60, 60}, work).frames.size(), 1u);
  EXPECT_TRUE(load_entity(entry("bad.yicn"), {60, 60}, work).frames.empty());
}

TEST(ImageSourceLoaderThreadTest, RunsTasksInOrderAndDropsQueuedOnesWhenDestroyed) {
  auto loader = std::make_unique<ImageSourceLoaderThread>();
  std::vector<int> order;
  // Polled by the test while tasks run, hence atomic. `order` and `notified` are plain, as the
  // test reads them only after the loader is gone.
  std::atomic<int> started{0};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  int notified = 0;
  loader->SetNotify([&notified] { ++notified; });
  std::vector<std::future<ImageSourceData::Entity>> futures;
  for (int i = 0; i < 4; ++i) {
    ImageDecodeTask task([i, &order, &started, opened](std::vector<std::uint8_t>&) {
      ++started;
      if (i == 1) opened.wait();
      order.push_back(i);
      if (i == 0) throw std::runtime_error("task zero failed");
      return ImageSourceData::Entity{};
    });
    // The future has to be taken before the task is moved into the loader.
    futures.push_back(task.get_future());
    loader->Post(std::move(task));
  }
  // Task 1 runs and waits; destroying the loader finishes it and runs none of the others.
  while (started < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // reset() waits for task 1, so the gate must be opened from another thread. The delay gives
  // reset() time to begin while tasks 2 and 3 are still queued; opened earlier, the gate could let
  // them run.
  std::thread release([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.set_value();
  });
  loader.reset();
  release.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  // One call for each task that ran, the one that threw included.
  EXPECT_EQ(notified, 2);
  // The exception travels through the future and does not end the thread, as task 1 ran after it.
  EXPECT_THROW(futures[0].get(), std::runtime_error);
  EXPECT_NO_THROW(futures[1].get());
  // A queued task dropped without running breaks its promise, so whoever waits on its future gets
  // an error and does not hang.
  for (int i : {2, 3}) {
    try {
      futures[i].get();
      ADD_FAILURE() << "task " << i << " ran";
    } catch (const std::future_error& e) {
      EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
  }
}

cv::Mat4b uniform(int size, cv::Vec4b bgra) { return cv::Mat4b(size, size, bgra); }

TEST(ArtColourTest, TheLeastFrequentOfTheHuesAboveOnePercentTintsOrGreyWhenNone) {
  yoreva::testing::LogCapture log;
  // The tint's hue is the bin's, at 12 degrees a bin, turned back by 38 degrees and halved for
  // OpenCV's range of 180. Red is bin 0: 0 - 38 wraps to 322, and half of that is 161.
  EXPECT_EQ(get_art_color(uniform(10, {0, 0, 255, 255})), hsv_to_bgr(161, 229, 229));
  EXPECT_TRUE(log.has("max 0 (322)"));
  EXPECT_EQ(get_art_color(uniform(10, {128, 128, 128, 255})), cv::Vec3b(128, 128, 128));
  EXPECT_EQ(get_art_color(uniform(10, {0, 0, 255, 0})), cv::Vec3b(128, 128, 128));  // transparent is black
  EXPECT_TRUE(log.has("gray"));
  // Green (hue 60 of 180, bin 10) covers 60 pixels, blue (hue 120, bin 20) 40: the smaller
  // count wins.
  cv::Mat4b mixed = uniform(10, {0, 255, 0, 255});
  mixed.rowRange(0, 4).setTo(cv::Scalar(255, 0, 0, 255));
  // Bin 20 gives 240 - 38 = 202 degrees, halved to 101.
  EXPECT_EQ(get_art_color(mixed), hsv_to_bgr((20 * 12 - 38) / 2, 229, 229));
  // Equal counts: the lower bin.
  mixed.rowRange(0, 5).setTo(cv::Scalar(255, 0, 0, 255));
  // With 50 pixels each, bin 10 wins: (120 - 38) / 2 = 41.
  EXPECT_EQ(get_art_color(mixed), hsv_to_bgr((10 * 12 - 38) / 2, 229, 229));
  // A single pixel of 100 is not above 1 %.
  cv::Mat4b grey = uniform(10, {128, 128, 128, 255});
  grey(0, 0) = cv::Vec4b(0, 0, 255, 255);
  EXPECT_EQ(get_art_color(grey), cv::Vec3b(128, 128, 128));
}

TEST(BannerTest, BannersBuildOnCairoSurfacesWithoutTheToolkit) {
  TempDir temp;
  // A folder whose first visible picture is red with transparent margins.
  testing::write_png(temp / "image" / "_hidden.png", 10, 10, 0xFF00FF00);
  // A new ARGB surface is transparent, so the red square keeps a margin of 10 pixels on each side.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 10, 10, 10, 10);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, (temp / "image" / "red.png").string().c_str());
  cairo_surface_destroy(s);
  ui::CairoImage banner;
  float colour[4] = {};
  load_image_banner(core::load_resource((temp / "image").wstring()), L"_banner.png", banner, colour);
  ASSERT_NE(banner.surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(banner.surface()), 200);
  EXPECT_EQ(cairo_image_surface_get_height(banner.surface()), 50);
  const cv::Vec3b art = hsv_to_bgr(161, 229, 229);
  // The art colour is mixed towards grey and cut to a whole number before the division: a channel
  // of 229 gives 91.6 + 76.8 = 168.4, so 168 / 255. A match also shows that neither the green
  // hidden picture nor the transparent margin took part.
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(colour[c], static_cast<int>(art[c] * 0.4 + 76.8) / 255.0f);
  EXPECT_EQ(colour[3], 1.0f);

  // A pack's own banner is taken as it is, its colour from the bottom-right pixel.
  testing::write_png(temp / "own" / "_banner.png", 300, 60, 0xFF336699);
  load_image_banner(core::load_resource((temp / "own").wstring()), L"_banner.png", banner, colour);
  EXPECT_EQ(cairo_image_surface_get_width(banner.surface()), 300);
  // Index 2 is red, the 0x33 of 0xFF336699, and is not mixed with grey this time.
  EXPECT_FLOAT_EQ(colour[2], 0x33 / 255.0f);

  // Only hidden pictures: the placeholder and its colour.
  fs::create_directories(temp / "hidden");
  testing::write_png(temp / "hidden" / ".a.png", 4, 4, 0xFFFFFFFF);
  load_image_banner(core::load_resource((temp / "hidden").wstring()), L"_banner.png", banner, colour);
  ASSERT_NE(banner.surface(), nullptr);
  // The placeholder is shared: the banner holds the same surface, not a copy.
  EXPECT_EQ(banner.surface(), banner_pictures().non.surface());

  // A sound banner's colour depends on the path alone.
  const auto root = core::load_resource((temp / "hidden").wstring());
  float a[4], b[4], c[4];
  ui::CairoImage sound;
  load_sound_banner(root, L"_banner.png", L"/music/one", sound, a);
  ASSERT_NE(sound.surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(sound.surface()), 200);
  load_sound_banner(core::load_resource((temp / "image").wstring()), L"_banner.png", L"/music/one", sound, b);
  load_sound_banner(root, L"_banner.png", L"/music/two", sound, c);
  EXPECT_TRUE(std::equal(a, a + 4, b));
  // Alpha is left out, since it does not depend on the path.
  EXPECT_FALSE(std::equal(a, a + 3, c));
  EXPECT_EQ(a[3], 0.8f);

  // The built-in pictures came without the toolkit, so the generated banner shows them over its
  // tint instead of the tint alone.
  for (const ui::CairoImage* picture : {&banner_pictures().non, &banner_pictures().grade,
                                        &banner_pictures().user_base, &banner_pictures().user_s_icon}) {
    EXPECT_NE(picture->surface(), nullptr);
  }
  load_sound_banner(root, L"_banner.png", L"/music/one", sound, a);
  // cairo wants a flush before its pixels are read directly.
  cairo_surface_flush(sound.surface());
  const unsigned char* pixels = cairo_image_surface_get_data(sound.surface());
  const int stride = cairo_image_surface_get_stride(sound.surface());
  bool uniform = true;
  for (int y = 0; y < 50 && uniform; ++y) {
    // Compares each pixel with the first one and stops at the first difference; one is enough to
    // show that something was drawn over the tint.
    for (int x = 0; x < 200 && uniform; ++x) uniform = std::equal(pixels, pixels + 4, pixels + y * stride + x * 4);
  }
  EXPECT_FALSE(uniform);
}

}  // namespace
}  // namespace yoreva::app
