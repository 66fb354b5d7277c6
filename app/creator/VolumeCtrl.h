#pragma once
// The knobs of a volume object's volume (0..130 %) and pan (0..100, 50 the centre). Bound to one
// volume object, a knob shows its value at once and follows its changes (the object's signal may
// come from any thread; the knob then updates on the GUI thread); turning it writes the new value
// into the object, so the sound follows the knob as it moves. Unbound, it is disabled. For now a
// turn is not an undoable edit. GUI thread only.
#include "common/ui/KnobCtrl.h"
#include "core/function/ItemValues.h"
#include "core/model/ItemInterfaces.h"

#include <boost/signals2/connection.hpp>

#include <memory>

namespace yoreva::app {

class AudioVolumeKnob : public ui::KnobCtrl {
 public:
  ~AudioVolumeKnob() override;

  // Binds the knob to `item` (empty: unbinds it). `owner` is the edit's context (the mixer has
  // none).
  void SetItem(std::shared_ptr<core::AudioVolumeItemInterface> item, std::shared_ptr<void> owner);
  // Shows the bound object's value; disables the knob without one.
  void Update();

  const std::shared_ptr<core::AudioVolumeItemInterface>& item() const { return item_; }

  void OnDragValue(int value) override;
  void OnTextValue(int value) override;

 protected:
  AudioVolumeKnob(wxWindow* parent, int maximum, int shown, const wxSize& size);
  // The field of the volume that the knob shows and sets.
  virtual int Shown(const core::AudioVolume& volume) const = 0;
  virtual void Apply(core::AudioVolume& volume, int value) const = 0;

 private:
  void Set(int value);

  std::shared_ptr<core::AudioVolumeItemInterface> item_;
  std::shared_ptr<void> owner_;
  boost::signals2::scoped_connection connection_;
  // Held by the knob only: what its queued updates check before they touch it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class VolumeCtrl : public AudioVolumeKnob {
 public:
  explicit VolumeCtrl(wxWindow* parent, const wxSize& size = wxDefaultSize);

 protected:
  int Shown(const core::AudioVolume& volume) const override { return volume.volume; }
  void Apply(core::AudioVolume& volume, int value) const override;
};

class PanCtrl : public AudioVolumeKnob {
 public:
  explicit PanCtrl(wxWindow* parent, const wxSize& size = wxDefaultSize);

 protected:
  int Shown(const core::AudioVolume& volume) const override { return volume.pan; }
  void Apply(core::AudioVolume& volume, int value) const override;
};

}  // namespace yoreva::app
