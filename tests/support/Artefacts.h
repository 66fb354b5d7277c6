#pragma once
// Files that tests keep for people to look at (mostly PNG pictures), in the build folder's
// "artefacts" folder. Every test that keeps one names it through artefact_path, which makes the
// folder: no test can count on another having made it before.
#include <opencv2/core.hpp>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace yoreva::testing {

inline std::filesystem::path artefact_path(const std::string& name) {
  const std::filesystem::path folder(YOREVA_ARTEFACT_DIR);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return folder / name;
}

// Writes an RGBA picture (top row first); false when the file cannot be written.
inline bool write_png(const std::filesystem::path& path, const cv::Mat4b& rgba) {
  const cv::Mat4b pixels = rgba.isContinuous() ? rgba : rgba.clone();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.cols);
  image.height = static_cast<png_uint_32>(pixels.rows);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data, 0, nullptr) != 0;
}

}  // namespace yoreva::testing
