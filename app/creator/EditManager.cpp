#include "app/creator/EditManager.h"

#include "app/FileDialogs.h"
#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"
#include "common/util/Utf.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceZip.h"
#include "core/model/Block.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Shader.h"
#include "core/model/ShaderResource.h"
#include "core/model/yss/yss.h"

#include <wx/valgen.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <exception>
#include <mutex>

namespace yoreva::app {

namespace {

namespace yss = core::model::yss;

// Writes the container that `fill` fills (true when it did) to `path`. The archive goes to a
// temporary file beside the target, which then replaces it; a write that fails has logged why
// and left the target as it was.
template <class Fill>
void WriteItemFile(const std::wstring& path, Fill fill) {
  if (path.empty()) return;
  try {
    auto container = std::make_shared<core::ResourceZip>(
        nullptr, core::ResourceEntry(core::ResourceAbsolute::instance(), path), core::ProgressFunction());
    if (!fill(container)) return;
    container->write_out(core::ProgressFunction());
  } catch (const std::exception& e) {
    LOG(log::Error, "[edit] %s was not written: %s", to_utf8(path), e.what());
  }
}

// Keeps the song's modified flag as it was while it lives: the clone that an export writes
// belongs to the song's model, and pointing it at its copied media marks the model modified,
// though the song itself does not change.
class KeepModified {
 public:
  explicit KeepModified(const std::weak_ptr<core::Model>& owner) : model_(owner.lock()) {
    if (model_) was_ = model_->modified;
  }
  ~KeepModified() {
    if (model_) model_->modified = was_;
  }
  KeepModified(const KeepModified&) = delete;
  KeepModified& operator=(const KeepModified&) = delete;

 private:
  std::shared_ptr<core::Model> model_;
  bool was_ = false;
};

using Range = core::Icon::FrameRange;

// The eight numbers of the frame ranges in the icon's order.
std::array<std::int32_t, 8> Numbers(const core::Icon::AnimationFrames& frames) {
  return {frames.up.begin,     frames.up.end,     frames.idle.begin, frames.idle.end,
          frames.action.begin, frames.action.end, frames.down.begin, frames.down.end};
}

core::Icon::AnimationFrames Ranges(const std::array<std::int32_t, 8>& n) {
  return {Range{n[0], n[1]}, Range{n[2], n[3]}, Range{n[4], n[5]}, Range{n[6], n[7]}};
}

}  // namespace

// ----- export -----

void EditManager::Export(wxWindow* parent, const std::shared_ptr<core::Icon>& icon) {
  WriteItemFile(SaveIconFileDialog(parent), [&](const std::shared_ptr<core::ResourceZip>& container) {
    if (!icon) return false;
    const KeepModified song(icon->owner());
    const std::shared_ptr<core::Icon> clone = yss::copy_icon_into(container, icon);
    if (!clone) return false;
    core::Icon::Record record;
    clone->to_record(record);
    return yss::save_icon(container, record) == 0;
  });
}

void EditManager::Export(wxWindow* parent, const std::shared_ptr<core::Block>& block) {
  WriteItemFile(SaveBlockFileDialog(parent), [&](const std::shared_ptr<core::ResourceZip>& container) {
    if (!block) return false;
    const KeepModified song(block->owner());
    const std::shared_ptr<core::Block> clone = yss::copy_block_into(container, block);
    if (!clone) return false;
    core::Block::Record record;
    clone->to_record(record);
    return yss::save_block(container, record) == 0;
  });
}

void EditManager::Export(wxWindow* parent, const std::shared_ptr<core::Shader>& shader) {
  if (!shader) return;
  WriteItemFile(SaveVisualEffectFileDialog(parent), [&](const std::shared_ptr<core::ResourceZip>& container) {
    core::Shader::Lock lock(shader->mutex);
    return yss::save_shader(container, shader->record(lock)) == 0;
  });
}

void EditManager::Export(wxWindow* parent, const std::shared_ptr<core::ShaderResource>& resource) {
  if (!resource) return;
  WriteItemFile(SaveVisualEffectFileDialog(parent), [&](const std::shared_ptr<core::ResourceZip>& container) {
    if (yss::save_shader(container, resource->record) != 0) return false;
    // Writes the record again, with the banner beside it when there is one.
    resource->save(container);
    return true;
  });
}

// ----- animation frames -----

EditAnimationFramesDialog::EditAnimationFramesDialog(wxWindow* parent, std::shared_ptr<core::Icon> icon)
    : wxDialog(parent, wxID_ANY, "Animation frames", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      icon_(std::move(icon)) {
  // What the dialog shows is copied under the icon's lock; the controls are made without it, as
  // the audio thread fires the icon meanwhile.
  int count = 0;
  {
    core::ItemLock lock(*icon_);
    const std::shared_ptr<core::ImageResource> image = icon_->image(lock);
    count = image ? static_cast<int>(image->frames.size()) : 0;
    original_ = Numbers(icon_->frames(lock));
  }
  frames_ = original_;
  for (std::size_t i = 0; i < spins_.size(); ++i) {
    lock_holds::note_work("building the animation frames dialog");
    spins_[i] = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                               100, 0, "wxSpinCtrl");
    spins_[i]->SetRange(0, count);
    spins_[i]->SetValue(frames_[i]);
    shown_[i] = spins_[i]->GetValue();
    spins_[i]->SetValidator(wxGenericValidator(&frames_[i]));
  }

  auto* grid = new wxFlexGridSizer(5, 3, 5, 5);
  grid->Add(1, 1);
  grid->Add(new wxStaticText(this, wxID_ANY, "begin"), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(this, wxID_ANY, "end"), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
  const char* states[] = {"up", "idle", "action", "down"};
  for (std::size_t row = 0; row < 4; ++row) {
    grid->Add(new wxStaticText(this, wxID_ANY, states[row]), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    grid->Add(spins_[row * 2], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(spins_[row * 2 + 1], 0, wxALIGN_CENTER_VERTICAL);
  }
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 1, wxEXPAND);
  box->AddSpacer(FromDIP(10));
  box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND);
  lock_holds::note_work("laying out the animation frames dialog");
  SetSizerAndFit(box);
}

core::Icon::AnimationFrames EditAnimationFramesDialog::Frames() const {
  std::array<std::int32_t, 8> result = frames_;
  for (std::size_t i = 0; i < result.size(); ++i)
    if (result[i] == shown_[i]) result[i] = original_[i];
  return Ranges(result);
}

void EditAnimationFrames(wxWindow* parent, const std::shared_ptr<core::Icon>& icon) {
  if (!icon) return;
  EditAnimationFramesDialog dialog(parent, icon);
  if (dialog.ShowModal() != wxID_OK) return;
  core::ItemLock lock(*icon);
  icon->set_animation_frames(lock, icon->image(lock), dialog.Frames());
}

}  // namespace yoreva::app
