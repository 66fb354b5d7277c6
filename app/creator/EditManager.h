#pragma once
// Writing a single icon or block to its own file, and the animation-frame editor of an icon.
// Neither is built yet: each call is logged and changes nothing. GUI thread.
#include <memory>

class wxWindow;

namespace yoreva::core {
class Block;
class Icon;
}  // namespace yoreva::core

namespace yoreva::app {

class EditManager {
 public:
  static void Export(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);
  static void Export(wxWindow* parent, const std::shared_ptr<core::Block>& block);
};

void EditAnimationFrames(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);

}  // namespace yoreva::app
