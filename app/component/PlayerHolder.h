#pragma once
// The window of the main frame that hosts the stage. It keeps the stage at a fixed aspect ratio
// with margins, shows the current scene's name in a title line above it, and puts the control
// bar below it: the position and time display, the transport buttons (go to start, stop, pause,
// play) with a focus indicator under three of them, the MIDI-clock sync panel, the audio and MIDI
// indicators, the "Clone" and "Full screen" buttons and the tempo display. In full screen the
// title line and the bar disappear, the stage takes the whole window and the pointer is hidden
// over it.
//
// It takes the stage's session status, scene and tempo events on their way up to the main
// window (the status goes on), polls a 30 ms timer for the displays, and follows the audio and
// MIDI models of the application's device manager to feed the indicators. The buttons send
// ordinary button commands with their ids, which the main frame handles. Keyboard focus that
// lands on the holder, its bar or a button goes on to the stage.
//
// Threads: everything runs on the GUI thread except the two stream-changed slots, which run on
// the thread that the device model emits from; they only rebind the indicators and post the
// window changes to the GUI thread.
#include "app/component/Indicators.h"

#include <boost/signals2/connection.hpp>
#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace yoreva::ui {
class ywButton;
class ywStaticText;
}  // namespace yoreva::ui

namespace yoreva::core {
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class BPMEvent;
class Config;
class Player;
class SceneEvent;
class SessionStatusEvent;

// Window and command ids of the holder and its buttons.
enum PlayerHolderId : int {
  kIdPlay = 6006,
  kIdPause = 6007,
  kIdStop = 6008,
  kIdGoToStart = 6009,
  kIdFullScreen = 6010,
  kIdClone = 6012,
  kIdPlayerHolder = 6023,
};

// "m:ss.hh" of a time in seconds: 65.5 gives "1:05.50".
std::wstring FormatPlayTime(float seconds);
// "bb.bb" of a bar and beat counted from 0, shown from 1: bar 0, beat 3 gives "01.04".
std::wstring FormatBarBeat(int bar, int beat);

// The MIDI-clock state: 0 stopped, 1 playing, 2 waiting for the clock's start.
class SyncStatusPanel : public wxWindow {
 public:
  SyncStatusPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& name);

  // Stores the state and repaints when it changed.
  void SetState(int state);
  int GetState() const { return state_; }

 private:
  void OnPaint(wxPaintEvent& event);

  int state_ = 0;
  std::array<wxBitmap, 3> pictures_;

  wxDECLARE_EVENT_TABLE();
};

// The thin line under a transport button: light while it is marked and the main window is
// active, dark otherwise.
class FocusIndicator : public wxWindow {
 public:
  static const wxColour kDark;
  static const wxColour kLight;

  explicit FocusIndicator(wxWindow* parent);

  // Each stores its flag and recolours when it changed.
  void SetActive(bool active);
  void SetMarked(bool marked);
  bool IsMarked() const { return marked_; }
  bool IsActive() const { return active_; }

 private:
  void UpdateColour();

  bool marked_ = false;
  bool active_ = false;
};

class PlayerHolder : public wxWindow {
 public:
  // The main frame passes the application's settings, the aspect 16 by 9 and the name "panel".
  PlayerHolder(wxWindow* parent, Config& config, const wxSize& aspect = wxSize(16, 9),
               const wxString& name = "panel");
  ~PlayerHolder() override;

  Player* GetPlayer() const { return player_; }

  // Full screen on or off: hides or shows the pointer over the stage, the title line and the bar.
  void SetFullScreenCursor(bool on);
  // The main window's activation, shown by the focus indicators.
  void SetActive(bool active);
  bool IsActive() const { return active_; }
  // Places the stage, the title line and the bar for a holder of `size`.
  void UpdateLayout(const wxSize& size);
  // Shows or hides the position and time texts, which the timer then keeps up to date.
  void ShowTimeDisplay(bool show);

  // Marks the one focus indicator that the key space would act on: under play while stopped or
  // ready, under stop while playing; with Ctrl held, under pause unless ready. The idle handler
  // calls it with the Ctrl key's state whenever that changes.
  void UpdateFocusIndicators(bool ctrl_down);

  // The stream slots, on whichever thread a device model reports a new stream (also at
  // construction); null for none.
  void OnAudioStreamChanged(device::audio::AudioStream* stream);
  void OnMidiStreamChanged(device::midi::MidiStream* stream);

  // --- what the displays show, for the main window and the tests ---
  ui::ywStaticText* GetTitleLabel() const { return title_label_; }
  ui::ywStaticText* GetTempoText() const { return tempo_text_; }
  ui::ywStaticText* GetPositionText() const { return position_text_; }
  ui::ywStaticText* GetTimeText() const { return time_text_; }
  ui::ywButton* GetButton(PlayerHolderId id) const;
  FocusIndicator* GetFocusIndicator(PlayerHolderId under) const;
  SyncStatusPanel* GetSyncPanel() const { return sync_panel_; }
  AudioIndicatorPanel* GetAudioIndicatorPanel() const { return audio_panel_; }
  MidiIndicatorPanel* GetMidiIndicatorPanel() const { return midi_panel_; }
  wxWindow* GetTitlePanel() const { return title_panel_; }
  wxWindow* GetControlBar() const { return bar_; }
  wxWindow* GetTempoPanel() const { return tempo_panel_; }
  std::int32_t GetStatus() const { return status_; }
  AudioIndicator& GetAudioIndicator() { return audio_indicator_; }
  MidiIndicator& GetMidiIndicator() { return midi_indicator_; }

 private:
  void SetTempoLabel(float bpm);
  // Puts the shown scene's name, as it is now, into the title.
  void UpdateTitle();
  void OnScene(SceneEvent& event);
  void OnBPM(BPMEvent& event);
  void OnSessionStatus(SessionStatusEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnFocus(wxFocusEvent& event);

  ui::ywStaticText* title_label_ = nullptr;
  // The scene whose name the title shows, and the connection to its song's modified signal: a
  // rename in the scene list sends no scene event, only that signal.
  std::weak_ptr<core::Scene> title_scene_;
  std::weak_ptr<core::Model> title_model_;
  boost::signals2::scoped_connection title_model_connection_;
  ui::ywButton* play_ = nullptr;
  ui::ywButton* pause_ = nullptr;
  ui::ywButton* stop_ = nullptr;
  ui::ywButton* go_to_start_ = nullptr;
  wxWeakRef<FocusIndicator> under_play_;
  wxWeakRef<FocusIndicator> under_pause_;
  wxWeakRef<FocusIndicator> under_stop_;
  ui::ywButton* clone_ = nullptr;
  SyncStatusPanel* sync_panel_ = nullptr;
  boost::signals2::scoped_connection audio_model_connection_;
  boost::signals2::scoped_connection midi_model_connection_;
  Player* player_ = nullptr;
  std::int32_t status_ = 0;
  wxSize aspect_;
  wxTimer timer_;
  wxWindow* title_panel_ = nullptr;
  wxSizerItem* title_spacer_ = nullptr;
  wxWindow* bar_ = nullptr;
  ui::ywButton* full_screen_ = nullptr;
  wxPanel* tempo_panel_ = nullptr;
  ui::ywStaticText* tempo_text_ = nullptr;
  ui::ywStaticText* position_text_ = nullptr;
  ui::ywStaticText* time_text_ = nullptr;
  std::wstring position_cache_;
  std::wstring time_cache_;
  AudioIndicator audio_indicator_;
  AudioIndicatorPanel* audio_panel_ = nullptr;
  MidiIndicator midi_indicator_;
  MidiIndicatorPanel* midi_panel_ = nullptr;
  wxSizerItem* left_bar_spacer_ = nullptr;
  wxSizerItem* right_bar_spacer_ = nullptr;
  bool show_time_ = false;
  bool ctrl_down_ = false;
  bool active_ = false;
  // Keeps the slot of the stage's clone signal from reaching a holder that is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
