#pragma once
// The knobs of a volume object's volume (0..130 %) and pan (0..100, 50 the centre). Bound to one
// volume object, or to a selection (then to the volume of its last item, a cell standing for its
// block), a knob shows its value at once and follows its changes (the object's signal may come
// from any thread; the knob then updates on the GUI thread). A drag writes every new value into
// the targets, so the sound follows the knob as it moves, and the whole drag becomes one
// undoable command when the button is released; a lost capture puts the old values back and
// records nothing; a typed value is one command. Unbound, a knob is disabled and shows only its
// disc. GUI thread only.
#include "common/ui/KnobCtrl.h"
#include "core/function/ItemValues.h"
#include "core/model/ItemInterfaces.h"
#include "core/model/ItemSelection.h"

#include <boost/signals2/connection.hpp>

#include <memory>

namespace yoreva::core {
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class AudioVolumeItemCommand;

// The volume of a selection's last item: a cell's block's, empty when that item has none.
std::shared_ptr<core::AudioVolumeItemInterface> AudioVolumeItemOf(const core::ItemSelection& selection);

class AudioVolumeKnob : public ui::KnobCtrl {
 public:
  ~AudioVolumeKnob() override;

  // Binds the knob to `item` (empty: unbinds it), cancelling an edit in progress. `owner` is the
  // scene the edits are recorded in (may be empty: the mixer's).
  void SetItem(std::shared_ptr<core::AudioVolumeItemInterface> item, std::shared_ptr<core::Scene> owner);
  // Binds the knob to the selection's items, shown through AudioVolumeItemOf.
  void SetSelection(const core::ItemSelection& selection, std::shared_ptr<core::Scene> owner);
  // Shows the bound object's value; disables the knob without one.
  void Update();

  const std::shared_ptr<core::AudioVolumeItemInterface>& item() const { return item_; }
  bool editing() const { return pending_ != nullptr; }

  void Draw(cairo_t* context, const wxSize& size) override;
  void OnBeginDrag() override { BeginEdit(); }
  void OnEndDrag() override { CommitEdit(); }
  void OnCancelDrag() override { CancelEdit(); }
  void OnDragValue(int value) override { Apply(value); }
  void OnTextValue(int value) override;

 protected:
  AudioVolumeKnob(wxWindow* parent, int maximum, int shown, const wxSize& size);
  // The field of the volume that the knob shows and sets.
  virtual int Shown(const core::AudioVolume& volume) const = 0;
  virtual void Store(core::AudioVolume& volume, int value) const = 0;
  // The pointer's angle in degrees (0 right, clockwise) and the value arc for value v.
  virtual int Angle(int v) const = 0;
  virtual void DrawArc(cairo_t* context, double cx, double cy, double radius, int v, int angle) const = 0;
  // Where the zero mark stands: +1 at the bottom, -1 at the top.
  virtual int MarkSide() const = 0;

 private:
  void Bind(std::shared_ptr<core::AudioVolumeItemInterface> item, std::shared_ptr<core::Scene> owner);
  void BeginEdit();
  void CommitEdit();
  void CancelEdit();
  void Apply(int value);

  std::shared_ptr<core::Scene> owner_;
  core::ItemSelection selection_;
  std::shared_ptr<core::AudioVolumeItemInterface> item_;
  core::AudioVolume volume_;
  boost::signals2::scoped_connection connection_;
  std::shared_ptr<AudioVolumeItemCommand> pending_;
  // Held by the knob only: what its queued updates check before they touch it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class VolumeCtrl : public AudioVolumeKnob {
 public:
  explicit VolumeCtrl(wxWindow* parent, const wxSize& size = wxDefaultSize);

 protected:
  int Shown(const core::AudioVolume& volume) const override { return volume.volume; }
  void Store(core::AudioVolume& volume, int value) const override { volume.volume = value; }
  int Angle(int v) const override { return (v * 270) / 100 + 90; }
  void DrawArc(cairo_t* context, double cx, double cy, double radius, int v, int angle) const override;
  int MarkSide() const override { return 1; }
};

class PanCtrl : public AudioVolumeKnob {
 public:
  explicit PanCtrl(wxWindow* parent, const wxSize& size = wxDefaultSize);

 protected:
  int Shown(const core::AudioVolume& volume) const override { return volume.pan; }
  void Store(core::AudioVolume& volume, int value) const override;
  int Angle(int v) const override { return (v * 360) / 100 + 90; }
  void DrawArc(cairo_t* context, double cx, double cy, double radius, int v, int angle) const override;
  int MarkSide() const override { return -1; }
};

}  // namespace yoreva::app
