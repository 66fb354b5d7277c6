/*
 * Builds a page of logging, visual, mirror, difference and gesture settings and applies changes as
 * soon as they are made. The constructor creates the controls and ends with LoadValues, which
 * fills them from the config; events then lead to handlers that write back to it. Some handlers
 * also act on running parts: the log sink, the difference module's gain and the camera model's
 * mirror. A number's slider and text field are two views of one value, kept in step by whichever
 * handler runs. The mirror controls are refreshed together from the stored state.
 */
#include "app/setting/AdvancedSettingPanel.h"

#include "app/Config.h"
#include "app/setting/CameraSettingPanel.h"
#include "common/logger/LogSinks.h"
#include "core/engine/Core.h"
#include "device/camera/CameraModel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cerrno>
#include <cmath>
#include <cwchar>
#include <mutex>

namespace yoreva::app {

namespace {

// Window ids that tie the controls made in the constructor to the event table; each has to be
// unique among them. kGrab restarts the count at 6024, so 6022 and 6023 are used by no control
// here.
enum : int {
  kSeverity = 6000,
  kAutoFlush,
  kCamera,
  kWave,
  kEffect,
  kMask,
  kMaskAlphaText,
  kMaskAlphaSlider,
  kGray,
  kDiff,
  kDiffDebug,
  kHand,
  kNormal,
  kLive,
  kCustom,
  kCameraImage,
  kMainScreen,
  kExternalScreen,
  kSmoothingText,
  kSmoothingSlider,
  kGainText,
  kGainSlider,
  kGrab = 6024,
  kRecording,
  kTempo,
};

// The sizer of a static box's items. GTK draws the box's frame inside the area that the box's
// sizer gives its items (a pixel on each side with the default theme), which cut the items at
// the right and the bottom: they keep clear of the frame.
wxBoxSizer* BoxItems(wxStaticBoxSizer* box, int orient) {
  auto* items = new wxBoxSizer(orient);
  box->Add(items, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, box->GetStaticBox()->FromDIP(3));
  return items;
}

// Clamps a typed or dragged value: below 1 gives 0, above `max` gives `max`.
std::uint32_t Clamp(std::uint32_t value, std::int32_t max) {
  // The cast back to signed is what catches negatives: 4294967291, which is how a typed -5 arrives
  // here, becomes -5 and gives 0. With a max of 100, 150 gives 100 and 42 stays 42.
  const auto v = static_cast<std::int32_t>(value);
  if (v < 1) return 0;
  return static_cast<std::uint32_t>(v > max ? max : v);
}

// The whole text as an unsigned decimal number in C's way (a leading minus wraps); false when
// it does not parse.
bool ParseUnsigned(const wxString& text, std::uint32_t* value) {
  const std::wstring s = text.ToStdWstring();
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  // wcstoul sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  const unsigned long v = std::wcstoul(s.c_str(), &end, 10);
  // Digits followed by anything else are refused: for "12a" the scan stops at the a, and for "abc"
  // it does not move at all. `value` stays untouched in these cases.
  if (end == s.c_str() || *end != L'\0' || errno == ERANGE) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

// One handler for nine scroll events of a slider: the thumb track event makes the value follow the
// thumb while it is dragged, and the others cover single steps, jumps and the release.
#define YOREVA_SCROLLS(id, handler)                                                                  \
  EVT_COMMAND_SCROLL_TOP(id, handler) EVT_COMMAND_SCROLL_BOTTOM(id, handler)                         \
  EVT_COMMAND_SCROLL_LINEUP(id, handler) EVT_COMMAND_SCROLL_LINEDOWN(id, handler)                    \
  EVT_COMMAND_SCROLL_PAGEUP(id, handler) EVT_COMMAND_SCROLL_PAGEDOWN(id, handler)                    \
  EVT_COMMAND_SCROLL_THUMBTRACK(id, handler) EVT_COMMAND_SCROLL_THUMBRELEASE(id, handler)            \
  EVT_COMMAND_SCROLL_CHANGED(id, handler)

// kCustom has no entry, because its radio button is disabled and only shows a state. The two check
// boxes at the foot of the page use wxID_ANY and are bound in the constructor instead.
wxBEGIN_EVENT_TABLE(AdvancedSettingPanel, wxPanel)
  EVT_CHOICE(kSeverity, AdvancedSettingPanel::OnSeverity)
  EVT_CHECKBOX(kAutoFlush, AdvancedSettingPanel::OnAutoFlush)
  EVT_CHECKBOX(kCamera, AdvancedSettingPanel::OnDebugCamera)
  EVT_CHECKBOX(kWave, AdvancedSettingPanel::OnDebugWave)
  EVT_CHECKBOX(kEffect, AdvancedSettingPanel::OnDebugEffect)
  EVT_CHECKBOX(kMask, AdvancedSettingPanel::OnDebugMask)
  EVT_TEXT(kMaskAlphaText, AdvancedSettingPanel::OnMaskAlphaText)
  EVT_TEXT_ENTER(kMaskAlphaText, AdvancedSettingPanel::OnMaskAlphaText)
  YOREVA_SCROLLS(kMaskAlphaSlider, AdvancedSettingPanel::OnMaskAlphaSlider)
  EVT_CHECKBOX(kGray, AdvancedSettingPanel::OnDebugGray)
  EVT_CHECKBOX(kDiff, AdvancedSettingPanel::OnDebugDiff)
  EVT_CHECKBOX(kDiffDebug, AdvancedSettingPanel::OnDebugDiffDebug)
  EVT_CHECKBOX(kHand, AdvancedSettingPanel::OnDebugHand)
  EVT_RADIOBUTTON(kNormal, AdvancedSettingPanel::OnNormal)
  EVT_RADIOBUTTON(kLive, AdvancedSettingPanel::OnLive)
  EVT_CHECKBOX(kCameraImage, AdvancedSettingPanel::OnCameraImage)
  EVT_CHECKBOX(kMainScreen, AdvancedSettingPanel::OnMainScreen)
  EVT_CHECKBOX(kExternalScreen, AdvancedSettingPanel::OnExternalScreen)
  EVT_TEXT(kSmoothingText, AdvancedSettingPanel::OnSmoothingText)
  EVT_TEXT_ENTER(kSmoothingText, AdvancedSettingPanel::OnSmoothingText)
  YOREVA_SCROLLS(kSmoothingSlider, AdvancedSettingPanel::OnSmoothingSlider)
  EVT_TEXT(kGainText, AdvancedSettingPanel::OnGainText)
  EVT_TEXT_ENTER(kGainText, AdvancedSettingPanel::OnGainText)
  YOREVA_SCROLLS(kGainSlider, AdvancedSettingPanel::OnGainSlider)
  EVT_CHECKBOX(kGrab, AdvancedSettingPanel::OnGrab)
  EVT_CHECKBOX(kRecording, AdvancedSettingPanel::OnRecording)
  EVT_CHECKBOX(kTempo, AdvancedSettingPanel::OnTempo)
wxEND_EVENT_TABLE()

AdvancedSettingPanel::AdvancedSettingPanel(wxWindow* parent, Config* config, std::shared_ptr<core::Core> core,
                                           std::shared_ptr<device::camera::CameraModel> camera_model)
    : wxPanel(parent, wxID_ANY), config(config), core(std::move(core)), camera_model(std::move(camera_model)) {
  // The parameters hide the members of the same names, and the two shared pointers have been moved
  // from by now, so `core` and `camera_model` must not be used in this body without `this->`.
  const auto check = [](wxWindow* box_window, int id, const wxString& text, wxSize size = wxDefaultSize) {
    return new wxCheckBox(box_window, id, text, wxDefaultPosition, size);
  };
  auto* main = new wxBoxSizer(wxVERTICAL);

  auto* logging = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Logging"));
  auto* logging_items = BoxItems(logging, wxHORIZONTAL);
  wxWindow* box = logging->GetStaticBox();
  logging_items->Add(new wxStaticText(box, wxID_ANY, _("Severity:")), 0, wxALIGN_CENTER_VERTICAL);
  logging_items->AddSpacer(FromDIP(2));
  severity_choice = new wxChoice(box, kSeverity);
  logging_items->Add(severity_choice, 1, wxALIGN_CENTER_VERTICAL);
  logging_items->AddSpacer(FromDIP(2));
  auto_flush_check = check(box, kAutoFlush, _("auto flush"));
  logging_items->Add(auto_flush_check, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(logging, 0, wxEXPAND);

  auto* visual = new wxStaticBoxSizer(wxVERTICAL, this, _("Visual"));
  auto* visual_items = BoxItems(visual, wxVERTICAL);
  auto* both = new wxStaticBoxSizer(wxVERTICAL, visual->GetStaticBox(), _("Main && External Screen"));
  auto* both_items = BoxItems(both, wxVERTICAL);
  box = both->GetStaticBox();
  camera_check = check(box, kCamera, _("camera"));
  wave_check = check(box, kWave, _("wave"));
  effect_check = check(box, kEffect, _("effect"));
  for (wxWindow* w : {static_cast<wxWindow*>(camera_check), static_cast<wxWindow*>(wave_check),
                      static_cast<wxWindow*>(effect_check)}) {
    both_items->Add(w, 0, wxEXPAND);
  }
  visual_items->Add(both, 0, wxEXPAND);
  auto* main_screen = new wxStaticBoxSizer(wxVERTICAL, visual->GetStaticBox(), _("Main Screen"));
  auto* main_screen_items = BoxItems(main_screen, wxVERTICAL);
  box = main_screen->GetStaticBox();
  auto* mask_row = new wxBoxSizer(wxHORIZONTAL);
  mask_check = check(box, kMask, _("mask"), FromDIP(wxSize(80, -1)));
  mask_alpha_slider = new wxSlider(box, kMaskAlphaSlider, 0, 0, 100);
  mask_alpha_text = new wxTextCtrl(box, kMaskAlphaText, wxString(), wxDefaultPosition, FromDIP(wxSize(60, -1)));
  mask_row->Add(mask_check, 0, wxEXPAND);
  mask_row->Add(mask_alpha_slider, 1, wxEXPAND);
  mask_row->Add(mask_alpha_text, 0, wxEXPAND);
  main_screen_items->Add(mask_row, 0, wxEXPAND);
  gray_check = check(box, kGray, _("gray"));
  diff_check = check(box, kDiff, _("diff"));
  diff_debug_check = check(box, kDiffDebug, _("diff debug"));
  hand_check = check(box, kHand, _("hand"));
  for (wxWindow* w : {static_cast<wxWindow*>(gray_check), static_cast<wxWindow*>(diff_check),
                      static_cast<wxWindow*>(diff_debug_check), static_cast<wxWindow*>(hand_check)}) {
    main_screen_items->Add(w, 0, wxEXPAND);
  }
  visual_items->Add(main_screen, 0, wxEXPAND);
  main->Add(visual, 0, wxEXPAND);

  auto* mirror = new wxStaticBoxSizer(wxVERTICAL, this, _("Mirror"));
  auto* mirror_items = BoxItems(mirror, wxVERTICAL);
  box = mirror->GetStaticBox();
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP starts a new group that the next two buttons join, so setting one of them clears
  // the other two.
  normal_radio = new wxRadioButton(box, kNormal, _("Normal"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  live_radio = new wxRadioButton(box, kLive, _("Live"));
  custom_radio = new wxRadioButton(box, kCustom, _("Custom"));
  // The user cannot choose Custom; UpdateMirrorControls selects it when the three mirror flags
  // match neither preset.
  custom_radio->Disable();
  radios->Add(normal_radio.get());
  radios->Add(live_radio.get());
  radios->Add(custom_radio.get());
  mirror_items->Add(radios, 0, wxEXPAND);
  camera_image_check = check(box, kCameraImage, _("Camera Image"));
  main_screen_check = check(box, kMainScreen, _("Main Screen"));
  external_screen_check = check(box, kExternalScreen, _("External Screen"));
  mirror_items->Add(camera_image_check.get(), 0, wxEXPAND);
  mirror_items->Add(main_screen_check.get(), 0, wxEXPAND);
  mirror_items->Add(external_screen_check.get(), 0, wxEXPAND);
  main->Add(mirror, 0, wxEXPAND);

  auto* diff = new wxStaticBoxSizer(wxVERTICAL, this, _("Diff"));
  auto* diff_items = BoxItems(diff, wxVERTICAL);
  box = diff->GetStaticBox();
  FieldColumn number_labels(this, 70);
  // The slider and text parameters are references to the members, so the lambda both creates the
  // controls and stores them. Both sliders run from 0 to 20; for the gain a step counts as 0.1,
  // which gives 0 to 2.
  const auto number_row = [&](const wxString& label, wxSlider*& slider, int slider_id, wxTextCtrl*& text, int text_id) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(number_labels.Add(new wxStaticText(box, wxID_ANY, label, wxDefaultPosition, FromDIP(wxSize(70, -1)))), 0,
             wxALIGN_CENTER_VERTICAL);
    slider = new wxSlider(box, slider_id, 0, 0, 20);
    text = new wxTextCtrl(box, text_id, wxString(), wxDefaultPosition, FromDIP(wxSize(60, -1)), wxTE_PROCESS_ENTER);
    row->Add(slider, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    diff_items->Add(row, 0, wxEXPAND);
  };
  number_row(_("Smoothing:"), smoothing_slider, kSmoothingSlider, smoothing_text, kSmoothingText);
  number_row(_("Gain:"), gain_slider, kGainSlider, gain_text, kGainText);
  number_labels.Fit();
  // A wheel turned over the page while a show runs must not change the log or the detector.
  for (wxWindow* control : {static_cast<wxWindow*>(severity_choice), static_cast<wxWindow*>(mask_alpha_slider),
                            static_cast<wxWindow*>(smoothing_slider), static_cast<wxWindow*>(gain_slider)}) {
    SwallowMouseWheel(control);
  }
  main->Add(diff, 0, wxEXPAND);

  auto* gesture = new wxStaticBoxSizer(wxVERTICAL, this, _("Gesture"));
  auto* gesture_items = BoxItems(gesture, wxVERTICAL);
  box = gesture->GetStaticBox();
  grab_check = check(box, kGrab, _("grab"));
  recording_check = check(box, kRecording, _("recording"));
  tempo_check = check(box, kTempo, _("tempo"));
  for (wxWindow* w : {static_cast<wxWindow*>(grab_check), static_cast<wxWindow*>(recording_check),
                      static_cast<wxWindow*>(tempo_check)}) {
    gesture_items->Add(w, 0, wxEXPAND);
  }
  main->Add(gesture, 0, wxEXPAND);

  disable_mask_check = check(this, wxID_ANY, _("Disable Mask for Visual Effect(Experimental)"));
  main->Add(disable_mask_check, 0, wxEXPAND);
  show_tutorial_check = check(this, wxID_ANY, _("Show Tutorial at startup"));
  main->Add(show_tutorial_check, 0, wxEXPAND);
  // `this->` is needed inside the lambda: a bare `config` would name the constructor's parameter,
  // which is not captured.
  disable_mask_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    const bool on = event.IsChecked();
    this->config->change([on](core::Config::Settings& s) { s.disable_mask_for_visual_effect = on; });
  });
  show_tutorial_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { this->config->show_welcome_dialog = event.IsChecked(); });

  LoadValues();
  SetSizer(main);
}

AdvancedSettingPanel::~AdvancedSettingPanel() = default;

void AdvancedSettingPanel::LoadValues() {
  const core::Config::Settings s = config->settings();
  // Emptied first, so a second call does not list the names twice. The index of a name is the
  // stored severity and is later cast to LogSeverity, so the order of the names carries meaning.
  severity_choice->Clear();
  for (const char* name : {"Verbose", "Debug", "Info", "Warning", "Error"}) severity_choice->Append(wxGetTranslation(name));
  severity_choice->SetSelection(config->logging.severity);
  auto_flush_check->SetValue(config->logging.auto_flush);
  camera_check->SetValue(s.visual.camera);
  wave_check->SetValue(s.visual.wave);
  effect_check->SetValue(s.visual.effect);
  mask_check->SetValue(s.visual.mask);
  mask_alpha_text->SetValue(wxString::Format("%d", s.visual.mask_alpha));
  // SetValue on the text field raises a text event, so OnMaskAlphaText has just run and stored the
  // clamped number. Reading the settings again, not the older copy `s`, gives the slider that
  // number: a stored 150 shows as 100 in both.
  mask_alpha_slider->SetValue(config->settings().visual.mask_alpha);
  gray_check->SetValue(s.visual.gray);
  diff_check->SetValue(s.visual.diff);
  diff_debug_check->SetValue(s.visual.diff_debug);
  hand_check->SetValue(s.visual.hand);
  UpdateMirrorControls();
  smoothing_text->SetValue(wxString::Format("%d", s.diff.smoothing));
  smoothing_slider->SetValue(config->settings().diff.smoothing);
  const float gain = config->settings().diff.gain;
  gain_text->SetValue(wxString::Format("%g", static_cast<double>(gain)));
  gain_slider->SetValue(static_cast<int>(gain * 10));
  grab_check->SetValue(s.gesture.grab);
  recording_check->SetValue(s.gesture.recording);
  tempo_check->SetValue(s.gesture.tempo);
  disable_mask_check->SetValue(s.disable_mask_for_visual_effect);
  show_tutorial_check->SetValue(config->show_welcome_dialog);
}

void AdvancedSettingPanel::OnSeverity(wxCommandEvent& event) {
  const int severity = event.GetSelection();
  config->logging.severity = severity;
  log::set_main_sink_threshold(static_cast<log::LogSeverity>(severity));
}

void AdvancedSettingPanel::OnAutoFlush(wxCommandEvent& event) {
  config->logging.auto_flush = event.IsChecked();
  // The main sink may be absent, in which case only the config changes. locked_backend holds the
  // sink's lock for this one call, as other threads may be writing log records.
  if (auto sink = log::main_sink()) sink->locked_backend()->auto_flush(event.IsChecked());
}

// Makes one handler per flag. The lambda captures the plain bool and not the event, so it does not
// depend on the event's lifetime; `field` is a path inside Settings such as visual.camera.
#define YOREVA_FLAG_HANDLER(name, field)                                                   \
  void AdvancedSettingPanel::name(wxCommandEvent& event) {                                 \
    const bool on = event.IsChecked();                                                     \
    config->change([on](core::Config::Settings& s) { s.field = on; });                     \
  }
YOREVA_FLAG_HANDLER(OnDebugCamera, visual.camera)
YOREVA_FLAG_HANDLER(OnDebugWave, visual.wave)
YOREVA_FLAG_HANDLER(OnDebugEffect, visual.effect)
YOREVA_FLAG_HANDLER(OnDebugMask, visual.mask)
YOREVA_FLAG_HANDLER(OnDebugGray, visual.gray)
YOREVA_FLAG_HANDLER(OnDebugDiff, visual.diff)
YOREVA_FLAG_HANDLER(OnDebugDiffDebug, visual.diff_debug)
YOREVA_FLAG_HANDLER(OnDebugHand, visual.hand)
YOREVA_FLAG_HANDLER(OnGrab, gesture.grab)
YOREVA_FLAG_HANDLER(OnRecording, gesture.recording)
YOREVA_FLAG_HANDLER(OnTempo, gesture.tempo)
#undef YOREVA_FLAG_HANDLER

void AdvancedSettingPanel::SetMaskAlpha(std::uint32_t value) {
  // Slider and text field both end up here: the value is clamped to 0..100, stored and written to
  // both controls. Typing 150 thus turns into 100 in the field itself.
  const std::uint32_t v = Clamp(value, 100);
  config->change([v](core::Config::Settings& s) { s.visual.mask_alpha = static_cast<std::int32_t>(v); });
  mask_alpha_slider->SetValue(static_cast<int>(v));
  // ChangeValue raises no text event; SetValue would call OnMaskAlphaText, and through it this
  // method, again.
  mask_alpha_text->ChangeValue(wxString::Format("%d", static_cast<int>(v)));
}

void AdvancedSettingPanel::SetSmoothing(std::uint32_t value) {
  const std::uint32_t v = Clamp(value, 20);
  config->change([v](core::Config::Settings& s) { s.diff.smoothing = static_cast<std::int32_t>(v); });
  smoothing_slider->SetValue(static_cast<int>(v));
  smoothing_text->ChangeValue(wxString::Format("%d", static_cast<int>(v)));
}

void AdvancedSettingPanel::OnMaskAlphaText(wxCommandEvent&) {
  std::uint32_t v = 0;
  // Runs on each edit, so text that is not a number yet, such as an emptied field, is passed over:
  // the setting keeps its last value and the field is left for the user to finish.
  if (ParseUnsigned(mask_alpha_text->GetValue(), &v)) SetMaskAlpha(v);
}

void AdvancedSettingPanel::OnMaskAlphaSlider(wxScrollEvent& event) {
  SetMaskAlpha(static_cast<std::uint32_t>(event.GetPosition()));
}

void AdvancedSettingPanel::OnSmoothingText(wxCommandEvent&) {
  std::uint32_t v = 0;
  if (ParseUnsigned(smoothing_text->GetValue(), &v)) SetSmoothing(v);
}

void AdvancedSettingPanel::OnSmoothingSlider(wxScrollEvent& event) {
  SetSmoothing(static_cast<std::uint32_t>(event.GetPosition()));
}

void AdvancedSettingPanel::StoreGain(float gain) {
  config->change([gain](core::Config::Settings& s) { s.diff.gain = gain; });
  // The difference module is given the gain directly, besides the config's copy; without a core
  // only the config is written.
  if (core) core->diff_module().set_gain(gain);
}

void AdvancedSettingPanel::OnGainText(wxCommandEvent&) {
  double value = 0;
  if (!gain_text->GetValue().ToCDouble(&value)) return;
  // The slider has only steps of a tenth and takes the truncated one: 0.25 puts it at 2 while 0.25
  // itself is stored. Setting a slider from code raises no scroll event, so OnGainSlider does not
  // overwrite the typed number.
  gain_slider->SetValue(static_cast<int>(std::trunc(value * 10.0)));
  StoreGain(static_cast<float>(value));
}

void AdvancedSettingPanel::OnGainSlider(wxScrollEvent& event) {
  // Position 15 gives 1.5. ChangeValue below keeps OnGainText from running for a text that the
  // slider has produced.
  const double x = event.GetPosition() * 0.1;
  gain_text->ChangeValue(wxString::Format("%g", x));
  StoreGain(static_cast<float>(x));
}

bool AdvancedSettingPanel::CameraMirror() const {
  if (!camera_model) return false;
  std::lock_guard<device::camera::CameraModel> lock(*camera_model);
  return camera_model->GetMirror();
}

void AdvancedSettingPanel::SetCameraMirror(bool mirror) {
  if (!camera_model) return;
  // The lock ends with this method, before UpdateMirrorControls takes it again through
  // CameraMirror. A value that is already set is not set again, which spares the model a needless
  // change.
  std::lock_guard<device::camera::CameraModel> lock(*camera_model);
  if (camera_model->GetMirror() != mirror) camera_model->SetMirror(mirror);
}

void AdvancedSettingPanel::OnNormal(wxCommandEvent&) {
  // This preset mirrors at the camera and leaves both screens unmirrored; OnLive moves the
  // mirroring from the camera to the main screen.
  SetCameraMirror(true);
  config->change([](core::Config::Settings& s) {
    s.mirror.main = false;
    s.mirror.ext = false;
  });
  UpdateMirrorControls();
}

void AdvancedSettingPanel::OnLive(wxCommandEvent&) {
  SetCameraMirror(false);
  config->change([](core::Config::Settings& s) {
    s.mirror.main = true;
    s.mirror.ext = false;
  });
  UpdateMirrorControls();
}

void AdvancedSettingPanel::OnCameraImage(wxCommandEvent& event) {
  // This flag lives in the camera model and not in the settings, so nothing is written to the
  // config here.
  SetCameraMirror(event.IsChecked());
  UpdateMirrorControls();
}

void AdvancedSettingPanel::OnMainScreen(wxCommandEvent& event) {
  const bool on = event.IsChecked();
  if (config->settings().mirror.main != on) config->change([on](core::Config::Settings& s) { s.mirror.main = on; });
  UpdateMirrorControls();
}

void AdvancedSettingPanel::OnExternalScreen(wxCommandEvent& event) {
  const bool on = event.IsChecked();
  config->change([on](core::Config::Settings& s) { s.mirror.ext = on; });
  UpdateMirrorControls();
}

void AdvancedSettingPanel::UpdateMirrorControls() {
  // Does nothing unless all six mirror controls exist, since they are refreshed as a set.
  if (!normal_radio || !live_radio || !custom_radio || !camera_image_check || !main_screen_check ||
      !external_screen_check) {
    return;
  }
  const core::Config::Settings s = config->settings();
  const bool camera = CameraMirror();
  // SetValue on check boxes and radio buttons raises no event, so refreshing them from within
  // their own handlers does not start those handlers again.
  camera_image_check->SetValue(camera);
  main_screen_check->SetValue(s.mirror.main);
  external_screen_check->SetValue(s.mirror.ext);
  // The radio button is derived from camera, main and external: on, off, off is Normal; off, on,
  // off is Live; any other mix is Custom. From Normal, ticking External Screen gives on, off, on
  // and so Custom.
  if (camera && !s.mirror.main && !s.mirror.ext) {
    normal_radio->SetValue(true);
  } else if (!camera && s.mirror.main && !s.mirror.ext) {
    live_radio->SetValue(true);
  } else {
    custom_radio->SetValue(true);
  }
}

}  // namespace yoreva::app
