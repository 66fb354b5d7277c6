#pragma once
// A stored visual-effect shader: its record (name, effect script and the three GLSL stages) and
// its banner picture, living in a container ("shader.json" and "_banner.png"): an effect file, a
// folder inside a song, or a folder of the built-in archive.
#include <memory>

#include <opencv2/core.hpp>

#include "core/io/Resource.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class Shader;

// Not locked and without signals: callers that share one between threads do not change it while
// another thread reads it.
class ShaderResource : public std::enable_shared_from_this<ShaderResource> {
 public:
  class Wrapper;
  using Record = model::YorevaSoundSet::Shader;

  virtual ~ShaderResource() = default;

  // A resource for `entry` with empty texts and no banner; nothing is read.
  static std::shared_ptr<ShaderResource> make(const ResourceEntry& entry);

  // Reads the record and the banner from `entry`. False when the entry is no container or its
  // record cannot be read; the object is then left as it was. A missing banner is no failure.
  bool load();
  // Writes the record and the banner's bytes into `target`. False without a target or when the
  // record cannot be written; a banner that cannot be read is left out.
  bool save(const std::shared_ptr<Resource>& target) const;
  // Stores the banner's entry and decodes its picture (blue, green, red, alpha); a banner that
  // cannot be opened keeps the previous picture.
  void set_banner(const ResourceEntry& banner);
  // A copy of the entry, the record and the banner (the picture shares its pixels).
  std::shared_ptr<ShaderResource> clone() const;
  // Builds the shader that paints this record and waits until the engine thread has compiled it
  // (an uncompiled shader when the model has no running engine). Never on the engine thread.
  // Throws std::bad_weak_ptr when this object is not shared-owned, and passes on the broken
  // promise of a compilation that a stopping engine dropped.
  std::shared_ptr<Shader> create_shader(const std::shared_ptr<Model>& model);

  ResourceEntry entry;
  Record record;
  ResourceEntry banner_entry;
  cv::Mat4b banner_image;

 protected:
  ShaderResource() = default;
};

// The one concrete kind: every resource is made by make() or clone() and shared-owned.
class ShaderResource::Wrapper final : public ShaderResource {
 public:
  Wrapper() = default;
};

}  // namespace yoreva::core
