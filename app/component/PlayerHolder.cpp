/*
 * Frames the player's stage with a title strip above and a transport bar below, and keeps both in
 * step with the performance. Scene, status and tempo arrive as window events; play position and
 * the device indicators are polled by a timer, and the Ctrl key at idle time. Status and Ctrl key
 * together decide which transport button is marked. Callbacks from the device and song models do
 * not touch widgets directly but post the change to the GUI thread. UpdateLayout is the one place
 * that sizes the stage and aligns the two strips with it.
 */
#include "app/component/PlayerHolder.h"

#include "app/App.h"
#include "app/Images.h"
#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/GuiPost.h"
#include "app/component/Player.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>

namespace yoreva::app {
namespace {

ui::ResIcon Icon(int width, int height, void (*draw)(cairo_t*)) { return ui::ResIcon(width, height, draw); }

// Formats into 64 bytes, beyond which snprintf cuts the text off, and widens it character by
// character, which suits the plain ASCII produced here. A format with two placeholders may leave
// `c` unused, because printf ignores surplus arguments.
std::wstring Printed(const char* format, int a, int b, int c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The current stream of the audio model, and of the MIDI model, read with the model locked.
device::audio::AudioStream* CurrentStream(device::audio::AudioModel& model) {
  // The model's lock is held while its current entry is read, and the driver's lock is taken
  // inside it. Returns null when no entry is current or it has no driver model.
  std::lock_guard<device::audio::AudioModel> lock(model);
  const auto* current = model.current();
  if (current == nullptr || !current->model) return nullptr;
  device::audio::AudioDriverLock driver_lock(*current->model);
  return current->model->GetStream(driver_lock);
}

// Shows `text` at once when it differs from what the label shows (`shown`), so that a steady
// display causes no redraw.
void ShowChanged(ui::ywStaticText& label, std::wstring& shown, const std::wstring& text) {
  if (text == shown) return;
  shown = text;
  label.SetLabel(text);
  label.Refresh();
  // Refresh just marks the label as needing a repaint; Update paints it now instead of at the next
  // pass of the event loop.
  label.Update();
}

}  // namespace

// Cuts off instead of rounding, so the seconds field does not reach 60. For 61.5: s is 61, minutes
// 1, the scaled value 6150, and 6150 - 6100 leaves 50, printed as "1:01.50". Minutes are not
// folded into hours: 3600 seconds give "60:00.00".
std::wstring FormatPlayTime(float seconds) {
  const int s = static_cast<int>(seconds);
  const int minutes = s / 60;
  const float scaled = seconds * 100.0f;
  const int hundredths = static_cast<int>(scaled) - 100 * s;
  return Printed("%d:%02d.%02d", minutes, s - 60 * minutes, hundredths);
}

// Takes counts from zero and shows them from one: bar 0, beat 0 reads "01.01", and bar 11, beat 2
// reads "12.03".
std::wstring FormatBarBeat(int bar, int beat) { return Printed("%02d.%02d", bar + 1, beat + 1); }

// ----- SyncStatusPanel -----

wxBEGIN_EVENT_TABLE(SyncStatusPanel, wxWindow)
  EVT_PAINT(SyncStatusPanel::OnPaint)
wxEND_EVENT_TABLE()

SyncStatusPanel::SyncStatusPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 const wxString& name)
    : wxWindow(parent, id, position, size, 0, name) {
  // With this style the system does not erase the background before painting, which avoids flicker
  // but leaves all drawing to OnPaint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const double scale = GetContentScaleFactor();
  // The pictures are rendered once, at the display's content scale, onto the panel's background
  // colour. Their index is the state number that OnPaint looks up.
  pictures_[0] = RenderIcon(Icon(40, 16, res::drawSyncState1), colours::kDarkBackground, wxSize(40, 16), scale);
  pictures_[1] = RenderIcon(Icon(40, 16, res::drawSyncState2), colours::kDarkBackground, wxSize(40, 16), scale);
  pictures_[2] = RenderIcon(Icon(40, 16, res::drawSyncState3), colours::kDarkBackground, wxSize(40, 16), scale);
}

void SyncStatusPanel::SetState(int state) {
  if (state == state_) return;
  state_ = state;
  Refresh();
}

void SyncStatusPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // States other than 1 and 2 fall back to the first picture, so no value passed to SetState can
  // index past the array.
  const std::size_t index = state_ == 1 || state_ == 2 ? static_cast<std::size_t>(state_) : 0;
  dc.DrawBitmap(pictures_[index], 0, 0);
}

// ----- FocusIndicator -----

const wxColour FocusIndicator::kDark(25, 25, 26);
const wxColour FocusIndicator::kLight(147, 147, 153);

// A thin line, 18 by 2 in device-independent pixels, meant to sit right under an 18-pixel button.
// It is drawn by background colour alone and starts out dark.
FocusIndicator::FocusIndicator(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(18, 2)), 0, "panel") {
  SetBackgroundColour(kDark);
  Refresh();
}

void FocusIndicator::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  UpdateColour();
}

void FocusIndicator::SetMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  UpdateColour();
}

// The two flags are set independently and the line lights up when both hold. A button can thus
// stay marked while the holder is inactive, and its line returns by itself once the holder becomes
// active again.
void FocusIndicator::UpdateColour() {
  SetBackgroundColour(marked_ && active_ ? kLight : kDark);
  Refresh();
}

// ----- PlayerHolder -----

wxBEGIN_EVENT_TABLE(PlayerHolder, wxWindow)
  EVT_TIMER(wxID_ANY, PlayerHolder::OnTimer)
  EVT_IDLE(PlayerHolder::OnIdle)
  YOREVA_EVT_SCENE_CHANGED(wxID_ANY, PlayerHolder::OnScene)
  YOREVA_EVT_SESSION_STATUS(wxID_ANY, PlayerHolder::OnSessionStatus)
  YOREVA_EVT_BPM(wxID_ANY, PlayerHolder::OnBPM)
  EVT_SIZE(PlayerHolder::OnSize)
  EVT_PAINT(PlayerHolder::OnPaint)
  EVT_SET_FOCUS(PlayerHolder::OnFocus)
wxEND_EVENT_TABLE()

PlayerHolder::PlayerHolder(wxWindow* parent, Config& config, const wxSize& aspect, const wxString& name)
    : wxWindow(parent, kIdPlayerHolder, wxDefaultPosition, wxDefaultSize, 0, name), aspect_(aspect), timer_(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(colours::kDarkBackground);
  SetForegroundColour(*wxWHITE);

  // The holder can receive size and focus events before this pointer is assigned, which is why
  // UpdateLayout and OnFocus test it.
  player_ = new Player(this, config);

  title_panel_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
  title_panel_->SetBackgroundColour(colours::kDarkBackground);
  title_panel_->SetForegroundColour(*wxWHITE);
  title_label_ = new ui::ywStaticText(title_panel_, "", wxDefaultSize, 0, "statictext");

  bar_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(-1, 26)), 0, "panel");
  bar_->SetBackgroundColour(colours::kDarkBackground);
  bar_->SetForegroundColour(*wxWHITE);
  // Focus landing on the bar, or on one of its buttons below, is passed on to the stage, so a
  // click on the transport does not take the keyboard away from it.
  bar_->Bind(wxEVT_SET_FOCUS, &PlayerHolder::OnFocus, this);
  // Two lines of text share the bar's height: the bar's texts are small.
  wxFont small = bar_->GetFont();
  small.SetPointSize(7);
  bar_->SetFont(small);

  auto make_button = [this](int id, const wxSize& size, const ui::ResIcon& icon) {
    auto* button = new ui::ywButton(bar_, id, bar_->FromDIP(size), icon, "", 0, "button");
    button->SetBackgroundColour(colours::kDarkBackground);
    button->SetForegroundColour(*wxWHITE);
    button->SetHoverColour(colours::kHoverGrey);
    button->SetSelectedColour(colours::kAccentBlue);
    button->Bind(wxEVT_SET_FOCUS, &PlayerHolder::OnFocus, this);
    return button;
  };
  play_ = make_button(kIdPlay, wxSize(18, 18), Icon(7, 11, res::drawPlay));
  pause_ = make_button(kIdPause, wxSize(18, 18), Icon(9, 9, res::drawPause));
  stop_ = make_button(kIdStop, wxSize(18, 18), Icon(9, 9, res::drawStopActive));
  go_to_start_ = make_button(kIdGoToStart, wxSize(18, 18), Icon(9, 11, res::drawRewind));

  under_play_ = new FocusIndicator(bar_);
  under_pause_ = new FocusIndicator(bar_);
  under_stop_ = new FocusIndicator(bar_);
  // The same mark that UpdateFocusIndicators chooses when nothing is playing and Ctrl is up.
  under_play_->SetMarked(true);

  clone_ = make_button(kIdClone, wxSize(28, 20), ui::ResIcon());
  clone_->SetNormalPicture(Icon(28, 20, res::drawClone1));
  clone_->SetHoverPicture(Icon(28, 20, res::drawClone2));
  clone_->SetSelectedPicture(Icon(28, 20, res::drawClone3));
  clone_->SetToolTip(_("Clone"));
  // While any secondary exists, the button's normal picture is its hover picture. The slot tracks
  // `alive_`, so it disconnects itself once the destructor has reset that pointer.
  player_->secondary_changed.connect(
      boost::signals2::signal<void(bool)>::slot_type([this](bool any) {
        clone_->SetNormalPicture(Icon(28, 20, any ? res::drawClone2 : res::drawClone1));
        clone_->Refresh();
      }).track_foreign(std::weak_ptr<bool>(alive_)));

  full_screen_ = make_button(kIdFullScreen, wxSize(28, 20), ui::ResIcon());
  full_screen_->SetNormalPicture(Icon(28, 20, res::drawFullScreen1));
  full_screen_->SetHoverPicture(Icon(28, 20, res::drawFullScreen2));
  full_screen_->SetSelectedPicture(Icon(28, 20, res::drawFullScreen3));
  full_screen_->SetToolTip(_("Full screen"));

  tempo_panel_ = new wxPanel(bar_, wxID_ANY, wxDefaultPosition, bar_->FromDIP(wxSize(46, -1)),
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  tempo_panel_->SetBackgroundColour(colours::kDarkBackground);
  tempo_panel_->SetForegroundColour(*wxWHITE);
  tempo_panel_->SetFont(small);
  auto* bpm_label = new ui::ywStaticText(tempo_panel_, "BPM", wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "statictext");
  // The placeholder gives the label the width of three digits until the first tempo arrives.
  tempo_text_ = new ui::ywStaticText(tempo_panel_, "000", wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "statictext");

  position_text_ =
      new ui::ywStaticText(bar_, "", bar_->FromDIP(wxSize(60, -1)), wxALIGN_CENTRE_HORIZONTAL, "statictext");
  time_text_ = new ui::ywStaticText(bar_, "", bar_->FromDIP(wxSize(60, -1)), wxALIGN_CENTRE_HORIZONTAL, "statictext");

  sync_panel_ = new SyncStatusPanel(bar_, wxID_ANY, wxDefaultPosition, bar_->FromDIP(wxSize(40, 16)), "panel");
  audio_panel_ = new AudioIndicatorPanel(bar_);
  midi_panel_ = new MidiIndicatorPanel(bar_);

  ShowTimeDisplay(false);
  // Tempo and sync state share one role in the bar and are shown in turn; OnMidiStreamChanged
  // swaps them when a clock input appears or goes.
  tempo_panel_->Show();
  sync_panel_->Hide();

  // Without an application object of ours (or its device manager) the indicators stay unbound.
  const App* app = dynamic_cast<const App*>(wxApp::GetInstance());
  if (app && app->device_manager) {
    DeviceManager& devices = *app->device_manager;
    if (devices.audio_model) {
      // The connection reports later changes, so the stream that is already current has to be set
      // by hand.
      audio_indicator_.SetStream(CurrentStream(*devices.audio_model));
      audio_model_connection_ = devices.audio_model->connect_stream_changed(
          [this](device::audio::AudioStream* stream) { OnAudioStreamChanged(stream); });
    }
    if (devices.midi_model) {
      // One lock covers both the reading of the current stream and the connecting, so no change
      // can slip in between and go unnoticed.
      device::midi::MidiModel::Proof lock(*devices.midi_model);
      OnMidiStreamChanged(devices.midi_model->GetStream(lock));
      midi_model_connection_ = devices.midi_model->ConnectStream(
          lock, [this](device::midi::MidiStream* stream) { OnMidiStreamChanged(stream); });
    }
  }

  auto* title_sizer = new wxBoxSizer(wxHORIZONTAL);
  // This spacer and the two at the ends of the bar are kept as members because UpdateLayout
  // resizes them to the stage's left edge. The width given here is just a start value.
  title_spacer_ = title_sizer->AddSpacer(10);
  title_sizer->Add(title_label_, 1, wxEXPAND);
  title_panel_->SetSizerAndFit(title_sizer);

  auto* tempo_sizer = new wxBoxSizer(wxVERTICAL);
  tempo_sizer->Add(bpm_label, 0, wxALIGN_CENTER_HORIZONTAL);
  tempo_sizer->Add(tempo_text_, 0, wxALIGN_CENTER_HORIZONTAL);
  tempo_panel_->SetSizer(tempo_sizer);

  // Stacks a button over its indicator, or one text over another. The rewind button has no
  // indicator, so it gets a gap of 2 instead, the height of an indicator, and stays level with its
  // neighbours.
  auto column = [](wxWindow* top, wxWindow* below, int gap) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxALIGN_CENTER_HORIZONTAL);
    if (below) sizer->Add(below, 0, wxALIGN_CENTER_HORIZONTAL);
    if (gap > 0) sizer->AddSpacer(gap);
    return sizer;
  };
  auto* bar_sizer = new wxBoxSizer(wxHORIZONTAL);
  left_bar_spacer_ = bar_sizer->AddSpacer(10);
  bar_sizer->Add(column(position_text_, time_text_, 0), 0, wxALIGN_CENTER_VERTICAL);
  // The stretch spacers on both sides of the transport buttons share the free width, which keeps
  // the buttons in the middle region of the bar.
  bar_sizer->AddStretchSpacer(1);
  bar_sizer->AddSpacer(FromDIP(60));
  bar_sizer->Add(column(go_to_start_, nullptr, FromDIP(2)), 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(14);
  bar_sizer->Add(column(stop_, under_stop_, 0), 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(14);
  bar_sizer->Add(column(pause_, under_pause_, 0), 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(14);
  bar_sizer->Add(column(play_, under_play_, 0), 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(14);
  bar_sizer->Add(sync_panel_, 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddStretchSpacer(1);
  bar_sizer->Add(audio_panel_, 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(FromDIP(5));
  bar_sizer->Add(midi_panel_, 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(FromDIP(10));
  bar_sizer->Add(clone_, 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->AddSpacer(FromDIP(8));
  bar_sizer->Add(full_screen_, 0, wxALIGN_CENTER_VERTICAL);
  bar_sizer->Add(tempo_panel_, 0, wxALIGN_CENTER_VERTICAL);
  // Created last of the parts that UpdateLayout needs, so UpdateLayout takes a non-null pointer
  // here as the sign that the bar is complete.
  right_bar_spacer_ = bar_sizer->AddSpacer(10);
  bar_->SetSizer(bar_sizer);
  bar_->Layout();
  bar_->Refresh();

  // Runs before the call that OnMidiStreamChanged posted above, so this is the starting state and
  // the posted call has the last word.
  midi_panel_->Hide();
  // Every 30 milliseconds OnTimer refreshes the indicators and, if shown, the time display.
  timer_.Start(30);
}

// Cuts every path by which others could call back into the holder. Resetting `alive_` ends the
// slots tied to it, while the audio and MIDI callbacks capture a plain `this` and depend on the
// explicit disconnects. The indicators let go of their streams here too.
PlayerHolder::~PlayerHolder() {
  title_model_connection_.disconnect();
  alive_.reset();
  midi_indicator_.SetStream(nullptr);
  audio_indicator_.SetStream(nullptr);
  timer_.Stop();
  midi_model_connection_.disconnect();
  audio_model_connection_.disconnect();
}

// Gives null for an id that has no button in the bar, so callers have to test the result.
ui::ywButton* PlayerHolder::GetButton(PlayerHolderId id) const {
  switch (id) {
    case kIdPlay: return play_;
    case kIdPause: return pause_;
    case kIdStop: return stop_;
    case kIdGoToStart: return go_to_start_;
    case kIdClone: return clone_;
    case kIdFullScreen: return full_screen_;
    default: return nullptr;
  }
}

// Play, pause and stop have an indicator; the other buttons, rewind included, give null.
FocusIndicator* PlayerHolder::GetFocusIndicator(PlayerHolderId under) const {
  switch (under) {
    case kIdPlay: return under_play_.get();
    case kIdPause: return under_pause_.get();
    case kIdStop: return under_stop_.get();
    default: return nullptr;
  }
}

void PlayerHolder::SetActive(bool active) {
  active_ = active;
  for (FocusIndicator* indicator : {under_play_.get(), under_pause_.get(), under_stop_.get()}) {
    if (indicator) indicator->SetActive(active);
  }
}

// Also switches the polling: OnTimer asks the player for its position while `show_time_` is set.
// The new layout gives the freed or needed width to the stretch spacers.
void PlayerHolder::ShowTimeDisplay(bool show) {
  show_time_ = show;
  position_text_->Show(show);
  time_text_->Show(show);
  bar_->Layout();
}

// Fits the largest stage of the given aspect into what the strips and margins leave. For a 1000 by
// 600 holder with aspect 16:9, margin 16, title 20 and bar 26, the free area is 968 by 538; 968*9
// = 8712 exceeds 538*16 = 8608, so the width shrinks to 8608/9 = 956 and the stage starts at x =
// 22. Comparing products keeps the test in whole numbers; on a tie the stage fills the area.
void PlayerHolder::UpdateLayout(const wxSize& size) {
  // Realizing the stage's canvas during construction already sizes the holder.
  if (!player_ || !bar_ || !right_bar_spacer_) return;
  const bool full_screen = player_->hide_cursor;
  const int title = full_screen ? 0 : title_panel_->GetSize().y;
  const int bar = full_screen ? 0 : bar_->GetSize().y;
  const int margin = full_screen ? 0 : FromDIP(16);
  // A holder smaller than its bars (while the main window is still being laid out) gets an empty
  // stage.
  const int w = std::max(0, size.x - 2 * margin);
  const int h = std::max(0, size.y - margin - bar - title);
  const std::int32_t ax = aspect_.x;
  const std::int32_t ay = aspect_.y;
  wxRect stage(margin, margin + title, w, h);
  if (w * ay > h * ax) {
    stage.width = h * ax / ay;
    stage.x = (size.x - stage.width) / 2;
  } else if (w * ay < h * ax) {
    stage.height = w * ay / ax;
    stage.y = (size.y - stage.height) / 2;
  }
  player_->SetSize(stage);
  // In full screen both strips are hidden, so there is nothing left to place.
  if (full_screen) return;
  // Indents the title by the stage's left edge, and below the bar's two ends likewise, so that
  // text and buttons line up with the picture. In the example above, that is 22 pixels.
  title_spacer_->SetMinSize(wxSize(stage.x, -1));
  title_panel_->SetSize(0, margin, size.x, title);
  title_panel_->Layout();
  left_bar_spacer_->SetMinSize(wxSize(stage.x, -1));
  right_bar_spacer_->SetMinSize(wxSize(stage.x, -1));
  bar_->SetSize(0, size.y - bar, size.x, bar);
  bar_->Layout();
}

void PlayerHolder::SetFullScreenCursor(bool on) {
  if (on) {
    player_->SetCursor(wxCursor(wxCURSOR_BLANK));
    player_->cursor_idle_ticks = -1;
    player_->cursor_timer.Start(1000);
  } else {
    player_->SetCursor(wxNullCursor);
    player_->cursor_timer.Stop();
  }
  // Must be set before UpdateLayout is called, which reads this flag to decide whether the stage
  // gets the whole window or shares it with the strips.
  player_->hide_cursor = on;
  title_panel_->Show(!on);
  bar_->Show(!on);
  UpdateLayout(GetClientSize());
}

// Marks one of the three buttons. Without Ctrl it is Stop while playing (status 3 or 7) and Play
// otherwise. With Ctrl it is Play for status 1 or 5 and Pause otherwise, so holding Ctrl in status
// 3 moves the mark from Stop to Pause.
void PlayerHolder::UpdateFocusIndicators(bool ctrl_down) {
  const bool playing = status_ == 3 || status_ == 7;
  const bool ready = status_ == 1 || status_ == 5;
  FocusIndicator* marked = nullptr;
  if (!ctrl_down) {
    marked = playing ? under_stop_.get() : under_play_.get();
  } else {
    marked = ready ? under_play_.get() : under_pause_.get();
  }
  for (FocusIndicator* indicator : {under_play_.get(), under_pause_.get(), under_stop_.get()}) {
    if (indicator) indicator->SetMarked(indicator == marked);
  }
}

void PlayerHolder::OnAudioStreamChanged(device::audio::AudioStream* stream) { audio_indicator_.SetStream(stream); }

void PlayerHolder::OnMidiStreamChanged(device::midi::MidiStream* stream) {
  midi_indicator_.SetStream(stream);
  // The stream is questioned here and just the two answers travel with the posted call, which
  // therefore does not depend on the stream still existing when it runs. A null stream answers no
  // to both: the MIDI panel and the sync picture hide, the tempo shows.
  const bool has_midi = stream && (stream->GetInputCount() > 0 || stream->GetOutputCount() > 0);
  const bool clock_in = stream && stream->HasClockInput();
  CallAfter([this, has_midi, clock_in] {
    midi_panel_->Show(has_midi);
    tempo_panel_->Show(!clock_in);
    sync_panel_->Show(clock_in);
    bar_->Layout();
    bar_->Refresh();
  });
}

// The fraction is dropped, not rounded: 127.9 is shown as 127.
void PlayerHolder::SetTempoLabel(float bpm) {
  tempo_text_->SetLabel(wxString::Format("%d", static_cast<int>(bpm)));
  // The label is as wide as the text it was laid out with: a longer one would be cut.
  tempo_text_->InvalidateBestSize();
  tempo_panel_->Layout();
}

void PlayerHolder::UpdateTitle() {
  // The scene is held weakly, so the title does not keep it alive; a scene that is gone gives an
  // empty title.
  const std::shared_ptr<core::Scene> scene = title_scene_.lock();
  const std::wstring name = scene ? scene->name() : std::wstring();
  if (wxString(name) == title_label_->GetLabel()) return;
  title_label_->SetLabel(name);
  title_label_->Refresh();
}

void PlayerHolder::OnScene(SceneEvent& event) {
  title_scene_ = event.scene;
  const std::shared_ptr<core::Model> model = event.scene ? event.scene->owner().lock() : nullptr;
  // Scenes of the same song share its change signal, so the connection is renewed only when the
  // song differs. The old one is cut first, or edits to the previous song would go on triggering
  // title updates.
  if (model != title_model_.lock()) {
    title_model_connection_.disconnect();
    title_model_ = model;
    // The signal fires on whichever thread changed the song: only the re-read is posted.
    if (model) title_model_connection_ = model->changed.connect(PostingSlot(alive_, [this] { UpdateTitle(); }));
  }
  // Needed even when the song stayed the same, because another scene of it can have another name.
  UpdateTitle();
}

void PlayerHolder::OnBPM(BPMEvent& event) {
  // A session with nothing to play (a timeline without cues) has no tempo of its own: the tempo
  // shown stays the one that the performance last ran at.
  if (!(event.bpm > 0.0f)) return;
  SetTempoLabel(event.bpm);
  tempo_text_->Refresh();
}

void PlayerHolder::OnSessionStatus(SessionStatusEvent& event) {
  status_ = event.status;
  using Draw = void (*)(cairo_t*);
  auto show = [this](Draw play, Draw pause, Draw stop) {
    play_->SetIcon(Icon(7, 11, play));
    pause_->SetIcon(Icon(9, 9, pause));
    stop_->SetIcon(Icon(9, 9, stop));
  };
  // Statuses 0 to 3 share their button pictures with 4 to 7: 0 and 4 light Stop, 1 and 5 Pause, 3
  // and 7 Play. A status outside these pairs leaves the pictures as they were.
  if (status_ == 0 || status_ == 4) show(res::drawPlay, res::drawPause, res::drawStopActive);
  if (status_ == 1 || status_ == 5) show(res::drawPlay, res::drawPauseActive, res::drawStop);
  if (status_ == 3 || status_ == 7) show(res::drawPlayActive, res::drawPause, res::drawStop);
  // The sync picture follows the upper statuses alone; 0 to 3 leave it unchanged.
  if (status_ == 4) sync_panel_->SetState(0);
  if (status_ == 7) sync_panel_->SetState(1);
  if (status_ == 5) sync_panel_->SetState(2);
  UpdateFocusIndicators(ctrl_down_);
  stop_->Refresh();
  pause_->Refresh();
  play_->Refresh();
  // Skipping lets further handlers of the same event see it.
  event.Skip();
}

void PlayerHolder::OnIdle(wxIdleEvent& event) {
  // The key's state is polled, so the mark follows Ctrl whichever window has the keyboard focus.
  // The comparison with the last state keeps idle passes without a change cheap.
  const bool ctrl = wxGetKeyState(WXK_CONTROL);
  if (ctrl != ctrl_down_) {
    ctrl_down_ = ctrl;
    UpdateFocusIndicators(ctrl_down_);
  }
  event.Skip();
}

void PlayerHolder::OnTimer(wxTimerEvent&) {
  if (show_time_) {
    const TimelinePosition at = player_->GetTimelinePosition();
    // The caches hold what the labels show, so a stopped performance costs no repaint even though
    // this runs on each tick.
    ShowChanged(*position_text_, position_cache_, FormatBarBeat(at.bar, at.beat));
    ShowChanged(*time_text_, time_cache_, FormatPlayTime(at.seconds));
  }
  // Each panel advances from its indicator first and is repainted afterwards, whether or not the
  // time display is on.
  audio_panel_->Tick(audio_indicator_);
  midi_panel_->Tick(midi_indicator_);
  audio_panel_->Refresh();
  midi_panel_->Refresh();
}

void PlayerHolder::OnSize(wxSizeEvent& event) {
  UpdateLayout(event.GetSize());
  Refresh();
  event.Skip();
}

void PlayerHolder::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // Because of the paint background style set in the constructor, this is what fills the area
  // around the stage and the strips.
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
}

void PlayerHolder::OnFocus(wxFocusEvent&) {
  // The holder does not keep the focus for itself; whatever reaches it or the bar goes to the
  // stage.
  if (player_) player_->SetFocus();
}

}  // namespace yoreva::app
