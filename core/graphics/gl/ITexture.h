#pragma once
// A picture on the GPU. Textures travel as shared pointers to this interface; code that needs
// the OpenGL details casts to the concrete texture.

namespace yoreva::core {

class ITexture {
 public:
  virtual ~ITexture() = default;
};

}  // namespace yoreva::core
