/*
 * Writes small PNG pictures into a temporary folder, loads them as ImageResource objects and
 * checks the canvas size, the cropped picture kept for a frame, the full frame rebuilt from it and
 * the textures asked for. The fixture's load() decodes a file by name, with RecordingTextures in
 * the place of the texture manager. Its request list grows through a whole test, so a count covers
 * all loads made so far, and an unchanged count shows that nothing was uploaded again.
 */
#include "core/model/ImageResource.h"

#include "core/io/ResourceDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using yoreva::testing::TempDir;

// A canvas of transparent black with opaque rectangles of one colour.
cv::Mat4b rgba_picture(int width, int height, const std::vector<cv::Rect>& opaque, cv::Vec4b color = {200, 100, 50, 255}) {
  // OpenCV takes rows before columns, so height comes first. The channels are written in R, G, B,
  // A order, which is what write_png declares to libpng, not OpenCV's customary B, G, R.
  cv::Mat4b image(height, width, cv::Vec4b(0, 0, 0, 0));
  for (const auto& r : opaque) image(r).setTo(color);
  return image;
}

// A failed ASSERT in a helper returns from the helper only. The calling test goes on after a
// failed write and then also reports the load that finds no proper file.
void write_png(const boost::filesystem::path& file, const cv::Mat4b& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgba.cols);
  image.height = static_cast<png_uint_32>(rgba.rows);
  image.format = PNG_FORMAT_RGBA;
  // The zero asks for no conversion to 8 bits. The stride is the matrix's own row step, which for
  // byte channels is the unit libpng expects, and being positive it means that the top row comes
  // first.
  ASSERT_TRUE(png_image_write_to_file(&image, file.string().c_str(), 0, rgba.data, static_cast<png_int_32>(rgba.step),
                                      nullptr))
      << image.message;
}

// Records every texture request and answers with a ready texture.
class RecordingTextures : public ITextureManager {
 public:
  struct Texture : ITexture {};
  struct Request {
    cv::Size canvas;
    cv::Size image;
    cv::Point offset;
  };
  // The future is ready before it is returned and keeps its value after the local promise is gone,
  // so a load can wait for it on the same thread without blocking.
  std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size canvas, cv::Mat image, cv::Point offset) override {
    requests.push_back({canvas, image.size(), offset});
    std::promise<std::shared_ptr<ITexture>> made;
    made.set_value(std::make_shared<Texture>());
    return made.get_future();
  }
  void Post(std::function<void()> job) override { job(); }
  std::vector<Request> requests;
};

class ImageResourceTest : public ::testing::Test {
 protected:
  // The resource is returned even when the load fails, so a test can look at what a failure leaves
  // behind. The work buffer is handed to one load after another within a test.
  std::shared_ptr<ImageResource> load(const std::string& name, bool expect_ok = true) {
    auto image = ImageResource::make(ResourceEntry(folder, boost::filesystem::path(name).wstring()));
    EXPECT_EQ(image->load(work, textures), expect_ok) << name;
    return image;
  }

  // Must stay declared before the folder, whose initializer reads its path. Members are destroyed
  // in reverse order, so the directory also outlives the folder object.
  TempDir dir;
  std::shared_ptr<Resource> folder = std::make_shared<ResourceDir>(dir.path().wstring());
  std::shared_ptr<RecordingTextures> textures = std::make_shared<RecordingTextures>();
  std::vector<std::uint8_t> work;
};

TEST_F(ImageResourceTest, StillPictureKeepsItsOpaqueAreaWithAMargin) {
  const cv::Mat4b original = rgba_picture(100, 100, {{10, 20, 5, 5}});
  write_png(dir / "still.png", original);
  auto image = load("still.png");
  EXPECT_EQ(image->width, 100);
  EXPECT_EQ(image->height, 100);
  EXPECT_FALSE(image->first_frame_hidden);
  ASSERT_EQ(image->frames.size(), 1u);
  // The opaque square covers x 10 to 14 and y 20 to 24. Two pixels of margin on each side make it
  // x 8 to 16 and y 18 to 26, which is 9 x 9 at (8, 18).
  const auto& compact = *image->frames[0].image;
  EXPECT_EQ(compact.image.size(), cv::Size(9, 9));
  EXPECT_EQ(compact.offset, cv::Point(8, 18));
  EXPECT_EQ(compact.image(2, 2), cv::Vec4b(200, 100, 50, 255)) << "R, G, B, A order";

  ASSERT_EQ(textures->requests.size(), 1u);
  EXPECT_EQ(textures->requests[0].canvas, cv::Size(100, 100));
  EXPECT_EQ(textures->requests[0].image, cv::Size(9, 9));
  EXPECT_EQ(textures->requests[0].offset, cv::Point(8, 18));
  EXPECT_TRUE(image->frames[0].texture);

  // The full frame is the original picture again.
  const cv::Mat4b full = image->frame(0);
  ASSERT_EQ(full.size(), original.size());
  EXPECT_EQ(cv::norm(full, original, cv::NORM_INF), 0);
  EXPECT_TRUE(image->frame(1).empty());
}

TEST_F(ImageResourceTest, MarginsStopAtTheCanvasEdges) {
  struct Case {
    cv::Rect opaque;
    cv::Rect compact;
  };
  // The margin is clipped, not shifted. In the second case x 37 to 39 would grow to 35 to 41, but
  // the canvas ends at 39, so 5 columns remain; y 27 to 29 likewise becomes 25 to 29.
  const Case cases[] = {
      {{0, 0, 3, 3}, {0, 0, 5, 5}},           // top-left corner: no margin beyond the edge
      {{37, 27, 3, 3}, {35, 25, 5, 5}},       // bottom-right corner of a 40 x 30 canvas
      {{0, 0, 40, 30}, {0, 0, 40, 30}},       // the whole canvas
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "edge" + std::to_string(n++) + ".png";
    write_png(dir / name, rgba_picture(40, 30, {c.opaque}));
    auto image = load(name);
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_EQ(cv::Rect(image->frames[0].image->offset, image->frames[0].image->image.size()), c.compact) << name;
  }
}

TEST_F(ImageResourceTest, TransparentFrameHasNoCompactPixelsAndNoTexture) {
  write_png(dir / "clear.png", rgba_picture(30, 20, {}));
  auto image = load("clear.png");
  ASSERT_EQ(image->frames.size(), 1u);
  // With no opaque pixel there is nothing to crop to, so no texture is requested. The full frame
  // must therefore get its 30 x 20 size from the canvas and not from the compact image.
  EXPECT_TRUE(image->frames[0].image->image.empty());
  EXPECT_FALSE(image->frames[0].texture);
  EXPECT_TRUE(textures->requests.empty());
  const cv::Mat4b full = image->frame(0);
  EXPECT_EQ(full.size(), cv::Size(30, 20));
  EXPECT_EQ(cv::countNonZero(full.reshape(1)), 0);
}

TEST_F(ImageResourceTest, AnimatedFramesWithEqualPixelsShareOneCompactImage) {
  write_png(dir / "f1.png", rgba_picture(64, 48, {{4, 4, 10, 10}}));
  write_png(dir / "f2.png", rgba_picture(64, 48, {{30, 20, 8, 8}}));
  write_png(dir / "f3.png", rgba_picture(64, 48, {{4, 4, 10, 10}}));
  // Needs the apngasm tool on the path. The closing 1 10 is the frame delay as a fraction of a
  // second, a tenth, which the resource reports as 100000 microseconds.
  const std::string command = "apngasm " + (dir / "anim.png").string() + " " + (dir / "f1.png").string() + " " +
                              (dir / "f2.png").string() + " " + (dir / "f3.png").string() + " 1 10 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  auto image = load("anim.png");
  ASSERT_EQ(image->frames.size(), 3u);
  EXPECT_FALSE(image->first_frame_hidden);
  EXPECT_EQ(image->frames[0].delay, 100000);
  // The pointers are compared, not the pixels: frames 0 and 2 were drawn alike and must hold the
  // very same object.
  EXPECT_EQ(image->frames[0].image, image->frames[2].image);
  EXPECT_NE(image->frames[0].image, image->frames[1].image);
  EXPECT_EQ(image->frames[1].image->offset, cv::Point(28, 18));
  // Every frame has its own texture, shared compact image or not.
  EXPECT_EQ(textures->requests.size(), 3u);
  EXPECT_NE(image->frames[0].texture, image->frames[2].texture);

  // A second resource loaded while the first is alive shares its compact images too.
  auto again = load("anim.png");
  EXPECT_EQ(again->frames[1].image, image->frames[1].image);
}

TEST_F(ImageResourceTest, CloneSharesFramesUnderANewEntry) {
  write_png(dir / "still.png", rgba_picture(20, 20, {{5, 5, 4, 4}}));
  auto image = load("still.png");
  const ResourceEntry elsewhere(folder, L"copy.png");
  auto copy = ImageResource::clone(*image, elsewhere);
  // The cast compares the entry alone, the one part in which the copy differs from its source.
  EXPECT_EQ(static_cast<const ResourceEntry&>(*copy), elsewhere);
  EXPECT_EQ(copy->width, 20);
  EXPECT_EQ(copy->height, 20);
  ASSERT_EQ(copy->frames.size(), 1u);
  EXPECT_EQ(copy->frames[0].image, image->frames[0].image);
  EXPECT_EQ(copy->frames[0].texture, image->frames[0].texture);
  EXPECT_EQ(textures->requests.size(), 1u) << "nothing is decoded or uploaded again";
}

TEST_F(ImageResourceTest, FailedLoadsLeaveTheResourceEmpty) {
  write_png(dir / "still.png", rgba_picture(20, 20, {{5, 5, 4, 4}}));
  // The eight signature bytes are those of a real PNG, so the load has to fail on what follows
  // them and not on the file type.
  yoreva::testing::write_file(dir / "broken.png", "\x89PNG\r\n\x1a\n but not really");
  auto image = load("still.png");
  // Re-pointed at a broken file, a reload empties it.
  static_cast<ResourceEntry&>(*image) = ResourceEntry(folder, L"broken.png");
  // The assignment above replaced only the entry. The size and frame of the first load are still
  // in place here, and the failing load itself has to clear them.
  EXPECT_FALSE(image->load(work, textures));
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);
  EXPECT_TRUE(image->frames.empty());
  EXPECT_TRUE(image->frame(0).empty());

  load("missing.png", false);
  auto no_container = ImageResource::make(ResourceEntry());
  EXPECT_FALSE(no_container->load(work, nullptr));
}

TEST_F(ImageResourceTest, WithoutTextureManagerFramesHaveNoTextures) {
  write_png(dir / "still.png", rgba_picture(20, 20, {{5, 5, 4, 4}}));
  auto image = ImageResource::make(ResourceEntry(folder, L"still.png"));
  // A null manager is no error: the picture is decoded and cropped as usual, and the frame goes
  // without a texture.
  ASSERT_TRUE(image->load(work, nullptr));
  ASSERT_EQ(image->frames.size(), 1u);
  EXPECT_FALSE(image->frames[0].texture);
  EXPECT_FALSE(image->frames[0].image->image.empty());
}

}  // namespace
}  // namespace yoreva::core
