#pragma once
// The Debug text that the PNG loaders log once a picture's header has been read.
#include <string>

namespace yoreva {

// "Loading png header : <width>x<height> bit<depth> color<type>".
std::string FormatPngHeaderMessage(int width, int height, int bit_depth, int color_type);

}  // namespace yoreva
