/*
 * Links a knob to a locked volume object in both directions: a turn goes through Set into the
 * object, and the object's signal comes back through Update into the knob. Subclasses pick the
 * field in Shown and Apply; the base class does the locking and holds the signal's connection.
 */
#include "app/creator/VolumeCtrl.h"

#include "app/App.h"

#include <algorithm>

namespace yoreva::app {

AudioVolumeKnob::AudioVolumeKnob(wxWindow* parent, int maximum, int shown, const wxSize& size)
    : KnobCtrl(parent, maximum, size) {
  SetBackgroundColour(wxColour(72, 72, 74));
  SetForegroundColour(*wxWHITE);
  SetValue(shown);
  Disable();
}

AudioVolumeKnob::~AudioVolumeKnob() = default;

void AudioVolumeKnob::SetItem(std::shared_ptr<core::AudioVolumeItemInterface> item, std::shared_ptr<void> owner) {
  owner_ = std::move(owner);
  connection_.disconnect();
  item_ = std::move(item);
  if (item_) {
    // The queued update carries only a weak handle: if the knob is destroyed before it runs, the
    // handle has expired and the knob is left alone.
    const std::weak_ptr<int> alive = alive_;
    core::ItemLock lock(*item_);
    connection_ = item_->connect_volume(lock, [this, alive](const core::AudioVolume&) {
      GuiThreadDispatcher([this, alive] {
        if (alive.lock()) Update();
      });
    });
  }
  Update();
  Refresh();
}

void AudioVolumeKnob::Update() {
  if (!item_) {
    Disable();
    return;
  }
  Enable();
  int shown = 0;
  {
    core::ItemLock lock(*item_);
    shown = Shown(item_->volume(lock));
  }
  SetValue(shown);
}

void AudioVolumeKnob::Set(int value) {
  if (!item_) return;
  // One lock spans the read and the write, so a change to the other field cannot be lost in
  // between. The gain is renewed once Apply has changed the volume.
  core::ItemLock lock(*item_);
  core::AudioVolume volume = item_->volume(lock);
  Apply(volume, value);
  volume.update_gain();
  item_->set_volume(lock, volume);
}

void AudioVolumeKnob::OnDragValue(int value) { Set(value); }
void AudioVolumeKnob::OnTextValue(int value) { Set(value); }

VolumeCtrl::VolumeCtrl(wxWindow* parent, const wxSize& size) : AudioVolumeKnob(parent, 130, 100, size) {}

void VolumeCtrl::Apply(core::AudioVolume& volume, int value) const { volume.volume = value; }

PanCtrl::PanCtrl(wxWindow* parent, const wxSize& size) : AudioVolumeKnob(parent, 100, 50, size) {}

void PanCtrl::Apply(core::AudioVolume& volume, int value) const { volume.pan = std::clamp(value, 0, 100); }

}  // namespace yoreva::app
