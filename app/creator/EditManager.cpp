#include "app/creator/EditManager.h"

#include "common/logger/Logger.h"

namespace yoreva::app {

void EditManager::Export(wxWindow*, const std::shared_ptr<core::Icon>&) {
  LOG(log::Info, "[edit] Export: writing an icon file is not available yet");
}

void EditManager::Export(wxWindow*, const std::shared_ptr<core::Block>&) {
  LOG(log::Info, "[edit] Export: writing a block file is not available yet");
}

void EditManager::Export(wxWindow*, const std::shared_ptr<core::Shader>&) {
  LOG(log::Info, "[edit] Export: writing an effect file of a shader is not available yet");
}

void EditManager::Export(wxWindow*, const std::shared_ptr<core::ShaderResource>&) {
  LOG(log::Info, "[edit] Export: writing an effect file of a stored shader is not available yet");
}

void EditAnimationFrames(wxWindow*, const std::shared_ptr<core::Icon>&) {
  LOG(log::Info, "[edit] EditAnimationFrames: the animation-frame editor is not available yet");
}

}  // namespace yoreva::app
