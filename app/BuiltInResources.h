#pragma once
// The pictures and layouts compiled into the program (generated at build time from resources/),
// each under its name in the toolkit's memory file system.
#include <cstddef>

namespace yoreva::app {

struct BuiltInResource {
  const char* name;  // below "XRC_resource/" + the entry prefix
  const char* mime;
  const unsigned char* data;
  std::size_t size;
};

extern const BuiltInResource kBuiltInPictures[];
extern const std::size_t kBuiltInPicturesCount;
extern const BuiltInResource kBuiltInLayouts[];
extern const std::size_t kBuiltInLayoutsCount;

}  // namespace yoreva::app
