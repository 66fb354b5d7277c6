#pragma once
// The creator's editor of the items selected on the stage, below the stage. It shows the last
// selected item: its picture, for a block (and a block's cell, through its block) the number of
// cells and their orientation, its position and size, its sound as a waveform with start and stop
// buttons or in its place the fields of its MIDI Note On or Control Change, its quantize grid and
// phonic mode, and its volume and pan. An edit goes to every selected item that has the property
// (the sound's range to the shown item alone) as one undoable command.
//
// GUI thread only. The items' signals may fire on any thread: their slots only post the update to
// the GUI thread, where it runs while the panel lives and reads the item afresh. The sound
// preview (SoundPreview.h) moves the waveform's shared play marker as it plays.
#include "app/component/GuiPost.h"
#include "app/creator/SoundPreview.h"
#include "common/ui/ywTextCtrl.h"
#include "core/audio/AudioSampler.h"
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"
#include "core/model/ItemInterfaces.h"
#include "core/model/ItemSelection.h"

#include <boost/signals2/connection.hpp>
#include <wx/panel.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class wxCheckBox;
class wxRadioButton;

namespace yoreva::ui {
class StaticImage;
}

namespace yoreva::core {
class Block;
class MidiTracker;
class Scene;
class SoundItemInterface;
class SoundResource;
}  // namespace yoreva::core

namespace yoreva::app {

class MidiChHandler;
class MidiDurationHandler;
class MidiValueHandler;
class PanCtrl;
class PhonicCtrl;
class QuantizeCtrl;
class VolumeCtrl;
class WaveView;

// The number of a block's cells: 1 to 128.
class DivisionHandler : public ui::ywTextCtrlHandler<unsigned long long> {
 public:
  bool Verify(unsigned long long& value) override { return value >= 1 && value <= 128; }
};

class DetailEditPanel : public wxPanel {
 public:
  explicit DetailEditPanel(wxWindow* parent);
  ~DetailEditPanel() override;

  // The stage's new selection and the scene it belongs to (may be empty). The same selection
  // again only keeps the scene.
  void SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& edited);
  // Laying the panel out is slow work that never runs under an item's lock (LockHolds.h).
  bool Layout() override;

  // Plays the shown item's sound on the sampler, or sends its MIDI message through the tracker.
  void StartPreview();
  void StopPreview();
  bool previewing() const { return preview_.playing(); }

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  std::shared_ptr<core::MidiTracker> tracker;
  // The bound selection and its scene.
  core::ItemSelection items;
  std::shared_ptr<core::Scene> scene;

  ui::StaticImage* thumbnail() const { return thumbnail_; }
  wxWindow* block_part() const { return block_edit_; }
  ui::ywTextCtrl* division_field() const { return division_; }
  wxRadioButton* horizontal_button() const { return horizontal_; }
  wxRadioButton* vertical_button() const { return vertical_; }
  // x, y, width, height.
  ui::ywTextCtrl* position_field(int index) const { return position_[static_cast<std::size_t>(index)]; }
  wxWindow* sound_part() const { return sound_edit_; }
  WaveView* wave_view() const { return wave_; }
  wxWindow* note_on_part() const { return noteon_edit_; }
  ui::ywTextCtrl* note_on_channel_field() const { return noteon_ch_; }
  ui::ywTextCtrl* note_field() const { return noteon_note_; }
  ui::ywTextCtrl* velocity_field() const { return noteon_velocity_; }
  ui::ywTextCtrl* duration_field() const { return noteon_duration_; }
  wxCheckBox* duration_check() const { return duration_check_; }
  wxWindow* cc_part() const { return cc_edit_; }
  ui::ywTextCtrl* cc_channel_field() const { return cc_ch_; }
  ui::ywTextCtrl* cc_number_field() const { return cc_number_; }
  ui::ywTextCtrl* cc_value_field() const { return cc_value_; }
  QuantizeCtrl* quantize_ctrl() const { return quantize_; }
  PhonicCtrl* phonic_ctrl() const { return phonic_; }
  VolumeCtrl* volume_knob() const { return volume_; }
  PanCtrl* pan_knob() const { return pan_; }
  // The item connections held now: name, picture, cells, orientation, position, sound, range,
  // the waveform's range and the MIDI message (each empty while not connected).
  std::vector<boost::signals2::connection> connections() const;

 private:
  void UpdateName();
  void UpdateThumbnail();
  void UpdateDivision();
  void UpdatePosition();
  void SetSound(const std::shared_ptr<core::SoundResource>& sound);
  void SetRange(const core::AudioData::Range& range);
  void UpdateMidi(const core::MidiMessage& message);

  void OnDivision(unsigned long long count);
  void OnOrientation(bool vertical);
  void OnPosition(int index, double value);
  // Applies `edit` to the new message of every selected item that has one and runs the command.
  void EditMidiMessage(const std::function<void(core::MidiMessage&)>& edit);
  void OnMidiChannel(int value);
  void OnMidiNote(int value);
  void OnMidiVelocity(int value);
  void OnMidiDuration(int value);
  void OnMidiDurationCheck(wxCommandEvent& event);
  void OnMidiCCNumber(int value);
  void OnMidiCCValue(int value);
  void OnRangeChanged(const core::AudioData::Range& range);

  void OnStart(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  void OnWaveLeftDown(wxMouseEvent& event);
  void OnWaveLeftDClick(wxMouseEvent& event);

  ui::StaticImage* thumbnail_ = nullptr;
  wxWindow* block_edit_ = nullptr;
  ui::ywTextCtrl* division_ = nullptr;
  wxRadioButton* horizontal_ = nullptr;
  wxRadioButton* vertical_ = nullptr;
  std::array<ui::ywTextCtrl*, 4> position_{};
  wxWindow* sound_edit_ = nullptr;
  WaveView* wave_ = nullptr;
  wxWindow* noteon_edit_ = nullptr;
  ui::ywTextCtrl* noteon_ch_ = nullptr;
  ui::ywTextCtrl* noteon_note_ = nullptr;
  ui::ywTextCtrl* noteon_velocity_ = nullptr;
  ui::ywTextCtrl* noteon_duration_ = nullptr;
  wxCheckBox* duration_check_ = nullptr;
  wxWindow* cc_edit_ = nullptr;
  ui::ywTextCtrl* cc_ch_ = nullptr;
  ui::ywTextCtrl* cc_number_ = nullptr;
  ui::ywTextCtrl* cc_value_ = nullptr;
  QuantizeCtrl* quantize_ = nullptr;
  PhonicCtrl* phonic_ = nullptr;
  wxWindow* audio_volume_ = nullptr;
  VolumeCtrl* volume_ = nullptr;
  PanCtrl* pan_ = nullptr;

  std::shared_ptr<DivisionHandler> division_handler_;
  std::array<std::shared_ptr<ui::ywTextCtrlHandler<double>>, 4> position_handlers_;
  std::shared_ptr<MidiChHandler> noteon_ch_handler_;
  std::shared_ptr<MidiValueHandler> noteon_note_handler_;
  std::shared_ptr<MidiValueHandler> noteon_velocity_handler_;
  std::shared_ptr<MidiDurationHandler> noteon_duration_handler_;
  std::shared_ptr<MidiChHandler> cc_ch_handler_;
  std::shared_ptr<MidiValueHandler> cc_number_handler_;
  std::shared_ptr<MidiValueHandler> cc_value_handler_;
  std::vector<boost::signals2::scoped_connection> field_connections_;

  std::shared_ptr<core::IItem> item_;
  std::shared_ptr<core::Block> block_;
  std::shared_ptr<core::NameItemInterface> name_item_;
  std::shared_ptr<core::ImageItemInterface> image_item_;
  std::shared_ptr<core::IPositionItem> position_item_;
  std::shared_ptr<core::ActionItemInterface> action_item_;
  std::shared_ptr<core::SoundItemInterface> sound_item_;
  std::shared_ptr<core::MidiMessageItemInterface> midi_item_;
  core::MidiMessage message_;
  // Name, picture, cells, orientation, position, sound, range, the waveform's range.
  std::array<boost::signals2::scoped_connection, 8> connections_;
  boost::signals2::scoped_connection midi_connection_;
  SoundPreview preview_;
  // What the calls that the item signals post check before they touch the panel.
  GuiToken alive_ = MakeGuiToken();

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
