#pragma once
// Writing a single icon, block or visual effect to its own file, and the animation-frame editor of an icon.
// Neither is built yet: each call is logged and changes nothing. GUI thread.
#include <memory>

class wxWindow;

namespace yoreva::core {
class Block;
class Icon;
class Shader;
class ShaderResource;
}  // namespace yoreva::core

namespace yoreva::app {

class EditManager {
 public:
  static void Export(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);
  static void Export(wxWindow* parent, const std::shared_ptr<core::Block>& block);
  static void Export(wxWindow* parent, const std::shared_ptr<core::Shader>& shader);
  static void Export(wxWindow* parent, const std::shared_ptr<core::ShaderResource>& resource);
};

void EditAnimationFrames(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);

}  // namespace yoreva::app
