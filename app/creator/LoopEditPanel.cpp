/*
 * Shows the loop of a session's scene as a waveform with beat, bar and tempo fields, volume and
 * pan knobs and a preview, and turns edits of the fields and the sound into commands. SetSession
 * binds the panel: it lets go of the old session and loop, connects to the new ones and refreshes
 * the widgets. Signals of the loop post an Update method to the GUI thread, which reads the loop
 * afresh. The session's slots merely leave a note, and PollSession has to be called regularly to
 * act on it. Menu choices and drops both bring a new sound in through SetSoundEntry.
 */
#include "app/creator/LoopEditPanel.h"

#include "app/App.h"
#include "app/FileDialogs.h"
#include "app/Images.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/ICommand.h"
#include "app/creator/SceneCommands.h"
#include "app/creator/SourceData.h"
#include "app/component/VolumeCtrl.h"
#include "common/logger/Logger.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "core/engine/SceneSession.h"
#include "core/engine/Session.h"
#include "core/io/ResourceLocator.h"
#include "core/media/SoundResource.h"
#include "core/model/Scene.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

namespace yoreva::app {
namespace {

constexpr int kIdPlay = 6001;
constexpr int kIdStop = 6002;

const wxColour kLabelBackground(49, 49, 51);
const wxColour kFieldBackground(25, 25, 26);

// For paths the user picks in the dialog or drops as files; entries dragged from a sound source
// come resolved already.
core::ResourceEntry Resolve(const std::wstring& path) {
  return core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
}

}  // namespace

// ----- the tempo field -----

wxString BPMHandler::GetText() {
  // Two decimals at most, without trailing zeros: 92.50 shows as "92.5" and 120.00 as "120".
  // Trimming needs a point in the text and stops at it, so the zeros of a whole number such as 100
  // are kept.
  wxString text = wxString::Format("%.2f", value_);
  if (text.Contains(".")) {
    while (text.EndsWith("0")) text.RemoveLast();
    if (text.EndsWith(".")) text.RemoveLast();
  }
  return text;
}

bool BPMHandler::Verify(double& value) {
  // Infinity and NaN are rejected, since clamping gives no usable tempo for a NaN. Other values
  // are corrected instead of refused: 12 becomes 30, and 120.456 becomes 120.46. Rounding cannot
  // leave the range, because both limits are whole numbers.
  if (!std::isfinite(value)) return false;
  value = std::round(std::clamp(value, 30.0, 300.0) * 100.0) / 100.0;
  return true;
}

// ----- the panel -----

wxBEGIN_EVENT_TABLE(LoopEditPanel, wxPanel)
  EVT_BUTTON(kIdPlay, LoopEditPanel::OnPlay)
  EVT_BUTTON(kIdStop, LoopEditPanel::OnStop)
  EVT_MENU(wxID_OPEN, LoopEditPanel::OnOpenAudioFile)
  EVT_MENU(wxID_CLEAR, LoopEditPanel::OnClear)
wxEND_EVENT_TABLE()

LoopEditPanel::LoopEditPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  // Set before the children are made: the labels and the waveform take their parent's colours.
  SetBackgroundColour(wxColour(72, 72, 74));
  SetForegroundColour(*wxWHITE);
  auto dip = [this](int v) { return FromDIP(v); };
  // The row runs from left to right: title, waveform above the fields, buttons, knobs. The
  // controls are children of the panel and are deleted with it; the nested sizers belong to the
  // row, which the panel owns after SetSizer.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->SetMinSize(dip(960), -1);
  row->AddSpacer(dip(19));

  auto* title = new wxBoxSizer(wxVERTICAL);
  title->AddSpacer(dip(14));
  title->Add(new ui::ywStaticText(this, _("Loop"), wxSize(dip(73), -1), wxALIGN_CENTRE_HORIZONTAL));
  row->Add(title);

  auto* middle = new wxBoxSizer(wxVERTICAL);
  middle->AddSpacer(dip(9));
  wave_ = new WaveView(this, wxID_ANY, wxDefaultPosition, wxSize(-1, dip(73)), 0, "wave view");
  middle->Add(wave_, 1, wxEXPAND);
  auto* fields = new wxBoxSizer(wxHORIZONTAL);
  auto label = [&](const wxString& text) {
    auto* l = new ui::ywStaticText(this, text, wxSize(dip(50), -1), wxALIGN_CENTRE_HORIZONTAL);
    l->SetBackgroundColour(kLabelBackground);
    fields->Add(l, 0, wxEXPAND);
  };
  auto field = [&](const wxString& name) {
    auto* f = new ui::ywTextCtrl();
    f->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(dip(43), -1), wxALIGN_CENTRE_HORIZONTAL, name);
    f->SetBackgroundColour(kFieldBackground);
    f->SetForegroundColour(*wxWHITE);
    fields->Add(f, 0, wxEXPAND);
    return f;
  };
  label(_("Beats"));
  beats_field_ = field("beats");
  fields->AddSpacer(dip(14));
  label(_("Bars"));
  bars_field_ = field("bars");
  fields->AddSpacer(dip(14));
  label(_("BPM"));
  bpm_field_ = field("bpm");
  fields->AddSpacer(dip(8));
  middle->Add(fields, 0, wxALIGN_RIGHT);
  middle->AddSpacer(dip(6));
  row->Add(middle, 1, wxEXPAND);
  row->AddSpacer(dip(5));

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto button = [&](int id, int w, int h, void (*draw)(cairo_t*)) {
    auto* b = new ui::ywButton(this, id, wxSize(dip(20), dip(29)), ui::ResIcon(w, h, draw), wxEmptyString);
    b->SetNormalColour(kFieldBackground);
    b->SetHoverColour(wxColour(147, 147, 153));
    b->SetSelectedColour(wxColour(39, 179, 238));
    buttons->Add(b);
  };
  buttons->AddSpacer(dip(17));
  button(kIdPlay, 7, 11, res::drawPlay);
  buttons->AddSpacer(dip(2));
  button(kIdStop, 9, 9, res::drawStop);
  buttons->AddSpacer(dip(31));
  row->Add(buttons);
  row->AddSpacer(dip(31));

  auto* knobs_column = new wxBoxSizer(wxVERTICAL);
  knobs_column->AddSpacer(dip(14));
  auto* knobs = new wxBoxSizer(wxHORIZONTAL);
  auto knob = [&](wxWindow* k, const wxString& text) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(k);
    column->AddStretchSpacer();
    column->Add(new ui::ywStaticText(this, text, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL), 0, wxEXPAND);
    knobs->Add(column, 0, wxEXPAND);
  };
  volume_ = new VolumeCtrl(this, wxSize(dip(67), dip(67)));
  pan_ = new PanCtrl(this, wxSize(dip(67), dip(67)));
  knob(volume_, _("Volume"));
  knobs->AddSpacer(dip(24));
  knob(pan_, _("Pan"));
  knobs_column->Add(knobs, 1, wxEXPAND);
  knobs_column->AddSpacer(dip(11));
  row->Add(knobs_column, 0, wxEXPAND);
  row->AddSpacer(dip(31));
  SetSizer(row);

  // The lower limit of 1 keeps a typed value from making the beat grid empty, which OnTick would
  // have to treat as no grid.
  beats_handler_ = std::make_shared<ui::ywTextCtrlRangeVerifier<int>>(1, 256);
  bars_handler_ = std::make_shared<ui::ywTextCtrlRangeVerifier<int>>(1, 256);
  bpm_handler_ = std::make_shared<BPMHandler>();
  beats_field_->SetHandler(beats_handler_);
  bars_field_->SetHandler(bars_handler_);
  bpm_field_->SetHandler(bpm_handler_);
  // The inner lambda captures nothing, so it converts to the plain function pointer ChangeLoopData
  // takes. The value travels as a double, which holds these small integers exactly.
  beats_connection_ = beats_handler_->value_changed.connect([this](int v) {
    ChangeLoopData([](core::Loop::LoopData& d, double x) { d.beats = int(x); }, v);
  });
  bars_connection_ = bars_handler_->value_changed.connect([this](int v) {
    ChangeLoopData([](core::Loop::LoopData& d, double x) { d.bars = int(x); }, v);
  });
  bpm_connection_ = bpm_handler_->value_changed.connect([this](double v) {
    ChangeLoopData([](core::Loop::LoopData& d, double x) { d.tempo = float(x); }, v);
    // The session gets the tempo at once, without waiting for the UpdateLoopData that a change of
    // the loop posts.
    ApplyTempo(float(v));
  });
  // Mouse events do not propagate from a child window to its parent, so they are bound on the
  // waveform itself.
  wave_->Bind(wxEVT_LEFT_DOWN, &LoopEditPanel::OnWaveLeftDown, this);
  wave_->Bind(wxEVT_LEFT_DCLICK, &LoopEditPanel::OnWaveLeftDClick, this);
  wave_->Bind(wxEVT_RIGHT_UP, &LoopEditPanel::OnWaveRightUp, this);
  drop_target_ = new DropTarget(this);
  // The window takes ownership of the drop target; `drop_target_` is a plain pointer that must not
  // be deleted.
  SetDropTarget(drop_target_);
  // Puts the widgets into their unbound state. This comes last because it uses the waveform,
  // fields, handlers and knobs made above.
  SetSession(nullptr);
}

LoopEditPanel::~LoopEditPanel() {
  // No call of the session's slots runs once they are disconnected under its mutex. The preview
  // takes its track out of the sampler as it goes.
  DisconnectUnder(session.get(), status_connection_, tick_connection_);
}

void LoopEditPanel::SetSession(const std::shared_ptr<core::Session>& bound) {
  StopPreview();
  wave_->SetPlayPosition(std::nullopt);
  // Open editors are finished while `session` is still the old one, so that a value being typed
  // goes to the loop it was typed for.
  for (ui::ywTextCtrl* f : {beats_field_, bars_field_, bpm_field_}) {
    if (f->editor() && f->editor()->IsShown()) {
      f->TransferDataFromWindow();
      f->EndEdit();
    }
  }
  // Must come before `session` is replaced, because the slots are disconnected under the old
  // session's mutex.
  DisconnectUnder(session.get(), status_connection_, tick_connection_);
  name_connection_.disconnect();
  loop_data_connection_.disconnect();
  sound_connection_.disconnect();
  // The quantize source is dropped with the session, so a caller has to set the new one after this
  // call, not before.
  SetQuantizeSource(nullptr);
  session = bound;
  // What the old session's slots stored and the poll has not taken yet is not shown.
  status_changed_.Take();
  tick_.Take();

  std::shared_ptr<core::Loop> loop;
  std::shared_ptr<core::Scene> scene;
  if (session) {
    // The lock spans reading the state and connecting the slots, so that a change signalled under
    // the same mutex cannot fall between the two.
    core::Session::Lock lock(*session);
    OnSessionStatus(session->GetStatus());
    status_connection_ = session->connect_status([this](core::Status) { status_changed_.Note(); });
    OnTick(session->position(lock).tick_data.tick);
    // Ticks come from scene sessions; with another kind of session the position read above is not
    // updated by ticks.
    if (auto scene_session = std::dynamic_pointer_cast<core::SceneSession>(session)) {
      tick_connection_ = scene_session->connect_tick([this](const core::TickData& tick) { tick_.Store(tick.tick); });
    }
    scene = session->GetScene();
    if (scene) loop = scene->loop;
  }
  loop_ = loop;

  if (loop_) {
    core::ItemLock lock(*loop_);
    wave_->SetCaption(loop_->name(lock));
    // The weak pointer expires with the panel. A posted call that runs after the panel is gone
    // finds it expired and does not touch `this`.
    const std::weak_ptr<int> alive = alive_;
    // The signal's argument is not passed on: the update reads `loop_` when it runs. Calls that
    // arrive late, or after a switch to another loop, therefore show the current state and not an
    // old value.
    auto post = [this, alive](void (LoopEditPanel::*update)()) {
      GuiThreadDispatcher([this, alive, update] {
        if (alive.lock()) (this->*update)();
      });
    };
    name_connection_ = loop_->connect_name(lock, [post](const std::wstring&) { post(&LoopEditPanel::UpdateName); });
    loop_data_connection_ =
        loop_->connect_loop_data_changed([post](const core::Loop::LoopData&) { post(&LoopEditPanel::UpdateLoopData); });
    sound_connection_ = loop_->connect_sound(lock, [post](const std::shared_ptr<core::SoundResource>&) {
      post(&LoopEditPanel::UpdateWave);
    });
    volume_->SetItem(loop_, scene);
    pan_->SetItem(loop_, scene);
  } else {
    volume_->SetItem(nullptr, nullptr);
    pan_->SetItem(nullptr, nullptr);
  }
  // These run without a loop too, and then clear the caption and waveform and show default loop
  // data.
  UpdateName();
  UpdateLoopData();
  UpdateWave();
}

void LoopEditPanel::SetQuantizeSource(const std::shared_ptr<core::QuantizeItemInterface>& source) {
  // Setting the same source again keeps the existing connection.
  if (source == quantize_source) return;
  quantize_source = source;
  quantize_connection_.disconnect();
  if (quantize_source) {
    const std::weak_ptr<int> alive = alive_;
    // The lock ends with this block, before UpdateQuantize takes it again for its own reading.
    core::ItemLock lock(*quantize_source);
    quantize_connection_ = quantize_source->connect_quantize(lock, [this, alive](const core::Quantize&) {
      GuiThreadDispatcher([this, alive] {
        if (alive.lock()) UpdateQuantize();
      });
    });
  }
  UpdateQuantize();
}

void LoopEditPanel::UpdateQuantize() {
  // The pattern is copied under the lock and handed to the waveform after its release. Without a
  // source it stays empty, which removes the old pattern.
  std::vector<bool> pattern;
  if (quantize_source) {
    core::ItemLock lock(*quantize_source);
    pattern = quantize_source->quantize(lock).bits;
  }
  wave_->SetQuantizePattern(pattern);
}

void LoopEditPanel::UpdateName() {
  std::wstring name;
  if (loop_) {
    core::ItemLock lock(*loop_);
    name = loop_->name(lock);
  }
  wave_->SetCaption(name);
}

void LoopEditPanel::UpdateLoopData() {
  core::Loop::LoopData data;
  if (loop_) {
    core::ItemLock lock(*loop_);
    data = loop_->loop_data;
  }
  shown_ = data;
  // The grid takes the beats of the whole loop and the beats of one bar: 4 beats and 2 bars give 8
  // and 4.
  wave_->SetBeatGrid(WaveView::BeatGrid{data.beats * data.bars, data.beats});
  beats_handler_->SetValue(data.beats);
  bars_handler_->SetValue(data.bars);
  bpm_handler_->SetValue(data.tempo);
  // Only a loop's own tempo reaches the session: none, or one of 0, would divide by zero there.
  if (loop_) ApplyTempo(data.tempo);
}

void LoopEditPanel::ApplyTempo(float tempo) {
  // Written as a negated comparison so that a NaN is turned away along with 0 and negative tempos.
  if (!session || !loop_ || !(tempo > 0.0f)) return;
  core::Session::Lock lock(*session);
  session->set_tempo(tempo);
}

void LoopEditPanel::UpdateWave() {
  // Stays empty without a loop or a sound, so that the waveform of the previous one does not
  // remain.
  core::AudioData audio;
  if (loop_) {
    core::ItemLock lock(*loop_);
    if (const std::shared_ptr<core::SoundResource> sound = loop_->sound(lock)) audio = sound->audio;
  }
  wave_->SetAudioData(audio);
}

// `apply` changes one field of a copy and the command carries the whole copy, so the other two
// keep their values: with 4 beats, 2 bars and tempo 120, typing 3 beats asks for 3, 2 and 120. The
// loop itself is not written here.
void LoopEditPanel::ChangeLoopData(void (*apply)(core::Loop::LoopData&, double), double value) {
  if (!session) return;
  const std::shared_ptr<core::Scene> scene = session->GetScene();
  if (!scene || !scene->loop) return;
  const std::shared_ptr<core::Loop> loop = scene->loop;
  // Held from reading the data until the command has run, so that no other holder of the lock can
  // change the loop in between.
  core::ItemLock lock(*loop);
  core::Loop::LoopData data = loop->loop_data;
  apply(data, value);
  // No command means there is nothing to execute.
  if (auto command = MakeLoopDataCommand(scene, data)) ExecuteCommand(this, command);
}

void LoopEditPanel::SetSoundEntry(const core::ResourceEntry& entry) {
  // The preview plays the sound about to be replaced, so it ends first, even where no session is
  // bound.
  StopPreview();
  if (!session) return;
  const std::shared_ptr<core::Scene> scene = session->GetScene();
  if (auto command = MakeLoopSoundCommand(scene, entry)) ExecuteCommand(this, command);
}

void LoopEditPanel::Clear() {
  if (!session) return;
  const std::shared_ptr<core::Scene> scene = session->GetScene();
  if (auto command = MakeLoopClearCommand(scene)) ExecuteCommand(this, command);
}

// ----- preview -----

void LoopEditPanel::StopPreview() { preview_.Stop(); }

// Starts again from the play marker, ending a running preview first. The loop stays locked while
// its sound and playback audio are fetched and handed over, so that both belong to the same state.
void LoopEditPanel::StartPreview() {
  StopPreview();
  if (!loop_ || !sampler) return;
  core::ItemLock lock(*loop_);
  const std::shared_ptr<core::SoundResource> sound = loop_->sound(lock);
  const core::AudioData source = sound ? sound->audio : core::AudioData();
  const core::AudioData playback = loop_->audio_data(lock);
  // Both forms are needed: the playback audio is what sounds, and the source's sample rate goes
  // along with it. If either is empty, nothing starts.
  if (!source.samples || source.frames <= 0 || !playback.samples || playback.samplerate == 0) return;
  preview_.Start(*sampler, {playback, source.samplerate, 0, loop_, wave_->play_marker()});
}

void LoopEditPanel::OnSessionStatus(core::Status status) {
  // A repeated status is ignored, so it neither stops a preview nor causes a repaint.
  if (status == status_) return;
  status_ = status;
  // The preview gives way as soon as the session plays or waits for its sync, so that the loop is
  // not heard twice.
  if (status == core::Status::Play || status == core::Status::SyncReady) StopPreview();
  if (status == core::Status::Stop) wave_->SetPlayPosition(std::nullopt);
  Refresh();
}

void LoopEditPanel::OnTick(std::int64_t tick) {
  const std::optional<WaveView::BeatGrid> grid = wave_->beat_grid();
  // The position is a fraction of the loop at 24 ticks to the beat. With 4 beats and 4 bars the
  // loop has 16 * 24 = 384 ticks, so tick 96 lies at 0.25. An empty grid would divide by zero and
  // shows no position instead.
  if (grid && grid->total != 0)
    wave_->SetPlayPosition(float(tick) / float(std::int64_t(grid->total) * 24));
  else
    wave_->SetPlayPosition(std::nullopt);
}

void LoopEditPanel::PollSession() {
  // Index 0 is the tick and index 1 the status, as the lambda below expects.
  const std::array<std::uint32_t, 2> stamps{tick_.Pending(), status_changed_.Pending()};
  // The order of arrival matters: were a tick from before a stop handled after it, the position
  // that the stop removed would come back.
  InStampOrder(stamps, [this](std::size_t i) {
    if (i == 0) {
      OnTick(tick_.Take());
      return;
    }
    // The note says only that the status changed. The status itself is read from the session, so
    // several changes between two polls end in the latest one.
    status_changed_.Take();
    if (session) OnSessionStatus(session->GetStatus());
  });
}

void LoopEditPanel::OnPlay(wxCommandEvent&) {
  // The preview is refused unless the session is stopped, the counterpart to OnSessionStatus
  // ending it when playback begins.
  if (status_ == core::Status::Stop) StartPreview();
}

void LoopEditPanel::OnStop(wxCommandEvent&) { StopPreview(); }

void LoopEditPanel::OnWaveLeftDown(wxMouseEvent& event) {
  StopPreview();
  // Skipping lets the waveform's own handling of the click go on.
  event.Skip();
}

void LoopEditPanel::OnWaveLeftDClick(wxMouseEvent& event) {
  if (status_ == core::Status::Stop) StartPreview();
  event.Skip();
}

void LoopEditPanel::OnWaveRightUp(wxMouseEvent& event) {
  if (!loop_) return;
  wxMenu menu;
  menu.Append(wxID_OPEN, _("Open audio file"));
  menu.Append(wxID_CLEAR, _("Clear"));
  // The event's position is relative to the waveform, while PopupMenu expects the panel's
  // coordinates. The panel shows the menu, so the choices reach its event table.
  PopupMenu(&menu, ScreenToClient(wave_->ClientToScreen(event.GetPosition())));
}

void LoopEditPanel::OnOpenAudioFile(wxCommandEvent&) {
  const std::wstring path = OpenAudioFileDialog(this);
  // An empty path means no file was chosen and leaves the loop as it is.
  if (!path.empty()) SetSoundEntry(Resolve(path));
}

void LoopEditPanel::OnClear(wxCommandEvent&) { Clear(); }

// ----- drops -----

LoopEditPanel::DropTarget::DropTarget(LoopEditPanel* panel)
    : panel_(panel),
      composite_(new wxDataObjectComposite),
      files_(new wxFileDataObject),
      sounds_(new SoundSourceDataObject) {
  // The composite owns both data objects and the drop target owns the composite, so the plain
  // pointers stay valid as long as the target. Files are the preferred format.
  composite_->Add(files_, true);
  composite_->Add(sounds_);
  SetDataObject(composite_);
}

wxDragResult LoopEditPanel::DropTarget::DragOverFiles(const wxArrayString& files) const {
  // The first file alone decides; any others in the same drag are ignored, here and at the drop.
  if (!panel_ || files.empty()) return wxDragNone;
  return IsSoundFile(files[0].ToStdWstring()) ? wxDragCopy : wxDragNone;
}

wxDragResult LoopEditPanel::DropTarget::DropFiles(const wxArrayString& files, wxDragResult suggested) {
  // The drop is judged again, because OnDragOver may have accepted files whose names it could not
  // see yet.
  if (DragOverFiles(files) == wxDragNone) return wxDragNone;
  panel_->SetSoundEntry(Resolve(files[0].ToStdWstring()));
  return suggested;
}

wxDragResult LoopEditPanel::DropTarget::DragOverSource(const std::shared_ptr<SoundSourceData>& source) const {
  return panel_ && source ? wxDragCopy : wxDragNone;
}

wxDragResult LoopEditPanel::DropTarget::DropSource(const std::shared_ptr<SoundSourceData>& source,
                                                   wxDragResult suggested) {
  if (DragOverSource(source) == wxDragNone) return wxDragNone;
  panel_->SetSoundEntry(source->entry);
  return suggested;
}

wxDragResult LoopEditPanel::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!GetDropData(*this)) {
    // Files from another program show their names only at the drop, where they are judged.
    return GetMatchingPair() == files_->GetFormat() && panel_ ? wxDragCopy : wxDragNone;
  }
  // The composite tells which of its two objects received the data; the other one may still hold
  // an earlier drag's.
  if (composite_->GetReceivedFormat() == files_->GetFormat()) return DragOverFiles(files_->GetFilenames());
  if (composite_->GetReceivedFormat() == sounds_->GetFormat()) return DragOverSource(sounds_->GetSource());
  return wxDragNone;
}

wxDragResult LoopEditPanel::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  LOG(log::Debug, "OnData %d %d", x, y);
  // The data objects are filled by this call, so nothing may be read from them before it succeeds.
  if (!GetDropData(*this)) return wxDragNone;
  if (composite_->GetReceivedFormat() == files_->GetFormat()) return DropFiles(files_->GetFilenames(), suggested);
  if (composite_->GetReceivedFormat() == sounds_->GetFormat()) return DropSource(sounds_->GetSource(), suggested);
  return wxDragNone;
}

}  // namespace yoreva::app
