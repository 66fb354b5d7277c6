/*
 * Builds the banner picture and accent colour of image and sound groups. Both loaders first try a
 * ready-made PNG from the group's resource; otherwise they paint a 200 x 50 cairo surface, tinted
 * from the group's first picture or from a hash of its path, or share the built-in "non" picture
 * when an image group has nothing to show. The built-in pictures are decoded once and reused by
 * later banners. Colours travel as blue, green, red, the order of OpenCV's pixels, and are swapped
 * where cairo takes red first.
 */
#include "app/creator/Banners.h"

#include "app/BuiltInResources.h"
#include "app/component/StageDataObjects.h"
#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/media/Image.h"

#include <opencv2/imgproc.hpp>
#include <wx/rawbmp.h>

#include <cstring>
#include <mutex>
#include <sstream>

namespace yoreva::app {

namespace {

// The layout names the banner pictures "builtin$res_" + name + ".png".
bool decode_built_in(const char* name, cv::Mat4b& picture) {
  // "grade" looks for the entry "res_grade.png"; a name without an entry returns false and leaves
  // `picture` as it was.
  const std::string entry = std::string("res_") + name + ".png";
  for (std::size_t i = 0; i < kBuiltInPicturesCount; ++i) {
    if (entry != kBuiltInPictures[i].name) continue;
    // The size is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    std::istringstream in(std::string(reinterpret_cast<const char*>(kBuiltInPictures[i].data), kBuiltInPictures[i].size));
    return core::LoadPNGFromStream(picture, in, core::LoadImageMode::BGRA) && !picture.empty();
  }
  return false;
}

// A failed decode leaves `image` and `keep` untouched, which is how a missing picture ends up
// without a surface. `keep` shares the decoded pixels, it does not copy them.
void load_picture(const char* name, ui::CairoImage& image, cv::Mat4b* keep = nullptr) {
  cv::Mat4b picture;
  if (!decode_built_in(name, picture)) return;
  update_cairo_surface(image, picture, 1.0);
  if (keep) *keep = picture;
}

// An image without a surface is skipped, so a missing built-in picture costs a banner just that
// layer.
void paint_surface(cairo_t* context, const ui::CairoImage& image) {
  if (!image.surface()) return;
  cairo_save(context);
  cairo_set_source_surface(context, image.surface(), 0, 0);
  cairo_paint(context);
  cairo_restore(context);
}

// Alignment of the pictures inside their banner boxes: fitted, centred both ways.
constexpr int kFitCentred = wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
static_assert(kFitCentred == 0x2900, "fitted and centred");

constexpr int kBannerWidth = 200;
constexpr int kBannerHeight = 50;

}  // namespace

const BannerPictures& banner_pictures() {
  static BannerPictures pictures;
  static std::once_flag once;
  // Threads that arrive during the first call wait here until all four pictures are loaded, so
  // none sees a half-filled struct.
  std::call_once(once, [] {
    cv::Mat4b non;
    load_picture("non", pictures.non, &non);
    if (!non.empty()) {
      pictures.non_bottom_left = non(non.rows - 1, 0);
      pictures.non_pixel_read = true;
    }
    load_picture("grade", pictures.grade);
    load_picture("user_base", pictures.user_base);
    load_picture("user_s_icon", pictures.user_s_icon);
  });
  return pictures;
}

// OpenCV stores an 8-bit hue as half the degrees, so 120 degrees is passed as 60.
cv::Vec3b hsv_to_bgr(int hue, int saturation, int value) {
  const cv::Mat3b hsv(1, 1, cv::Vec3b(static_cast<uchar>(hue), static_cast<uchar>(saturation), static_cast<uchar>(value)));
  cv::Mat3b bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  return bgr(0, 0);
}

// Needs a picture that is not empty, since cvtColor throws on an empty one; load_image_banner
// checks the opaque rectangle first.
cv::Vec3b get_art_color(const cv::Mat4b& image) {
  // Colours are multiplied by alpha, so 200 at alpha 128 becomes 100. Fully transparent pixels
  // turn black whatever colour they hide, get saturation 0 and drop out of the histogram below.
  cv::Mat3b premultiplied(image.rows, image.cols);
  for (int y = 0; y < image.rows; ++y) {
    const cv::Vec4b* s = image.ptr<cv::Vec4b>(y);
    cv::Vec3b* d = premultiplied.ptr<cv::Vec3b>(y);
    for (int x = 0; x < image.cols; ++x) {
      const unsigned a = s[x][3];
      d[x] = cv::Vec3b(static_cast<uchar>(s[x][0] * a / 255), static_cast<uchar>(s[x][1] * a / 255),
                       static_cast<uchar>(s[x][2] * a / 255));
    }
  }
  cv::Mat hsv;
  cv::cvtColor(premultiplied, hsv, cv::COLOR_BGR2HSV);
  std::vector<cv::Mat> planes;
  cv::split(hsv, planes);
  // The saturation plane becomes the histogram's mask: pixels above 20 turn 255 and are counted,
  // greyish ones turn 0 and are not.
  cv::threshold(planes[1], planes[1], 20, 255, cv::THRESH_BINARY);
  const int channels[] = {0};
  const int bins[] = {30};
  const float range[] = {0, 180};
  const float* ranges[] = {range};
  cv::Mat hist;
  cv::calcHist(&planes[0], 1, channels, planes[1], hist, 1, bins, ranges);
  std::string counts;
  for (int i = 0; i < 30; ++i) counts += std::to_string(static_cast<int>(hist.at<float>(i))) + " ";
  LOG(log::Debug, "hist %s", counts);
  // One percent of all the picture's pixels, masked ones included, in whole numbers: a 100 x 100
  // picture gives 100, so a bin needs at least 101 pixels.
  const float threshold = static_cast<float>(image.rows * image.cols / 100);
  int chosen = -1;
  float smallest = 0;
  for (int i = 0; i < 30; ++i) {
    const float count = hist.at<float>(i);
    // The strict comparison keeps the lower bin when two counts are equal.
    if (count > threshold && (chosen < 0 || count < smallest)) {
      chosen = i;
      smallest = count;
    }
  }
  if (chosen < 0) {
    LOG(log::Debug, "gray");
    return cv::Vec3b(128, 128, 128);
  }
  // Each of the 30 bins spans 6 OpenCV units, that is 12 degrees. Bin 10 gives 82 degrees and is
  // passed on as 41; bin 0 gives -38, wraps to 322 and is passed on as 161.
  int hue = chosen * 12 - 38;
  if (hue < 0) hue += 360;
  LOG(log::Debug, "max %d (%d)", chosen, hue);
  return hsv_to_bgr(hue / 2, 229, 229);
}

void update_cairo_surface_from_bitmap(ui::CairoImage& image, const wxBitmap& bitmap) {
  const int depth = bitmap.IsOk() ? bitmap.GetDepth() : 0;
  const bool with_alpha = depth != 24;
  const cairo_format_t format = with_alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* surface = image.surface();
  const bool keep = surface && bitmap.IsOk() && cairo_image_surface_get_width(surface) == bitmap.GetWidth() &&
                    cairo_image_surface_get_height(surface) == bitmap.GetHeight() &&
                    cairo_image_surface_get_format(surface) == format;
  // Reset takes over one reference, so a surface that is kept gets an extra one first. A bitmap
  // that is not valid leaves the image without a surface.
  image.Reset(keep ? cairo_surface_reference(surface) : nullptr, 1.0);
  if (!bitmap.IsOk() || (depth != 24 && depth != 32 && depth != -1)) return;
  if (!image.surface()) image.Reset(cairo_image_surface_create(format, bitmap.GetWidth(), bitmap.GetHeight()), 1.0);
  surface = image.surface();
  // Cairo requires a flush before its pixels are written directly, and the mark_dirty at the end
  // so that it notices the change.
  cairo_surface_flush(surface);
  unsigned char* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The pixel accessors take a non-const bitmap; this copy shares the reference-counted data.
  wxBitmap source = bitmap;
  if (!with_alpha) {
    wxNativePixelData data(source);
    if (!data) return;
    wxNativePixelData::Iterator row(data);
    for (int y = 0; y < source.GetHeight(); ++y, row.OffsetY(data, 1)) {
      wxNativePixelData::Iterator p = row;
      unsigned char* out = base + y * stride;
      for (int x = 0; x < source.GetWidth(); ++x, ++p, out += 4) {
        // The fourth byte is left alone because cairo ignores it in RGB24.
        out[0] = p.Blue();
        out[1] = p.Green();
        out[2] = p.Red();
      }
    }
  } else {
    wxAlphaPixelData data(source);
    if (!data) return;
    wxAlphaPixelData::Iterator row(data);
    for (int y = 0; y < source.GetHeight(); ++y, row.OffsetY(data, 1)) {
      wxAlphaPixelData::Iterator p = row;
      unsigned char* out = base + y * stride;
      for (int x = 0; x < source.GetWidth(); ++x, ++p, out += 4) {
        out[0] = p.Blue();
        out[1] = p.Green();
        out[2] = p.Red();
        out[3] = p.Alpha();
      }
    }
  }
  cairo_surface_mark_dirty(surface);
}

// Just the last path element counts: "a/_b.png" is hidden, "_a/b.png" is not.
bool is_hidden_source_name(const std::wstring& path) {
  const std::vector<std::wstring> elements = core::path_elements(path);
  const std::wstring leaf = elements.empty() ? std::wstring() : elements.back();
  return leaf.empty() || leaf == L"." || leaf[0] == L'.' || leaf[0] == L'_';
}

void load_image_banner(const std::shared_ptr<core::Resource>& container, const std::wstring& banner_name,
                       ui::CairoImage& banner, float colour[4]) {
  if (!container) return;
  if (auto ready = container->get_input_stream(banner_name); ready && !ready->fail()) {
    cv::Mat4b picture;
    // A ready banner that opens but does not decode ends the call with banner and colour
    // unchanged; no banner is generated in its place.
    if (!core::LoadPNGFromStream(picture, *ready, core::LoadImageMode::BGRA) || picture.empty()) return;
    update_cairo_surface(banner, picture, 1.0);
    const cv::Vec4b p = picture(picture.rows - 1, picture.cols - 1);
    // The accent is the bottom-right pixel, multiplied by its alpha and scaled to 0..1 in one
    // step, as 65025 is 255 * 255: 200 at alpha 128 gives about 0.39.
    colour[0] = p[0] * p[3] / 65025.0f;
    colour[1] = p[1] * p[3] / 65025.0f;
    colour[2] = p[2] * p[3] / 65025.0f;
    colour[3] = p[3] / 255.0f;
    return;
  }
  std::unique_ptr<std::istream> first;
  // The search ends at the first visible image file, even if its stream then fails to open.
  for (const std::wstring& path : container->filelist(std::wstring())) {
    if (is_hidden_source_name(path) || !IsImageFile(path)) continue;
    first = container->get_input_stream(path);
    break;
  }
  const BannerPictures& pictures = banner_pictures();
  if (!first || first->fail()) {
    // The banner shares the built-in surface by reference, so drawing into this banner would alter
    // every other user of it.
    banner.Reset(pictures.non.surface() ? cairo_surface_reference(pictures.non.surface()) : nullptr, 1.0);
    if (pictures.non_pixel_read) {
      const cv::Vec4b p = pictures.non_bottom_left;
      colour[0] = p[0] / 255.0f;
      colour[1] = p[1] / 255.0f;
      colour[2] = p[2] / 255.0f;
      colour[3] = 1.0f;
    }
    return;
  }
  int background[3] = {0, 0, 0};
  ui::CairoImage icon;
  cv::Mat4b picture;
  if (core::LoadPNGFromStream(picture, *first, core::LoadImageMode::BGRA) && !picture.empty()) {
    const cv::Rect opaque = core::find_opaque_rect(picture);
    if (opaque.width > 0 && opaque.height > 0) {
      const cv::Mat4b crop = picture(opaque);
      update_cairo_surface(icon, crop, 1.0);
      const cv::Vec3b art = get_art_color(crop);
      // Mixes 40 % of the art colour with 60 % of grey 128 (76.8): a channel of 229 becomes 168,
      // one of 0 becomes 76. Without a decoded picture the background stays black.
      for (int c = 0; c < 3; ++c) background[c] = static_cast<int>(art[c] * 0.4 + 76.8);
    }
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBannerWidth, kBannerHeight);
  cairo_t* context = cairo_create(surface);
  // cairo_create returns an object even on failure, so the status is what tells, and both destroy
  // calls below stay valid.
  if (cairo_status(context) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source_rgb(context, background[2] / 255.0, background[1] / 255.0, background[0] / 255.0);
    cairo_rectangle(context, 0, 0, kBannerWidth, kBannerHeight);
    cairo_fill(context);
    if (icon.surface()) {
      // Order matters: the large copy, cut by the surface's edges as it reaches from y -42 to 133,
      // lies under the "grade" overlay, and the small sharp icon goes on top.
      icon.Paint(context, wxRect(12, -42, 175, 175), kFitCentred, 0.4f);
      paint_surface(context, pictures.grade);
      icon.Paint(context, wxRect(15, 8, 35, 35), kFitCentred, 1.0f);
    }
    cairo_surface_flush(surface);
    banner.Reset(cairo_surface_reference(surface), 1.0);
  }
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  for (int c = 0; c < 3; ++c) colour[c] = background[c] / 255.0f;
  colour[3] = 1.0f;
}

void load_sound_banner(const std::shared_ptr<core::Resource>& root, const std::wstring& banner_file,
                       const std::wstring& path, ui::CairoImage& banner, float colour[4]) {
  if (!root) return;
  // With a ready banner `colour` keeps the caller's value. Unlike an image group's, a banner that
  // does not decode falls through to the generated one.
  if (auto ready = root->get_input_stream(banner_file); ready && !ready->fail()) {
    cv::Mat4b picture;
    if (core::LoadPNGFromStream(picture, *ready, core::LoadImageMode::BGRA) && picture.cols > 0 && picture.rows > 0) {
      update_cairo_surface(banner, picture, 1.0);
      return;
    }
  }
  Sha1Digest digest{};
  const std::string utf8 = to_utf8(path);
  if (!utf8.empty()) sha1_of_buffer(digest, utf8.data(), utf8.size());
  // The first hash byte is scaled to OpenCV's hue range: 128 gives 90, that is 180 degrees. The
  // same path thus gets the same colour on each run.
  const int hue = digest[0] * 180 / 255;
  const cv::Vec3b bgr = hsv_to_bgr(hue, 229, 229);
  LOG(log::Debug, "color %s => %s %d:%d:%d", utf8, to_utf8(sha1_to_hex(digest)), hue * 2, 90, 90);
  const BannerPictures& pictures = banner_pictures();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBannerWidth, kBannerHeight);
  cairo_t* context = cairo_create(surface);
  if (cairo_status(context) == CAIRO_STATUS_SUCCESS) {
    paint_surface(context, pictures.user_base);
    cairo_set_source_rgba(context, bgr[2] * 0.4 / 255, bgr[1] * 0.4 / 255, bgr[0] * 0.4 / 255, 0.4);
    cairo_rectangle(context, 0, 0, kBannerWidth, kBannerHeight);
    cairo_fill(context);
    paint_surface(context, pictures.user_s_icon);
    cairo_surface_flush(surface);
    banner.Reset(cairo_surface_reference(surface), 1.0);
  }
  cairo_destroy(context);
  cairo_surface_destroy(surface);
  // Set even if the drawing failed. The strongest channel, 229, comes out at about 0.54.
  colour[0] = static_cast<float>(bgr[0] * 0.6 / 255);
  colour[1] = static_cast<float>(bgr[1] * 0.6 / 255);
  colour[2] = static_cast<float>(bgr[2] * 0.6 / 255);
  colour[3] = 0.8f;
}

}  // namespace yoreva::app
