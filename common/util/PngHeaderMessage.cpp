#include "common/util/PngHeaderMessage.h"

#include "common/util/Format.h"

namespace yoreva {

std::string FormatPngHeaderMessage(int width, int height, int bit_depth, int color_type) {
  return format("Loading png header : %dx%d bit%d color%d", width, height, bit_depth, color_type);
}

}  // namespace yoreva
