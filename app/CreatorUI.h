#pragma once
// The creator's mode handler: songs are made, opened and saved here, and the song editor's panels
// are made here once, as children of the main window, and tied together. The scene list, the
// palettes, the loop and detail editors sit around the stage in the scene view; the scene palette,
// the timeline editor and the mixer in the timeline view; the main window shows and hides them per
// view. The handler turns what the stage, the scene list and the timeline view post into calls on
// the other panels, and copies, pastes, shows the selection after undo and redo and steps through
// the timeline with the arrow keys. GUI thread only, except the two signal slots.
#include "app/YorevaUIHandler.h"
#include "app/component/PlayerHolder.h"

#include <boost/signals2/connection.hpp>
#include <opencv2/core/types.hpp>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace yoreva::core {
struct AudioInfo;
class Scene;
}  // namespace yoreva::core

namespace yoreva::ui {
class ywButton;
}

namespace yoreva::app {

class DetailEditPanel;
class DeviceManager;
class ImageSourcePanel;
class ItemsEvent;
class ItemsPasteEvent;
class LoopEditPanel;
class MidiSourcePanel;
class MixerPanel;
class SceneEvent;
class SceneSelectPanel;
class SceneSourcePanel;
class SessionStatusEvent;
class ShaderSettingDialog;
class SoundSourcePanel;
class TimelineEditPanel;
class TimelineSelectEvent;
class VisualEffectDialog;
class VisualEffectEditPanel;
class VisualEffectSourcePanel;

// Command ids of the creator's tabs and of its two effect windows (which no menu offers).
enum CreatorCommandId : int {
  kIdShowEffects = 6022,  // the effect palette has added an effect
  kIdShaderSettings = 6038,
  kIdVisualEffectDialog = 6039,
  kIdImageTab = 6050,
  kIdEffectTab = 6051,
  kIdSoundTab = 6052,
  kIdMidiTab = 6053,
};

class CreatorUI : public YorevaUIHandler {
 public:
  // Makes every panel on `frame` (the main window: parent of the panels and dialogs, and the
  // window executed commands are queued on). `holder` is the stage holder, `devices` the device
  // manager, whose MIDI model the timeline's MIDI-learn control listens to; either may be empty.
  CreatorUI(wxWindow* frame, PlayerHolder* holder, std::shared_ptr<core::Core> core,
            const std::shared_ptr<DeviceManager>& devices = nullptr);
  ~CreatorUI() override;

  bool CanNew() override { return true; }
  bool CanSave() override { return project != nullptr; }
  bool CanOpen() override { return true; }
  // Scene target: the stage's selected items go to the clipboard (nothing selected, nothing
  // copied); timeline target: the selected cues.
  void Copy() override;
  // Scene target: copies of the clipboard's items where they were copied from; timeline target:
  // copies of the copied cues after the current cue.
  void Paste() override;
  std::shared_ptr<Project> NewProject() override;
  std::shared_ptr<Project> LoadProject(const std::wstring& name, const std::wstring& folder, const std::wstring& path,
                                       bool readonly, const ProjectProgress& progress) override;
  // Binds a song project (anything else counts as none) to the panels and edits its first scene.
  void SetProject(const std::shared_ptr<Project>& project) override;
  void ApplySelection(const SelectionChange& change) override;
  std::wstring AskSavePath(wxWindow* parent) override;
  std::wstring AskOpenPath(wxWindow* parent) override;
  // In the timeline target the arrow keys and Delete go to the timeline view, unless "Key Assign"
  // has the focus (it learns the key).
  bool HandleKey(wxKeyEvent& event) override;

  // The layout of the scene view around the stage holder, built anew on every call.
  wxBoxSizer* BuildLayout(wxWindow* frame, wxWindow* holder);
  // 0 scene, 1 timeline, anything else neither (the player's view): the project gets the edit
  // target's session, the panels of the target are shown and the others hidden.
  void SetEditTarget(std::int32_t mode);
  // Makes the scene (may be empty) the edited scene everywhere.
  void SelectScene(const std::shared_ptr<core::Scene>& scene);
  // The scene list changed: keeps the edited scene when it is still there, else its neighbour
  // in the old order (the next, or the previous one for the last, none for the only one), and
  // rebuilds the rows of both scene lists.
  void OnScenesChanged();
  // Shows the image palette and detail editor (0) or the effect palette and chain editor (1);
  // nothing when already shown.
  void ShowImageOrEffect(int tab);
  // Shows the sound palette (0) or the MIDI palette (1); nothing when already shown.
  void ShowSoundOrMidi(int tab);
  // Copies of the clipboard's items added to the session's scene, at a stage point when given,
  // and selected.
  void PasteItems(const std::optional<cv::Point2f>& point);
  // Copies of the copied cues inserted before the timeline view's insertion point, selected, and
  // the session moved to the first of them.
  void PasteCues();
  // Every panel of the creator, for the main window to show, hide and lay out.
  std::vector<wxWindow*> Panels() const;

  PlayerHolder* holder;
  SceneSelectPanel* scene_list = nullptr;
  ui::ywButton* image_tab = nullptr;
  ui::ywButton* effect_tab = nullptr;
  ImageSourcePanel* image_palette = nullptr;
  VisualEffectSourcePanel* effect_palette = nullptr;
  ui::ywButton* sound_tab = nullptr;
  ui::ywButton* midi_tab = nullptr;
  SoundSourcePanel* sound_palette = nullptr;
  MidiSourcePanel* midi_palette = nullptr;
  LoopEditPanel* loop_editor = nullptr;
  DetailEditPanel* detail_editor = nullptr;
  VisualEffectEditPanel* effect_editor = nullptr;
  SceneSourcePanel* scene_palette = nullptr;
  TimelineEditPanel* timeline_editor = nullptr;
  MixerPanel* mixer = nullptr;
  wxWeakRef<ShaderSettingDialog> shader_settings_dialog;
  wxWeakRef<VisualEffectDialog> effect_dialog;
  wxWindow* frame;
  std::int32_t edit_target = -1;
  std::shared_ptr<CreatorProject> project;
  wxPanel* image_column = nullptr;
  wxPanel* sound_column = nullptr;
  wxPanel* detail_area = nullptr;
  int image_effect_tab = 0;
  int sound_midi_tab = 0;
  std::vector<std::shared_ptr<core::Scene>> scene_cache;
  boost::signals2::connection scenes_connection;
  boost::signals2::connection audio_info_connection;

 private:
  // The model's scene-list signal, on whichever thread emits it: the rebuild runs later on the
  // GUI thread.
  void ScenesSlot();
  // The engine's audio format, on the thread that reports it: the sound palette's preview rate.
  void AudioInfoSlot(const core::AudioInfo& info);
  // Gives the loop editor and the timeline editor the engine's session when it is theirs.
  void BindSessionPanels();
  // The scenes of `old` that are `edited` or still in `scenes`, in the old order.
  static std::vector<std::shared_ptr<core::Scene>> RemoveStaleScenes(
      const std::vector<std::shared_ptr<core::Scene>>& old, const std::shared_ptr<core::Scene>& edited,
      const std::vector<std::shared_ptr<core::Scene>>& scenes);

  void OnSessionStatus(SessionStatusEvent& event);
  void OnSceneSelect(SceneEvent& event);
  void OnItemsSelected(ItemsEvent& event);
  void OnTimelineSelect(TimelineSelectEvent& event);
  void OnItemsCopy(ItemsEvent& event);
  void OnItemsPaste(ItemsPasteEvent& event);
  void OnTab(wxCommandEvent& event);
  void OnShowEffects(wxCommandEvent& event);
  void OnShaderSettings(wxCommandEvent& event);
  void OnVisualEffectDialog(wxCommandEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
