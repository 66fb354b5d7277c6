#pragma once
// The banners at the head of each library group and the groups' accent colours. Banners are drawn
// on cairo image surfaces, which the cairo-drawn palettes paint; they are built on the GUI thread
// when a group is made (a downloaded pack's too, once its worker has handed the pack over) or
// when the image palette paints a group that has none. The built-in pictures they use are decoded
// once into shared surfaces.
#include "common/ui/CairoRenderer.h"
#include "core/io/Resource.h"

#include <opencv2/core.hpp>
#include <wx/bitmap.h>

#include <memory>
#include <string>

namespace yoreva::app {

// The built-in pictures of the banners: "non" (a group without images), "grade" (the overlay of
// a generated image banner), "user_base" and "user_s_icon" (the generated sound banner). A
// picture that is missing has no surface.
struct BannerPictures {
  ui::CairoImage non, grade, user_base, user_s_icon;
  // The bottom-left pixel of "non" (blue, green, red, alpha); `non_pixel_read` tells whether it was.
  cv::Vec4b non_bottom_left;
  bool non_pixel_read = false;
};

// Decoded on the first call, which the models make on the GUI thread when they are created;
// read-only afterwards, from any thread.
const BannerPictures& banner_pictures();

// The accent colour of a picture (blue, green, red, alpha): the least frequent of the hues that
// cover more than 1 % of its saturated pixels, at saturation and value 229; grey 128 when none.
cv::Vec3b get_art_color(const cv::Mat4b& image);

// One HSV pixel (hue 0 to 180, saturation, value) as blue, green and red.
cv::Vec3b hsv_to_bgr(int hue, int saturation, int value);

// Copies a 24-bit bitmap (into a surface without alpha) or a 32-bit one (with alpha) into the
// image's surface, making it anew when its size or format differs; the scale becomes 1. GUI thread.
void update_cairo_surface_from_bitmap(ui::CairoImage& image, const wxBitmap& bitmap);

// An image group's banner and colour (blue, green, red, alpha, 0 to 1): the pack's own
// `banner_name` picture, else one generated from its first picture, else "non".
void load_image_banner(const std::shared_ptr<core::Resource>& container, const std::wstring& banner_name,
                       ui::CairoImage& banner, float colour[4]);

// A sound group's banner: the group's "_banner.png", else a generated 200 x 50 banner tinted by
// a colour that depends only on the group's path (the colour is then set too).
void load_sound_banner(const std::shared_ptr<core::Resource>& root, const std::wstring& banner_file,
                       const std::wstring& path, ui::CairoImage& banner, float colour[4]);

// Whether a name of a library's file is hidden from the palettes: an empty file name, or one
// beginning with "." or "_".
bool is_hidden_source_name(const std::wstring& path);

}  // namespace yoreva::app
