/*
 * Builds the song creator's panels around the stage, binds them to the open song and switches them
 * between scene and timeline editing. SetProject hands the model to the panels, OnScenesChanged
 * rebuilds the scene rows, and SelectScene gives one scene to the project and the editors. Panel
 * events lead back into SelectScene, the paste methods and the tab switches. The model's scene
 * signal only queues a rebuild, and `scene_cache` keeps the last list seen, so that a neighbour
 * can be found when the edited scene disappears.
 */
#include "app/CreatorUI.h"

#include "app/DeviceManager.h"
#include "app/FileDialogs.h"
#include "app/Images.h"
#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/MixerPanel.h"
#include "app/component/Player.h"
#include "app/component/TimelineView.h"
#include "app/creator/DetailEditPanel.h"
#include "app/creator/ImageSourcePanel.h"
#include "app/creator/ItemsAddCommand.h"
#include "app/component/KeyEventCtrl.h"
#include "app/creator/LoopEditPanel.h"
#include "app/component/MidiEventCtrl.h"
#include "app/creator/MidiSourcePanel.h"
#include "app/creator/SceneSelectPanel.h"
#include "app/creator/SceneSourcePanel.h"
#include "app/creator/ShaderSettingDialog.h"
#include "app/creator/SoundSourcePanel.h"
#include "app/creator/TimelineCommands.h"
#include "app/creator/TimelineEditPanel.h"
#include "app/creator/VisualEffectDialog.h"
#include "app/creator/VisualEffectEditPanel.h"
#include "app/creator/VisualEffectSourcePanel.h"
#include "common/ui/ywButton.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/midi/MidiModel.h"

#include <wx/intl.h>

#include <algorithm>
#include <mutex>

namespace yoreva::app {

namespace {

constexpr int kGap = 5;

// A tab of one of the two side columns.
ui::ywButton* MakeTab(wxWindow* column, int id, const wxString& label, const ui::ResIcon& picture) {
  auto* tab = new ui::ywButton(column, id, column->FromDIP(wxSize(100, 26)), picture, label, 5, "button");
  tab->SetNormalColour(colours::kDarkBackground);
  tab->SetHoverColour(colours::kHoverGrey);
  tab->SetSelectedColour(colours::kAccentBlue);
  tab->SetForegroundColour(*wxWHITE);
  return tab;
}

wxPanel* MakeContainer(wxWindow* parent, const wxSize& size) {
  // The parent window owns the panel and deletes it. A dimension of -1 in `size` leaves that
  // direction to the layout.
  return new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
}

void Select(ui::ywButton* tab, bool selected) {
  // Skips the repaint when the state does not change.
  if (tab->IsSelected() == selected) return;
  tab->SetSelected(selected);
  tab->Refresh();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CreatorUI, YorevaUIHandler)
  YOREVA_EVT_SESSION_STATUS(wxID_ANY, CreatorUI::OnSessionStatus)
  YOREVA_EVT_SCENE_SELECT(wxID_ANY, CreatorUI::OnSceneSelect)
  YOREVA_EVT_ITEMS_SELECTED(wxID_ANY, CreatorUI::OnItemsSelected)
  YOREVA_EVT_TIMELINE_SELECT(wxID_ANY, CreatorUI::OnTimelineSelect)
  YOREVA_EVT_ITEMS_COPY(wxID_ANY, CreatorUI::OnItemsCopy)
  YOREVA_EVT_ITEMS_PASTE(wxID_ANY, CreatorUI::OnItemsPaste)
  EVT_BUTTON(kIdImageTab, CreatorUI::OnTab)
  EVT_BUTTON(kIdEffectTab, CreatorUI::OnTab)
  EVT_BUTTON(kIdSoundTab, CreatorUI::OnTab)
  EVT_BUTTON(kIdMidiTab, CreatorUI::OnTab)
  EVT_MENU(kIdShowEffects, CreatorUI::OnShowEffects)
  EVT_MENU(kIdShaderSettings, CreatorUI::OnShaderSettings)
  EVT_MENU(kIdVisualEffectDialog, CreatorUI::OnVisualEffectDialog)
wxEND_EVENT_TABLE()
// clang-format on

CreatorUI::CreatorUI(wxWindow* main_frame, PlayerHolder* stage_holder, std::shared_ptr<core::Core> engine,
                     const std::shared_ptr<DeviceManager>& devices)
    : YorevaUIHandler(std::move(engine)), holder(stage_holder), frame(main_frame) {
  // Without an engine the sampler and the MIDI tracker are handed to the panels as null.
  const std::shared_ptr<core::AudioSampler> sampler = core ? core->sampler() : nullptr;

  // These panels are children of the frame, which owns them. The pointers kept here are plain
  // references, and the destructor deletes none of them.
  scene_list = new SceneSelectPanel(frame, frame->FromDIP(wxSize(160, -1)), "panel");
  scene_palette = new SceneSourcePanel(frame, frame->FromDIP(wxSize(189, -1)), "panel");

  image_column = MakeContainer(frame, frame->FromDIP(wxSize(223, -1)));
  image_palette = new ImageSourcePanel(image_column, wxDefaultPosition, "image source");
  effect_palette = new VisualEffectSourcePanel(image_column);
  image_tab = MakeTab(image_column, kIdImageTab, _("Image"), ui::ResIcon(15, 15, res::drawImageTab));
  effect_tab = MakeTab(image_column, kIdEffectTab, _("Effect"), ui::ResIcon(19, 11, res::drawEffectTab));
  auto* image_tabs = new wxBoxSizer(wxHORIZONTAL);
  image_tabs->SetMinSize(image_column->FromDIP(wxSize(-1, 26)));
  image_tabs->Add(image_tab, 0, wxEXPAND);
  image_tabs->Add(effect_tab, 0, wxEXPAND);
  // At a scale of 1 the two tabs of 100 and this gap of 23 add up to the column's width of 223.
  image_tabs->AddSpacer(23);
  auto* image_layout = new wxBoxSizer(wxVERTICAL);
  image_layout->Add(image_tabs, 0, wxEXPAND);
  // Both palettes get the same stretch factor, but only one is visible at a time. The sizer
  // ignores hidden windows, so the visible one fills the rest of the column. The sound column and
  // the detail area work the same way.
  image_layout->Add(image_palette, 1, wxEXPAND);
  image_layout->Add(effect_palette, 1, wxEXPAND);
  image_column->SetSizer(image_layout);

  sound_column = MakeContainer(frame, frame->FromDIP(wxSize(223, -1)));
  sound_palette = new SoundSourcePanel(sound_column);
  sound_palette->sampler = sampler;
  midi_palette = new MidiSourcePanel(sound_column);
  sound_tab = MakeTab(sound_column, kIdSoundTab, _("Sound"), ui::ResIcon(18, 16, res::drawSoundTab));
  midi_tab = MakeTab(sound_column, kIdMidiTab, _("MIDI"), ui::ResIcon(16, 16, res::drawMidiTab));
  midi_tab->SetBackgroundColour(*wxBLACK);
  auto* sound_tabs = new wxBoxSizer(wxHORIZONTAL);
  sound_tabs->Add(sound_tab, 0, wxEXPAND);
  sound_tabs->Add(midi_tab, 0, wxEXPAND);
  auto* sound_layout = new wxBoxSizer(wxVERTICAL);
  sound_layout->Add(sound_tabs, 0, wxEXPAND);
  sound_layout->Add(sound_palette, 1, wxEXPAND);
  sound_layout->Add(midi_palette, 1, wxEXPAND);
  sound_column->SetSizer(sound_layout);

  loop_editor = new LoopEditPanel(frame);
  loop_editor->sampler = sampler;

  detail_area = MakeContainer(frame, frame->FromDIP(wxSize(-1, 116)));
  detail_editor = new DetailEditPanel(detail_area);
  detail_editor->sampler = sampler;
  detail_editor->tracker = core ? core->midi_tracker() : nullptr;
  effect_editor = new VisualEffectEditPanel(detail_area);
  auto* detail_layout = new wxBoxSizer(wxHORIZONTAL);
  detail_layout->Add(detail_editor, 1, wxEXPAND);
  detail_layout->Add(effect_editor, 1, wxEXPAND);
  detail_area->SetSizer(detail_layout);

  timeline_editor = new TimelineEditPanel(frame);
  timeline_editor->midi_ctrl->SetMidiModel(devices ? devices->midi_model : nullptr);
  mixer = new MixerPanel(frame);

  // The first view, Image and Sound, is set directly, because ShowImageOrEffect and
  // ShowSoundOrMidi return early when asked for the tab already recorded.
  image_tab->SetSelected(true);
  sound_tab->SetSelected(true);
  effect_palette->Hide();
  midi_palette->Hide();
  effect_editor->Hide();

  // The slot writes to the sound palette, so the connection is made only after that panel exists.
  if (core) {
    audio_info_connection =
        core->ConnectWithCurrent([this](const core::AudioInfo& info) { AudioInfoSlot(info); });
  }
}

CreatorUI::~CreatorUI() {
  // Both slots capture `this`, so they are disconnected before any member goes away. The two
  // dialogs are only forgotten here: they were created with the frame as their parent, and it
  // destroys them.
  scenes_connection.disconnect();
  audio_info_connection.disconnect();
  project.reset();
  scene_cache.clear();
  shader_settings_dialog = nullptr;
  effect_dialog = nullptr;
}

// The same eight windows that SetEditTarget shows or hides. Palettes and editors inside a column
// or the detail area are left out, since they follow their container. A new top-level panel needs
// an entry here and in SetEditTarget.
std::vector<wxWindow*> CreatorUI::Panels() const {
  return {scene_list, loop_editor, image_column, sound_column, detail_area, scene_palette, timeline_editor, mixer};
}

// --- projects ----------------------------------------------------------------------------------

std::shared_ptr<Project> CreatorUI::NewProject() { return CreatorProject::New(core); }

std::shared_ptr<Project> CreatorUI::LoadProject(const std::wstring& name, const std::wstring& folder,
                                                const std::wstring& path, bool readonly,
                                                const ProjectProgress& progress) {
  return CreatorProject::Load(core, name, folder, path, readonly, progress);
}

std::wstring CreatorUI::AskSavePath(wxWindow* parent) {
  // Without a song there is no folder or name to suggest, and the result is the empty path.
  if (!project) return {};
  return SaveSongFileDialog(parent, project->GetFolder(), project->GetName());
}

std::wstring CreatorUI::AskOpenPath(wxWindow* parent) { return OpenSongFileDialog(parent); }

void CreatorUI::SetProject(const std::shared_ptr<Project>& given) {
  // A project of another kind casts to null and is handled like closing the song: the panels lose
  // their model and the rows become empty.
  const std::shared_ptr<CreatorProject> next = std::dynamic_pointer_cast<CreatorProject>(given);
  scene_cache.clear();
  // The old song's signal is cut before the new one is bound, so that its changes no longer queue
  // rebuilds.
  scenes_connection.disconnect();

  std::shared_ptr<core::Scene> first;
  const std::shared_ptr<core::Model> model = next ? next->model : nullptr;
  if (model) {
    // Copying the list and connecting to the signal happen under one lock, so a change made under
    // that lock cannot fall between the two and be missed.
    std::lock_guard<std::recursive_mutex> lock(model->mutex);
    if (!model->scenes.empty()) first = model->scenes.front();
    scene_cache = model->scenes;
    scenes_connection = model->scenes_changed.connect([this](const core::Model::SceneList&) { ScenesSlot(); });
  }
  // The editing mode belongs to the window and outlives the song, so a newly opened song takes
  // over the mode now in use.
  if (next) next->SetEditTarget(edit_target);

  scene_list->model = model;
  scene_palette->model = model;
  mixer->SetModel(model);
  // Must be set before OnScenesChanged and SelectScene below, which both read `project` rather
  // than the argument.
  project = next;

  if (shader_settings_dialog) {
    shader_settings_dialog->UpdateTitle(project ? project->GetName() : std::wstring(),
                                        shader_settings_dialog->scene_title);
    shader_settings_dialog->Load(model);
  }
  if (effect_dialog) effect_dialog->SetModel(model);

  // This call rebuilds the rows and selects the project's own scene if the model lists it. The
  // next call then moves the selection to the first scene, or to none in an empty song.
  OnScenesChanged();
  SelectScene(first);
  // A project bound again after another was closed brings its session back to the engine.
  if (project && project->session && core) core->setSession(core::ui_thread_tag(), project->session);
}

// The signal can arrive while the model is locked and in the middle of a change, so the work is
// queued for the GUI thread. Several changes in a row queue several rebuilds, each reading the
// list as it stands by then.
void CreatorUI::ScenesSlot() { CallAfter(&CreatorUI::OnScenesChanged); }

void CreatorUI::AudioInfoSlot(const core::AudioInfo& info) { sound_palette->sample_rate = info.output_sample_rate; }

std::vector<std::shared_ptr<core::Scene>> CreatorUI::RemoveStaleScenes(
    const std::vector<std::shared_ptr<core::Scene>>& old, const std::shared_ptr<core::Scene>& edited,
    const std::vector<std::shared_ptr<core::Scene>>& scenes) {
  // Keeps the old order and drops removed scenes, except the edited one, whose place is still
  // needed. With old scenes A B C D, B edited and only A and D left, the result is A B D, which
  // makes D the next neighbour.
  std::vector<std::shared_ptr<core::Scene>> kept;
  for (const auto& scene : old) {
    if (scene == edited || std::find(scenes.begin(), scenes.end(), scene) != scenes.end()) kept.push_back(scene);
  }
  return kept;
}

void CreatorUI::OnScenesChanged() {
  // The previous list is needed to see where a removed scene stood; the model no longer knows.
  const std::vector<std::shared_ptr<core::Scene>> old = std::move(scene_cache);
  scene_cache.clear();
  std::shared_ptr<core::Scene> chosen;
  if (project && project->model) {
    const std::shared_ptr<core::Model>& model = project->model;
    std::lock_guard<std::recursive_mutex> lock(model->mutex);
    const std::shared_ptr<core::Scene>& edited = project->scene;
    // An edited scene that is still listed stays selected, even if it has moved.
    if (std::find(model->scenes.begin(), model->scenes.end(), edited) != model->scenes.end()) {
      chosen = edited;
    } else if (edited) {
      // The edited scene is gone, so a surviving neighbour replaces it, the following one first.
      // From A B C, removing B selects C and removing C selects B. Nothing is chosen when no
      // neighbour survives or the scene was not in the old list.
      const std::vector<std::shared_ptr<core::Scene>> kept = RemoveStaleScenes(old, edited, model->scenes);
      const auto at = std::find(kept.begin(), kept.end(), edited);
      if (at != kept.end()) {
        if (at + 1 != kept.end()) {
          chosen = *(at + 1);
        } else if (at != kept.begin()) {
          chosen = *(at - 1);
        }
      }
    }
    scene_cache = model->scenes;
  }

  // The rows come from the copy, after the model's lock has been released. Without a project the
  // copy is empty and both lists are cleared.
  scene_list->rows.clear();
  scene_palette->rows.clear();
  for (const auto& scene : scene_cache) {
    scene_list->rows.push_back({scene, wxRect()});
    scene_palette->rows.push_back({scene, wxRect()});
  }
  scene_list->ScrollToSelection();
  scene_list->UpdateLayout();
  scene_palette->UpdateLayout();
  SelectScene(chosen);
}

void CreatorUI::SelectScene(const std::shared_ptr<core::Scene>& scene) {
  if (!project) {
    // No song: nothing shows a scene, and no effect window changes the song that went.
    effect_palette->SetScene(nullptr);
    effect_editor->SetScene(nullptr);
    if (shader_settings_dialog) shader_settings_dialog->UpdateControls(nullptr);
    if (effect_dialog) effect_dialog->SetScene(nullptr);
    return;
  }
  // The project takes the scene first; only then is the engine asked for its session and the
  // editors are updated. `scene` may be null, which clears the selection.
  project->SetScene(scene);
  scene_list->SetSelection(scene);
  // The cast gives null when the engine runs a timeline session or there is no engine, and the
  // loop editor is then left without a session.
  loop_editor->SetSession(std::dynamic_pointer_cast<core::SceneSession>(core ? core->GetSession() : nullptr));
  effect_palette->SetScene(scene);
  effect_editor->SetScene(scene);
  if (shader_settings_dialog) shader_settings_dialog->UpdateControls(scene);
  if (effect_dialog) effect_dialog->SetScene(scene);
}

// --- view --------------------------------------------------------------------------------------

wxBoxSizer* CreatorUI::BuildLayout(wxWindow*, wxWindow* stage_holder) {
  // The spare height goes to the row with the stage, and the spare width within that row to the
  // stage itself; the other parts keep their own size. The scene palette, the timeline editor and
  // the mixer are not placed by this sizer.
  auto* stage_row = new wxBoxSizer(wxHORIZONTAL);
  stage_row->Add(image_column, 0, wxEXPAND | wxBOTTOM, kGap);
  stage_row->Add(stage_holder, 1, wxEXPAND);
  stage_row->Add(sound_column, 0, wxEXPAND | wxBOTTOM, kGap);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(loop_editor, 0, wxEXPAND);
  column->Add(stage_row, 1, wxEXPAND);
  column->Add(detail_area, 0, wxEXPAND);
  auto* layout = new wxBoxSizer(wxHORIZONTAL);
  layout->AddSpacer(kGap);
  layout->Add(scene_list, 0, wxEXPAND);
  layout->AddSpacer(kGap);
  layout->Add(column, 1, wxEXPAND);
  layout->AddSpacer(kGap);
  return layout;
}

void CreatorUI::SetEditTarget(std::int32_t mode) {
  // Mode 0 shows the five scene-editing panels and mode 1 the three timeline panels; another value
  // would hide all eight. The project switches first, because BindSessionPanels at the end reads
  // the engine's current session.
  if (project) project->SetEditTarget(mode);
  if (holder) holder->ShowTimeDisplay(mode == 1);
  for (wxWindow* panel : {static_cast<wxWindow*>(scene_list), static_cast<wxWindow*>(loop_editor),
                          static_cast<wxWindow*>(image_column), static_cast<wxWindow*>(sound_column),
                          static_cast<wxWindow*>(detail_area)}) {
    panel->Show(mode == 0);
  }
  for (wxWindow* panel : {static_cast<wxWindow*>(scene_palette), static_cast<wxWindow*>(timeline_editor),
                          static_cast<wxWindow*>(mixer)}) {
    panel->Show(mode == 1);
  }
  // Remembered even without a song, so that SetProject can pass it to the next one.
  edit_target = mode;
  BindSessionPanels();
}

void CreatorUI::BindSessionPanels() {
  // Each editor accepts one kind of session and receives null when the engine's session is of the
  // other kind. Without a song both are unbound, even if the engine still holds a session.
  const std::shared_ptr<core::Session> session = project && core ? core->GetSession() : nullptr;
  loop_editor->SetSession(std::dynamic_pointer_cast<core::SceneSession>(session));
  timeline_editor->SetTimeline(std::dynamic_pointer_cast<core::TimelineSession>(session));
}

void CreatorUI::ShowImageOrEffect(int tab) {
  // Also keeps a repeated request, such as selecting one item after another, from laying the
  // columns out again.
  if (image_effect_tab == tab) return;
  image_effect_tab = tab;
  Select(image_tab, tab == 0);
  Select(effect_tab, tab == 1);
  // The palette in the side column and the editor below the stage change as a pair, so the detail
  // area always matches the chosen tab. Both containers are laid out again because showing or
  // hiding a child does not move its siblings.
  image_palette->Show(tab == 0);
  detail_editor->Show(tab == 0);
  effect_palette->Show(tab == 1);
  effect_editor->Show(tab == 1);
  image_column->Layout();
  detail_area->Layout();
}

void CreatorUI::ShowSoundOrMidi(int tab) {
  if (sound_midi_tab == tab) return;
  sound_midi_tab = tab;
  Select(sound_tab, tab == 0);
  Select(midi_tab, tab == 1);
  // Only the palette changes here; this pair of tabs has no editor in the detail area.
  sound_palette->Show(tab == 0);
  midi_palette->Show(tab == 1);
  sound_column->Layout();
}

// --- copy, paste and selections ----------------------------------------------------------------

void CreatorUI::Copy() {
  if (!project) return;
  if (edit_target == CreatorProject::kScene) {
    const std::shared_ptr<core::Session>& session = project->session;
    if (!session || !session->ui_layer()) return;
    const core::ItemSelection selection = session->ui_layer()->selection();
    // An empty selection leaves the earlier clipboard contents in place.
    if (selection.HasItems()) project->SetClipboard(selection.items);
  } else if (edit_target == CreatorProject::kTimeline) {
    project->CopyCues();
  }
}

void CreatorUI::Paste() {
  if (!project) return;
  if (edit_target == CreatorProject::kScene) {
    PasteItems(std::nullopt);
  } else if (edit_target == CreatorProject::kTimeline) {
    PasteCues();
  }
}

void CreatorUI::PasteItems(const std::optional<cv::Point2f>& point) {
  // Repeats the mode test made in Paste, because the stage's paste event comes here directly.
  // `point` is empty for the plain paste command and holds the event's position otherwise.
  if (!project || edit_target != CreatorProject::kScene || !project->session || !project->session->ui_layer()) return;
  const std::shared_ptr<core::Scene> scene = project->session->GetScene();
  const core::ItemSelection::ItemList clipboard = project->item_clipboard.items;
  const std::shared_ptr<ItemsAddCommand> command = CreateItemsAddCommand(scene, clipboard, point);
  // No command means there is nothing to add, and the current selection stays.
  if (!command) return;
  ExecuteCommand(frame, command);
  // The pasted items replace the selection, so the next edit acts on them and not on their
  // originals.
  ApplySelection(SelectionChange{SelectionChange::kSet, command->items()});
}

void CreatorUI::PasteCues() {
  if (!project || edit_target != CreatorProject::kTimeline) return;
  // The insertion place is read before the command runs, because the command changes the timeline
  // and the selection is replaced afterwards.
  const TimelineSelection::Cue before = timeline_editor->timeline_view->GetInsertBeforeCue();
  if (!project->model || !project->model->timeline) return;
  const core::Timeline::CueList cues(project->cue_clipboard.begin(), project->cue_clipboard.end());
  const std::shared_ptr<TimelineAddCommand> command =
      CreateTimelineSequenceCommand(project->model->timeline, cues, before);
  if (!command) return;
  ExecuteCommand(frame, command);
  ApplySelection(SelectionChange{SelectionChange::kSet, command->selection});

  const auto session = std::dynamic_pointer_cast<core::TimelineSession>(project->session);
  const TimelineSelection::Cue& first = command->selection.first;
  // The cues are already pasted at this point; without a timeline session or a first cue only the
  // jump to them is left out.
  if (!session || !first) return;
  std::int64_t beat = 0;
  {
    // The cue's lock ends with this block, before the session is locked, so the two are not held
    // together.
    core::ItemLock lock(*first);
    beat = first->span.first_beat;
  }
  core::Session::Lock lock(*session);
  // Moves the session to the start of the first pasted cue, converting beats to ticks: a cue at
  // beat 8 gives 8 * kTicksPerBeat. The beat is held in 64 bits, so the product is not computed in
  // 32.
  session->seek(lock, beat * core::kTicksPerBeat);
}

void CreatorUI::ApplySelection(const SelectionChange& change) {
  const std::shared_ptr<core::Session> session = project ? project->session : nullptr;
  const std::shared_ptr<core::UILayer> layer = session ? session->ui_layer() : nullptr;
  // Clearing covers both the stage's items and the timeline's cues, while setting touches only the
  // kind that the change carries.
  if (change.mode == SelectionChange::kClear) {
    if (layer) layer->set_selection(core::ItemSelection());
    timeline_editor->SetSelection(TimelineSelection());
    return;
  }
  if (change.mode != SelectionChange::kSet) return;
  // The type held by the variant selects the target. Items need a session with a UI layer and are
  // dropped without one. A visual effect only brings its tab forward; which effect it is plays no
  // part here.
  if (const auto* scene = std::get_if<std::shared_ptr<core::Scene>>(&change.value)) {
    if (project) SelectScene(*scene);
  } else if (const auto* items = std::get_if<core::ItemSelection>(&change.value)) {
    if (layer) layer->set_selection(*items);
  } else if (std::holds_alternative<std::shared_ptr<core::VisualEffect>>(change.value)) {
    ShowImageOrEffect(1);
  } else if (const auto* cues = std::get_if<TimelineSelection>(&change.value)) {
    timeline_editor->SetSelection(*cues);
  }
}

bool CreatorUI::HandleKey(wxKeyEvent& event) {
  if (edit_target != CreatorProject::kTimeline) return false;
  // Keys typed into the key control stay with it. This test comes before the Delete rule and the
  // timeline view, which would otherwise take them.
  if (wxWindow::FindFocus() == timeline_editor->key_ctrl) return false;
  // Delete removes the selection of the view the user is in: with the stage holding the keyboard
  // the key is the stage's own (its items go), and the cues selected in the strip stay.
  if (event.GetKeyCode() == WXK_DELETE && holder && wxWindow::FindFocus() == holder->GetPlayer()) return true;
  return timeline_editor->timeline_view->HandleKey(event);
}

// --- events ------------------------------------------------------------------------------------

void CreatorUI::OnSessionStatus(SessionStatusEvent& event) {
  // Hovered thumbnails play only while no performance is ready or running.
  image_palette->animate = (event.status & 3) == 0;
  // Lets other handlers of the same event see it too.
  event.Skip();
}

void CreatorUI::OnSceneSelect(SceneEvent& event) { SelectScene(event.scene); }

void CreatorUI::OnItemsSelected(ItemsEvent& event) {
  const core::ItemSelection selection = event.items;
  std::shared_ptr<core::QuantizeItemInterface> quantize;
  if (selection.HasItems()) {
    // With several items selected, the last one decides whose quantization the loop editor shows.
    // An element of a block stands for its block, reached through a weak pointer, so the source is
    // null if that block no longer exists.
    const std::shared_ptr<core::IItem>& last = selection.items.back();
    if (const auto icon = std::dynamic_pointer_cast<core::Icon>(last)) {
      quantize = icon;
    } else if (const auto block = std::dynamic_pointer_cast<core::Block>(last)) {
      quantize = block;
    } else if (const auto element = std::dynamic_pointer_cast<core::BlockElement>(last)) {
      quantize = element->block().lock();
    }
  }
  loop_editor->SetQuantizeSource(quantize);
  detail_editor->SetItems(selection, project ? project->scene : nullptr);
  // Selecting something brings the Image tab and the detail editor forward. An empty selection
  // leaves the tab alone, so clearing it does not close the effect view.
  if (selection.HasItems()) ShowImageOrEffect(0);
}

void CreatorUI::OnTimelineSelect(TimelineSelectEvent& event) {
  // The project keeps its own record of the selected cues; the event then travels on to further
  // handlers.
  if (project) project->selected_cues = event.GetSelection().items;
  event.Skip();
}

void CreatorUI::OnItemsCopy(ItemsEvent& event) {
  if (project && event.items.HasItems()) project->SetClipboard(event.items.items);
}

void CreatorUI::OnItemsPaste(ItemsPasteEvent& event) { PasteItems(event.position); }

void CreatorUI::OnTab(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kIdImageTab: ShowImageOrEffect(0); break;
    case kIdEffectTab: ShowImageOrEffect(1); break;
    case kIdSoundTab: ShowSoundOrMidi(0); break;
    case kIdMidiTab: ShowSoundOrMidi(1); break;
    default: break;
  }
}

void CreatorUI::OnShowEffects(wxCommandEvent&) { ShowImageOrEffect(1); }

void CreatorUI::OnShaderSettings(wxCommandEvent&) {
  if (!project) return;
  // Created on first use and kept afterwards. Each call loads the current song and scene again,
  // because both may have changed since the dialog was last shown.
  if (!shader_settings_dialog) shader_settings_dialog = new ShaderSettingDialog(frame, core);
  shader_settings_dialog->UpdateTitle(project->GetName(), shader_settings_dialog->scene_title);
  shader_settings_dialog->Load(project->model);
  shader_settings_dialog->UpdateControls(project->scene);
  shader_settings_dialog->Show();
}

void CreatorUI::OnVisualEffectDialog(wxCommandEvent&) {
  if (!project) return;
  if (!effect_dialog) effect_dialog = new VisualEffectDialog(frame);
  // The model goes in before the scene, the same order that SetProject follows when it updates an
  // open dialog.
  effect_dialog->SetModel(project->model);
  effect_dialog->SetScene(project->scene);
  effect_dialog->Show();
}

}  // namespace yoreva::app
