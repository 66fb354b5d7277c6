#pragma once
// The creator's loop editor above the stage: the loop of the scene that the bound session is on,
// shown as a waveform over its beat grid with the quantize marks of the item selected on the
// stage; the Beats, Bars and BPM fields; a preview of the loop's sound on the engine's sampler;
// and the loop's volume and pan knobs. Every edit is an undoable command; a tempo edit also sets
// the session's tempo at once. A sound is set by the menu of the waveform (right button) or by
// dropping a sound file or a sound of the sound library on the panel.
//
// GUI thread only. The session's status and tick slots, which may run on the audio thread, only
// store the tick or note the change (AudioThreadSlots.h), and the panel's poll takes them on the
// GUI thread; the panel disconnects them under the session's mutex, with which the session emits.
// The loop's signals only post to the GUI thread; the preview (SoundPreview.h) moves the play
// position as it plays.
#include "app/component/AudioThreadSlots.h"
#include "app/component/WaveView.h"
#include "app/creator/SoundPreview.h"
#include "common/ui/ywTextCtrl.h"
#include "core/audio/AudioSampler.h"
#include "core/engine/SessionLayers.h"
#include "core/model/Loop.h"

#include <boost/signals2/connection.hpp>
#include <wx/dnd.h>
#include <wx/panel.h>

#include <memory>

namespace yoreva::core {
class QuantizeItemInterface;
class Scene;
class Session;
struct ResourceEntry;
}  // namespace yoreva::core

namespace yoreva::app {

class VolumeCtrl;
class PanCtrl;
class SoundSourceDataObject;
struct SoundSourceData;

// The tempo field's value: 30 to 300 beats per minute in hundredths, shown without trailing
// zeros ("120", "120.46").
class BPMHandler : public ui::ywTextCtrlHandler<double> {
 public:
  wxString GetText() override;
  bool Verify(double& value) override;
};

class LoopEditPanel : public wxPanel {
 public:
  class DropTarget;

  explicit LoopEditPanel(wxWindow* parent);
  ~LoopEditPanel() override;

  // Binds the session (may be empty) whose current scene's loop is edited.
  void SetSession(const std::shared_ptr<core::Session>& bound);
  // The quantize setting of the last item selected on the stage (may be empty).
  void SetQuantizeSource(const std::shared_ptr<core::QuantizeItemInterface>& source);

  // A new sound for the loop, recorded as one step; nothing without a session.
  void SetSoundEntry(const core::ResourceEntry& entry);
  // Empties the loop's name and sound (the loop data stay), recorded as one step.
  void Clear();
  // Plays the loop's sound once on the sampler, when the session is stopped.
  void StartPreview();
  void StopPreview();
  bool previewing() const { return preview_.playing(); }

  WaveView* wave_view() const { return wave_; }
  ui::ywTextCtrl* beats_field() const { return beats_field_; }
  ui::ywTextCtrl* bars_field() const { return bars_field_; }
  ui::ywTextCtrl* bpm_field() const { return bpm_field_; }
  VolumeCtrl* volume_knob() const { return volume_; }
  PanCtrl* pan_knob() const { return pan_; }
  const std::shared_ptr<core::Loop>& loop() const { return loop_; }
  DropTarget* drop_target() const { return drop_target_; }

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  std::shared_ptr<core::Session> session;
  std::shared_ptr<core::QuantizeItemInterface> quantize_source;

 private:
  void OnSessionStatus(core::Status status);
  // The marker at `tick` of the loop (ticks from the loop's start).
  void OnTick(std::int64_t tick);
  // The poll: the session's ticks and status changes since the last poll, in their order.
  void PollSession();
  void UpdateName();
  void UpdateLoopData();
  void UpdateWave();
  void UpdateQuantize();
  // A field's new value into the loop data, recorded as one step.
  void ChangeLoopData(void (*apply)(core::Loop::LoopData&, double), double value);
  // The session's tempo, with its mutex held.
  void ApplyTempo(float tempo);

  void OnPlay(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  void OnOpenAudioFile(wxCommandEvent& event);
  void OnClear(wxCommandEvent& event);
  void OnWaveLeftDown(wxMouseEvent& event);
  void OnWaveLeftDClick(wxMouseEvent& event);
  void OnWaveRightUp(wxMouseEvent& event);

  ui::ywTextCtrl* beats_field_ = nullptr;
  ui::ywTextCtrl* bars_field_ = nullptr;
  ui::ywTextCtrl* bpm_field_ = nullptr;
  VolumeCtrl* volume_ = nullptr;
  PanCtrl* pan_ = nullptr;
  core::Status status_ = core::Status::Stop;
  realtime::ScopedConnection status_connection_;
  std::shared_ptr<core::Loop> loop_;
  WaveView* wave_ = nullptr;
  SoundPreview preview_;
  std::shared_ptr<ui::ywTextCtrlHandler<int>> beats_handler_;
  std::shared_ptr<ui::ywTextCtrlHandler<int>> bars_handler_;
  std::shared_ptr<BPMHandler> bpm_handler_;
  boost::signals2::scoped_connection beats_connection_;
  boost::signals2::scoped_connection bars_connection_;
  boost::signals2::scoped_connection bpm_connection_;
  core::Loop::LoopData shown_;
  realtime::ScopedConnection tick_connection_;
  boost::signals2::scoped_connection name_connection_;
  boost::signals2::scoped_connection loop_data_connection_;
  boost::signals2::scoped_connection sound_connection_;
  boost::signals2::scoped_connection quantize_connection_;
  DropTarget* drop_target_ = nullptr;
  // Held by the panel only: what its posted calls check before they touch it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // What the session's slots store, in the order they ran.
  SlotOrder slot_order_;
  SlotStamp status_changed_{slot_order_};
  StoredValue<std::int64_t> tick_{slot_order_, 0};
  GuiPoll session_poll_{[this] { PollSession(); }};

  wxDECLARE_EVENT_TABLE();
};

// Takes sound files (".wav" or ".ogg", the first of several) and sounds of the sound library.
class LoopEditPanel::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(LoopEditPanel* panel);

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

  // What a drag or a drop of these would do: wxDragCopy or wxDragNone.
  wxDragResult DragOverFiles(const wxArrayString& files) const;
  wxDragResult DropFiles(const wxArrayString& files, wxDragResult suggested);
  wxDragResult DragOverSource(const std::shared_ptr<SoundSourceData>& source) const;
  wxDragResult DropSource(const std::shared_ptr<SoundSourceData>& source, wxDragResult suggested);

 private:
  LoopEditPanel* panel_;
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
  SoundSourceDataObject* sounds_;
};

}  // namespace yoreva::app
