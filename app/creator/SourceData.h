#pragma once
// The entries that the palettes drag onto the stage, as far as a drop reads them: an image of
// the image library (a picture, an icon file or a block file), a sound of the sound library, and
// an effect of the effect palette. The palettes hold them by shared pointer and register the
// dragged one for the drag (see the stage's data objects).
#include "core/io/Resource.h"

#include <string>

namespace yoreva::app {

struct ImageSourceData {
  core::ResourceEntry entry;
};

struct SoundSourceData {
  std::wstring name;
  core::ResourceEntry entry;
};

// An effect of the effect palette: the path of its effect file, or a "res:" path.
struct VisualEffectSourceItem {
  std::wstring path;
};

}  // namespace yoreva::app
