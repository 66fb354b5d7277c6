#pragma once
// Writing a single icon, block or visual effect of the song to a file of its own, and the editor
// of an icon's animation frame ranges. Neither is an undoable edit. GUI thread.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <memory>

#include "core/model/Icon.h"

class wxSpinCtrl;
class wxWindow;

namespace yoreva::core {
class Block;
class Shader;
class ShaderResource;
}  // namespace yoreva::core

namespace yoreva::app {

// Each asks for the target file with its save dialog and writes there a container with the
// item's document and the media it names ("files/" + the SHA-1 of their bytes); a cancelled
// dialog or an empty item writes nothing. The file is replaced only once all of it was written;
// any failure is logged at Error and leaves an old file as it was. The item itself is only read.
namespace EditManager {
// An icon file (".yicn") with "icon.json".
void Export(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);
// A block file (".yblc") with "block.json".
void Export(wxWindow* parent, const std::shared_ptr<core::Block>& block);
// An effect file (".yvfx") with the shader's texts in "shader.json" under an empty name.
void Export(wxWindow* parent, const std::shared_ptr<core::Shader>& shader);
// An effect file (".yvfx") with the resource's record, and its banner as "_banner.png".
void Export(wxWindow* parent, const std::shared_ptr<core::ShaderResource>& resource);
}  // namespace EditManager

// The first and last frame of each of an icon's four animation states (up, idle, action, down),
// each a spin control from 0 to the picture's frame count. The controls take the icon's numbers
// through the dialog's data transfer and give them back when it is confirmed.
class EditAnimationFramesDialog : public wxDialog {
 public:
  EditAnimationFramesDialog(wxWindow* parent, std::shared_ptr<core::Icon> icon);

  // The numbers to store, in the icon's order (up begin, up end, idle begin, ... down end): what
  // the controls gave back, except that a control left at the value it started with gives back
  // the icon's own number (a -1 that showed as 0, say).
  core::Icon::AnimationFrames Frames() const;

  wxSpinCtrl* Spin(std::size_t index) const { return spins_[index]; }

 private:
  std::shared_ptr<core::Icon> icon_;
  // Bound to the controls by their validators.
  std::array<std::int32_t, 8> frames_{};
  std::array<wxSpinCtrl*, 8> spins_{};
  // The icon's numbers, and the value each control showed when the dialog was built.
  std::array<std::int32_t, 8> original_{};
  std::array<std::int32_t, 8> shown_{};
};

// Shows the dialog for the icon and, when it is confirmed, stores the numbers in the icon (the
// song is marked modified when any differs). Nothing for no icon.
void EditAnimationFrames(wxWindow* parent, const std::shared_ptr<core::Icon>& icon);

}  // namespace yoreva::app
