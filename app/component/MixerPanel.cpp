/*
 * Loads the mixer's layout, puts a volume and a pan knob into each of its two groups, and points
 * the knobs at a song's loop and master tracks. The constructor creates the knobs once; SetModel
 * can then run again for each song. A group that the layout lacks leaves its two knob pointers
 * null, and SetModel passes over them.
 */
#include "app/component/MixerPanel.h"

#include "app/component/VolumeCtrl.h"
#include "common/logger/Logger.h"
#include "core/model/Model.h"

#include <wx/xrc/xmlres.h>

namespace yoreva::app {

namespace {

// The knob in place of the group's placeholder `place`.
template <class Knob>
Knob* AttachKnob(wxWindow* group, const char* place) {
  if (!group) return nullptr;
  auto* knob = new Knob(group);
  // Both groups name their placeholders "volume" and "pan", so the group is passed as the place to
  // search. Without a match the knob stays a plain child of the group and is still returned.
  if (!wxXmlResource::Get()->AttachUnknownControl(place, knob, group)) {
    LOG(log::Error, "[mixer] no place for the knob %s", place);
  }
  return knob;
}

}  // namespace

MixerPanel::MixerPanel(wxWindow* parent) {
  if (!wxXmlResource::Get()->LoadPanel(this, parent, "mixer_panel")) {
    LOG(log::Error, "[mixer] the mixer's layout is missing");
    Create(parent);
  }
  wxWindow* loop = FindWindow(XRCID("loop_volume"));
  wxWindow* master = FindWindow(XRCID("master_volume"));
  loopVolumeKnob = AttachKnob<VolumeCtrl>(loop, "volume");
  loopPanKnob = AttachKnob<PanCtrl>(loop, "pan");
  masterVolumeKnob = AttachKnob<VolumeCtrl>(master, "volume");
  masterPanKnob = AttachKnob<PanCtrl>(master, "pan");
}

MixerPanel::~MixerPanel() = default;

void MixerPanel::SetModel(const std::shared_ptr<core::Model>& model) {
  const std::shared_ptr<core::AudioVolumeItemInterface> loop = model ? model->loop_track : nullptr;
  const std::shared_ptr<core::AudioVolumeItemInterface> master = model ? model->master_track : nullptr;
  const auto bind = [](AudioVolumeKnob* knob, const std::shared_ptr<core::AudioVolumeItemInterface>& item) {
    if (knob) knob->SetItem(item, nullptr);
  };
  bind(loopVolumeKnob, loop);
  bind(loopPanKnob, loop);
  bind(masterVolumeKnob, master);
  bind(masterPanKnob, master);
}

}  // namespace yoreva::app
