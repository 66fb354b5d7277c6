#pragma once
// The program's main window "YOREVA": the header strip, the stage holder and the panels of the two
// mode handlers (CreatorUI for songs, PlayerUI for setlists), the menu bar, the three view modes
// (0 creator scene view, 1 creator timeline view, 2 player view) and the three full-screen modes
// (0 off, 1 full screen, 2 full-screen edit). It keeps the open project and is where every menu
// command, tool button, key and executed edit ends up: the handler of the current mode is pushed
// on the window's event-handler chain and sees them first.
//
// Loading and saving run on a worker while the GUI thread waits in 10 ms steps behind a progress
// dialog; everything else runs on the GUI thread. What start-up asks of the window is logged at
// Info ("[frame] ...").
#include "app/Config.h"
#include "app/Project.h"
#include "app/component/PlayerHolder.h"
#include "app/creator/SourceModels.h"
#include "app/creator/ICommand.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <string>

namespace yoreva::core {
class Core;
}

namespace yoreva::device::audio {
class AudioModel;
}

namespace yoreva::device::camera {
class CameraModel;
}

namespace yoreva::app {

class AboutDialog;
class DeviceManager;
class DeviceSettingDialog;
class SecondaryFrame;
class CreatorUI;
class TimelineEndWatch;
class HomeDialog;
class PlayerUI;
class Project;
class WelcomeDialog;
class WindowLink;
class YorevaFrameHeaderPanel;
class YorevaUIHandler;

// The command ids of the menu besides the toolkit's own and those of the header strip and the
// holder (play 6006, pause 6007, stop 6008, go to start 6009, full screen 6010, full-screen edit
// 6011, clone 6012).
enum CommandId : int {
  kIdCheckForUpdates = 6003,
  kIdNewOther = 6079,   // new setlist in the creator, new song in the player
  kIdOpenOther = 6080,  // open setlist in the creator, open song in the player
};

// The device models that the window checks before a performance and stops after one.
struct FrameDevices {
  std::shared_ptr<device::camera::CameraModel> camera;
  std::shared_ptr<device::audio::AudioModel> audio;
  // The application's device manager, for the device settings dialog; none: no dialog.
  std::shared_ptr<DeviceManager> manager;
};

class YorevaFrame : public wxFrame {
 public:
  // Builds the window, starts the engine thread and opens a new song in the creator.
  YorevaFrame(const std::shared_ptr<core::Core>& core, Config& settings, FrameDevices devices);
  // The same over the application's settings and device manager.
  explicit YorevaFrame(const std::shared_ptr<core::Core>& core);
  ~YorevaFrame() override;

  // Lays the window out for view mode 0, 1 or 2.
  void SetUIMode(int mode);
  // 0 windowed, 1 full screen (only the stage), 2 full-screen edit (the whole layout borderless).
  void SetFullScreenMode(int mode);
  // The clone window on or off: a new one with the stage, or the open one closed.
  void ShowSecondaryFrame();
  // The page windows, made on first use, then restored and raised.
  void ShowAboutDialog();
  void ShowHomeDialog();
  void ShowWelcomeDialog();
  // The device settings dialog, made on first use, shown and raised.
  void ShowDeviceSettingDialog();

  // Project commands; each answers whether it went through.
  bool NewProject(YorevaUIHandler* handler, int view_mode);
  bool OpenProject(YorevaUIHandler* handler, int view_mode);
  bool OpenProjectFile(YorevaUIHandler* handler, int view_mode, const std::wstring& name, const std::wstring& folder,
                       const std::wstring& path, bool readonly);
  // Always in the creator.
  bool OpenFile(const std::wstring& name, const std::wstring& folder, const std::wstring& path, int view_mode,
                bool readonly);
  bool LoadProjectFile(YorevaUIHandler* handler, int view_mode, const std::wstring& name, const std::wstring& folder,
                       const std::wstring& path, bool readonly);
  // A project loaded elsewhere (start-up). When the unsaved-changes question is cancelled the
  // current project stays and `project` is dropped.
  void SetProject(const std::shared_ptr<Project>& project);
  void CloseProject();
  void InstallProject(const std::shared_ptr<Project>& project, YorevaUIHandler* handler);
  // Overwrites the project's file; a read-only or never saved project asks for a path.
  bool Save();
  bool SaveAs();
  // Writes the project to `path` on a worker; a failure leaves the file as it was, keeps the
  // project modified and shows "Failed to save the file.".
  bool SaveToPath(const std::wstring& path);
  // Asks about unsaved changes: true to go on, false to abandon the command.
  bool ConfirmSave();

  void StartPerformance();
  void PausePerformance();
  void StopPerformance();
  void GoToStart();
  // Before start and pause: starts an opened camera and warns when the camera or the audio output
  // is missing; Cancel stops the camera again. Never refuses.
  void CheckDevices();

  // The status of the current session as the stage last heard it.
  int SessionStatus() const;

  PlayerHolder* GetPlayerHolder() const { return holder.get(); }
  ImageSourceModel& GetImageSourceModel();
  SoundSourceModel& GetSoundSourceModel();
  const std::shared_ptr<Project>& GetProject() const { return project; }

  YorevaFrameHeaderPanel* header = nullptr;
  wxWeakRef<PlayerHolder> holder;
  CreatorUI* creator_ui = nullptr;
  wxWeakRef<AboutDialog> about_dialog;
  wxWeakRef<DeviceSettingDialog> device_setting_dialog;
  wxWeakRef<SecondaryFrame> secondary_frame;
  wxWeakRef<WelcomeDialog> welcome_dialog;
  Config* settings;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<Project> project;
  // CommandHistoryEvent::LastSerial() when the last project closed: later events only are recorded.
  std::uint64_t closed_commands = 0;
  YorevaUIHandler* current_handler = nullptr;
  std::wstring title_name;
  bool title_modified = false;
  int view_mode = -1;
  int full_screen_mode = 0;
  PlayerUI* player_ui = nullptr;
  wxWeakRef<HomeDialog> home_dialog;
  FrameDevices devices;
  // How the page windows' queries, on the browser runtime's thread, and the engine thread reach
  // this window; cut first thing in the destructor.
  std::shared_ptr<WindowLink> link;
  // Opens the Home page at each end of the tutorial's timeline (PlayTutorial); none until then.
  std::unique_ptr<TimelineEndWatch> tutorial_end;

 private:
  void BuildMenuBar();
  // A started camera goes back to opened.
  void StopCamera();
  // Keys reach the window's character hook only while something shown inside it has the focus:
  // otherwise the holder takes it.
  void KeepFocus();
  void OnClose(wxCloseEvent& event);
  void OnNew(wxCommandEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnNewOther(wxCommandEvent& event);
  void OnOpenOther(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnSaveAs(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnUndo(wxCommandEvent& event);
  void OnRedo(wxCommandEvent& event);
  void OnCopy(wxCommandEvent& event);
  void OnPaste(wxCommandEvent& event);
  void OnStart(wxCommandEvent& event);
  void OnPause(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  void OnGoToStart(wxCommandEvent& event);
  void OnFullScreen(wxCommandEvent& event);
  void OnFullScreenEdit(wxCommandEvent& event);
  void OnDeviceSettings(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnHome(wxCommandEvent& event);
  void OnClone(wxCommandEvent& event);
  void OnSceneView(wxCommandEvent& event);
  void OnTimelineView(wxCommandEvent& event);
  void OnUpdateOther(wxUpdateUIEvent& event);
  void OnUpdateHome(wxUpdateUIEvent& event);
  void OnUpdateNew(wxUpdateUIEvent& event);
  void OnUpdateSave(wxUpdateUIEvent& event);
  void OnUpdateOpen(wxUpdateUIEvent& event);
  void OnUpdateUndo(wxUpdateUIEvent& event);
  void OnUpdateRedo(wxUpdateUIEvent& event);
  void OnUpdateCopy(wxUpdateUIEvent& event);
  void OnUpdatePaste(wxUpdateUIEvent& event);
  void OnCommandHistory(CommandHistoryEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnCharHook(wxKeyEvent& event);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
