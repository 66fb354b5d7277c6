// The image library's thumbnails: 60-pixel thumbnails of 200 PNG files made by load_entity (our
// decoder, area-averaged into the strip, premultiplied) against plain libpng reading the same
// files plus OpenCV's INTER_AREA resize, in the same run. Prints reference time / our time.
#include "app/creator/ImageSourceLoader.h"
#include "bench/RatioMain.h"
#include "core/io/ResourceLocator.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <cairo.h>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace yoreva;

constexpr int kFiles = 200;
constexpr int kBox = 60;

// 200 pictures of 320 x 240 with gradients and shapes, so that they compress as pictures do.
struct Pictures {
  // The random part of the folder name keeps runs at the same time from writing into or deleting
  // each other's pictures.
  Pictures() : folder(fs::temp_directory_path() / fs::unique_path("yoreva-bench-%%%%-%%%%")) {
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
      cairo_t* cr = cairo_create(s);
      cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 320, 240);
      cairo_pattern_add_color_stop_rgba(g, 0, (i % 7) / 7.0, 0.3, 0.8, 1);
      // The second stop has alpha 0.6, so the files hold partly transparent pixels and the alpha
      // channel carries real data.
      cairo_pattern_add_color_stop_rgba(g, 1, 0.9, (i % 5) / 5.0, 0.1, 0.6);
      cairo_set_source(cr, g);
      cairo_paint(cr);
      // The centre moves from x = 60 to 259 with radius 40, so the circle stays within 20 to 299
      // of the 320 columns. The end angle 6.3 is just over two pi, which closes it.
      cairo_arc(cr, 60 + i % 200, 120, 40, 0, 6.3);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
      cairo_destroy(cr);
      const std::string name = "p" + std::to_string(i) + ".png";
      cairo_surface_write_to_png(s, (folder / name).string().c_str());
      cairo_surface_destroy(s);
      names.push_back(name);
    }
    container = core::load_resource(folder.wstring());
  }
  ~Pictures() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do; the folder may then be left behind.
    boost::system::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path folder;
  std::vector<std::string> names;
  std::shared_ptr<core::Resource> container;
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

// The caller owns the work buffer and hands the same one in for every file and round, so its
// storage can be reused.
void thumbnails_ours(std::vector<std::uint8_t>& work) {
  for (const std::string& name : pictures().names) {
    const auto entity = app::load_entity(core::ResourceEntry(pictures().container, fs::path(name).wstring()),
                                         cv::Size(kBox, kBox), work);
    benchmark::DoNotOptimize(entity.frames.data());
  }
}

// Plain libpng from the file into 8-bit BGRA rows, then the area resize.
void thumbnails_reference(cv::Mat4b& image, cv::Mat4b& thumbnail) {
  for (const std::string& name : pictures().names) {
    FILE* file = std::fopen((pictures().folder / name).string().c_str(), "rb");
    if (!file) continue;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a decoding error by jumping back here; the branch frees its structures,
    // closes the file and goes on with the next picture.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(file);
      continue;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These conversions must be requested after png_read_info and before png_read_update_info,
    // which applies them to the row layout. The rows must come out at four bytes per pixel, as
    // cv::Mat4b stores them.
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    // Allocates only when the size changes; as all pictures are 320 x 240, one buffer serves every
    // file.
    image.create(height, width);
    std::vector<png_bytep> rows(height);
    // The row pointers lead straight into the image, so libpng decodes in place with no copy
    // afterwards.
    for (int y = 0; y < height; ++y) rows[y] = image.ptr(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // The longer side becomes 60 and the other follows in whole numbers: 320 x 240 gives 60 x 45.
    // Multiplying first matters, since 240 / 320 alone would be 0.
    const cv::Size size = width > height ? cv::Size(kBox, kBox * height / width) : cv::Size(kBox * width / height, kBox);
    cv::resize(image, thumbnail, size, 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(thumbnail.data);
  }
}

void BM_ThumbnailsOurs(benchmark::State& state) {
  std::vector<std::uint8_t> work;
  for (auto _ : state) thumbnails_ours(work);
}

void BM_ThumbnailsLibpngAndResize(benchmark::State& state) {
  cv::Mat4b image, thumbnail;
  for (auto _ : state) thumbnails_reference(image, thumbnail);
}

BENCHMARK(BM_ThumbnailsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailsLibpngAndResize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Writes the 200 files and opens their folder now, so that the first timed round does not pay
  // for it.
  pictures();
  std::vector<std::uint8_t> work;
  cv::Mat4b image, thumbnail;
  return bench::run_with_ratio(
      argc, argv, "thumbnails ratio (libpng + INTER_AREA / load_entity)", 10, [&] { thumbnails_ours(work); },
      [&] { thumbnails_reference(image, thumbnail); });
}
