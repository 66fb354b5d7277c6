/*
 * Shows the details of the selected item and turns the user's edits into commands. SetItems picks
 * the last selected item, works out which kinds of data it offers, connects to their signals and
 * fills the fields. Later signals come back through PostingSlot to the updaters, which read the
 * item under its lock and touch the controls after releasing it. Edits take the other way: a field
 * handler builds a command, mostly for the whole selection, and passes it to ExecuteCommand. The
 * preview plays or sends what the shown item does.
 */
#include "app/creator/DetailEditPanel.h"

#include "app/Images.h"
#include "app/component/VolumeCtrl.h"
#include "app/component/WaveView.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/ICommand.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/MidiSourcePanel.h"
#include "app/creator/PhonicCtrl.h"
#include "app/creator/QuantizeCtrl.h"
#include "common/logger/Logger.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ywButton.h"
#include "common/util/LockHolds.h"
#include "core/midi/MidiTracker.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/ItemImpl.h"
#include "core/model/ItemSound.h"
#include "core/model/Scene.h"

#include <opencv2/imgproc.hpp>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <mutex>

namespace yoreva::app {
namespace {

// Gives null, with a log entry, when the parent is null, the name is unknown or the control has
// another type. Callers must test the result before using it.
template <class Window>
Window* Find(wxWindow* parent, const char* name) {
  Window* found = parent ? dynamic_cast<Window*>(parent->FindWindow(XRCID(name))) : nullptr;
  if (!found) LOG(log::Error, "[detail edit] the layout has no %s", name);
  return found;
}

// Does nothing for a null window or one that is not a ywButton, so a failed Find can be passed
// straight in.
void SetIcon(wxWindow* window, int width, int height, void (*draw)(cairo_t*)) {
  if (auto* button = dynamic_cast<ui::ywButton*>(window)) {
    button->SetIcon(ui::ResIcon(width, height, draw));
    button->Refresh();
  }
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(DetailEditPanel, wxPanel)
  EVT_BUTTON(XRCID("start"), DetailEditPanel::OnStart)
  EVT_BUTTON(XRCID("preview_start"), DetailEditPanel::OnStart)
  EVT_BUTTON(XRCID("stop"), DetailEditPanel::OnStop)
wxEND_EVENT_TABLE()
// clang-format on

DetailEditPanel::DetailEditPanel(wxWindow* parent) {
  wxXmlResource& resources = *wxXmlResource::Get();
  if (!resources.LoadPanel(this, parent, "detail_edit")) {
    LOG(log::Error, "[detail edit] the detail editor's layout is missing");
    // Creates a bare panel so that the controls made below still have a real parent window. The
    // lookups by name then find nothing, which is why the fields are tested for null throughout.
    Create(parent);
  }

  thumbnail_ = new ui::StaticImage(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
  thumbnail_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Puts the control made in code in the place that the layout reserves under this name. The wave
  // view, the choices and the knobs are attached the same way.
  resources.AttachUnknownControl("thumbnail", thumbnail_, this);
  thumbnail_->SetBackgroundColour(wxColour(51, 49, 49));

  block_edit_ = FindWindow(XRCID("block_edit"));
  division_ = Find<ui::ywTextCtrl>(block_edit_, "division");
  // The handler is made even if the field is missing, so UpdateDivision can set its value without
  // a test. The position and MIDI handlers follow the same rule.
  division_handler_ = std::make_shared<DivisionHandler>();
  if (division_) division_->SetHandler(division_handler_);
  field_connections_.emplace_back(
      division_handler_->value_changed.connect([this](unsigned long long count) { OnDivision(count); }));

  horizontal_ = Find<wxRadioButton>(block_edit_, "horizontal");
  vertical_ = Find<wxRadioButton>(block_edit_, "vertical");
  if (horizontal_) horizontal_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnOrientation(false); });
  if (vertical_) vertical_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnOrientation(true); });

  // This order fixes the index used elsewhere: 0 is x, 1 is y, 2 is width and 3 is height, both in
  // OnPosition and in the values shown by UpdatePosition.
  const char* const positions[] = {"position_x", "position_y", "position_w", "position_h"};
  for (int i = 0; i < 4; ++i) {
    const auto at = static_cast<std::size_t>(i);
    position_[at] = Find<ui::ywTextCtrl>(this, positions[i]);
    position_handlers_[at] = std::make_shared<ui::ywTextCtrlHandler<double>>();
    if (position_[at]) position_[at]->SetHandler(position_handlers_[at]);
    field_connections_.emplace_back(
        position_handlers_[at]->value_changed.connect([this, i](double value) { OnPosition(i, value); }));
  }

  sound_edit_ = FindWindow(XRCID("sound_edit"));
  wave_ = new WaveView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "wave view");
  resources.AttachUnknownControl("wave_view", wave_, this);
  wave_->Bind(wxEVT_LEFT_DOWN, &DetailEditPanel::OnWaveLeftDown, this);
  wave_->Bind(wxEVT_LEFT_DCLICK, &DetailEditPanel::OnWaveLeftDClick, this);
  SetIcon(Find<wxWindow>(sound_edit_, "start"), 7, 11, res::drawPlay);
  SetIcon(Find<wxWindow>(sound_edit_, "stop"), 9, 9, res::drawStop);

  noteon_edit_ = FindWindow(XRCID("midi_noteon_edit"));
  noteon_ch_ = Find<ui::ywTextCtrl>(noteon_edit_, "midi_noteon_ch");
  noteon_note_ = Find<ui::ywTextCtrl>(noteon_edit_, "midi_noteon_note");
  noteon_velocity_ = Find<ui::ywTextCtrl>(noteon_edit_, "midi_noteon_velocity");
  noteon_duration_ = Find<ui::ywTextCtrl>(noteon_edit_, "midi_noteon_duration");
  duration_check_ = Find<wxCheckBox>(noteon_edit_, "midi_noteon_duration_check");
  SetIcon(Find<wxWindow>(noteon_edit_, "preview_start"), 7, 11, res::drawPlay);
  noteon_ch_handler_ = std::make_shared<MidiChHandler>();
  noteon_note_handler_ = std::make_shared<MidiValueHandler>(0, 127);
  noteon_velocity_handler_ = std::make_shared<MidiValueHandler>(0, 127);
  noteon_duration_handler_ = std::make_shared<MidiDurationHandler>();

  cc_edit_ = FindWindow(XRCID("midi_cc_edit"));
  cc_ch_ = Find<ui::ywTextCtrl>(cc_edit_, "midi_cc_ch");
  cc_number_ = Find<ui::ywTextCtrl>(cc_edit_, "midi_cc_number");
  cc_value_ = Find<ui::ywTextCtrl>(cc_edit_, "midi_cc_value");
  SetIcon(Find<wxWindow>(cc_edit_, "preview_start"), 7, 11, res::drawPlay);
  cc_ch_handler_ = std::make_shared<MidiChHandler>();
  cc_number_handler_ = std::make_shared<MidiValueHandler>(0, 127);
  cc_value_handler_ = std::make_shared<MidiValueHandler>(0, 127);

  // Joins a MIDI field to its handler and the handler to a member function. The connection is made
  // even without a field, and `slot` is copied because the lambda outlives this call.
  const auto install = [this](ui::ywTextCtrl* field, const std::shared_ptr<ui::ywTextCtrlHandler<int>>& handler,
                              void (DetailEditPanel::*slot)(int)) {
    if (field) field->SetHandler(handler);
    field_connections_.emplace_back(handler->value_changed.connect([this, slot](int value) { (this->*slot)(value); }));
  };
  install(noteon_ch_, noteon_ch_handler_, &DetailEditPanel::OnMidiChannel);
  install(noteon_note_, noteon_note_handler_, &DetailEditPanel::OnMidiNote);
  install(noteon_velocity_, noteon_velocity_handler_, &DetailEditPanel::OnMidiVelocity);
  install(noteon_duration_, noteon_duration_handler_, &DetailEditPanel::OnMidiDuration);
  if (duration_check_) duration_check_->Bind(wxEVT_CHECKBOX, &DetailEditPanel::OnMidiDurationCheck, this);
  // The note and the control-change parts share OnMidiChannel, since both kinds of message carry a
  // channel.
  install(cc_ch_, cc_ch_handler_, &DetailEditPanel::OnMidiChannel);
  install(cc_number_, cc_number_handler_, &DetailEditPanel::OnMidiCCNumber);
  install(cc_value_, cc_value_handler_, &DetailEditPanel::OnMidiCCValue);

  quantize_ = new QuantizeCtrl;
  // If the control's own Create fails, the plain ywStaticText base is created instead, so that the
  // attaching and later calls have a real window to work on. The phonic choice below does the
  // same.
  if (!quantize_->Create(this)) quantize_->ui::ywStaticText::Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "choice");
  resources.AttachUnknownControl("quantize", quantize_, this);
  phonic_ = new PhonicCtrl;
  if (!phonic_->Create(this)) phonic_->ui::ywStaticText::Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "choice");
  resources.AttachUnknownControl("phonic", phonic_, this);

  audio_volume_ = FindWindow(XRCID("audio_volume"));
  // Without the layout's volume area the knobs become children of the panel itself, and the
  // attaching below must look in the same parent.
  wxWindow* knobs = audio_volume_ ? audio_volume_ : this;
  volume_ = new VolumeCtrl(knobs);
  pan_ = new PanCtrl(knobs);
  resources.AttachUnknownControl("volume", volume_, knobs);
  resources.AttachUnknownControl("pan", pan_, knobs);

  if (block_edit_) block_edit_->Hide();
  if (sound_edit_) sound_edit_->Show();
  if (noteon_edit_) noteon_edit_->Hide();
  if (cc_edit_) cc_edit_->Hide();
  if (audio_volume_) audio_volume_->Show();
  // With no item there is no position to edit; UpdatePosition enables the fields once SetItems has
  // found one.
  for (ui::ywTextCtrl* field : position_) {
    if (field) field->Disable();
  }
}

DetailEditPanel::~DetailEditPanel() = default;

std::vector<boost::signals2::connection> DetailEditPanel::connections() const {
  std::vector<boost::signals2::connection> held(connections_.begin(), connections_.end());
  // The MIDI connection lives outside the array, so it is appended last.
  held.push_back(midi_connection_);
  return held;
}

// ----- binding -----

void DetailEditPanel::SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& edited) {
  // Stored before the early return, so the panel follows a change of scene even when the selection
  // is equal to the one shown.
  scene = edited;
  if (selection == items) return;
  items = selection;
  // The last selected item is the one whose values are shown, while most edits below go to all of
  // `items`.
  item_ = items.items.empty() ? nullptr : items.items.back();

  block_.reset();
  if (!std::dynamic_pointer_cast<core::Icon>(item_)) {
    if (auto block = std::dynamic_pointer_cast<core::Block>(item_)) {
      block_ = block;
    } else if (auto element = std::dynamic_pointer_cast<core::BlockElement>(item_)) {
      // A cell stands for its block here, so selecting a cell also shows the block's division and
      // orientation. The pointer stays empty if the block is already gone.
      block_ = element->block().lock();
    }
  }

  // The old connection is dropped before the item is replaced; otherwise the previous item would
  // go on triggering updates. Each of the sections below repeats this: disconnect, choose the
  // item, connect under its lock, then show it once.
  connections_[0].disconnect();
  name_item_ = std::dynamic_pointer_cast<core::NameItemInterface>(item_);
  if (name_item_) {
    core::ItemLock lock(*name_item_);
    // PostingSlot defers the update instead of running it inside the signal, where the item's lock
    // may be held; UpdateName takes that lock itself.
    connections_[0] = name_item_->connect_name(lock, PostingSlot(alive_, [this] { UpdateName(); }));
  }
  UpdateName();

  connections_[1].disconnect();
  image_item_ = std::dynamic_pointer_cast<core::Icon>(item_);
  // An icon shows its own picture; for a block or one of its cells the block's picture is shown.
  if (!image_item_) image_item_ = block_;
  if (image_item_) {
    core::ItemLock lock(*image_item_);
    connections_[1] = image_item_->connect_image(lock, PostingSlot(alive_, [this] { UpdateThumbnail(); }));
  }
  UpdateThumbnail();

  connections_[2].disconnect();
  connections_[3].disconnect();
  if (block_) {
    core::ItemLock lock(*block_);
    connections_[2] = block_->element_count_changed.connect(PostingSlot(alive_, [this] { UpdateDivision(); }));
    // Both signals lead to the same updater, which reads the count and the orientation together.
    connections_[3] = block_->vertical_changed.connect(PostingSlot(alive_, [this] { UpdateDivision(); }));
  }
  UpdateDivision();

  connections_[4].disconnect();
  // Chosen from the whole selection and not from `item_`, so the position fields have their own
  // item pointer.
  position_item_ = LastPositionItem(items.items);
  if (position_item_) {
    core::ItemLock lock(*position_item_);
    connections_[4] = position_item_->connect_position(lock, PostingSlot(alive_, [this] { UpdatePosition(); }));
  }
  UpdatePosition();

  action_item_ = std::dynamic_pointer_cast<core::ActionItemInterface>(item_);

  connections_[5].disconnect();
  connections_[6].disconnect();
  connections_[7].disconnect();
  sound_item_ = std::dynamic_pointer_cast<core::SoundItemInterface>(item_);
  if (sound_item_) {
    // The item's lock is held only to read and connect; the panel shows what it read afterwards
    // (the audio thread fires the item under that lock).
    std::shared_ptr<core::SoundResource> sound;
    core::AudioData::Range range;
    {
      core::ItemLock lock(*sound_item_);
      sound = sound_item_->sound(lock);
      range = sound_item_->range(lock);
      // Reads `sound_item_` again when it runs instead of capturing the item connected here. A
      // post that arrives after the selection has changed then shows the current item's sound, or
      // nothing if there is none. The range and MIDI slots work alike.
      const auto read_sound = [this] {
        if (!sound_item_) return;
        std::shared_ptr<core::SoundResource> read;
        {
          core::ItemLock held(*sound_item_);
          read = sound_item_->sound(held);
        }
        SetSound(read);
      };
      const auto read_range = [this] {
        if (!sound_item_) return;
        core::AudioData::Range read;
        {
          core::ItemLock held(*sound_item_);
          read = sound_item_->range(held);
        }
        SetRange(read);
      };
      connections_[5] = sound_item_->connect_sound(lock, PostingSlot(alive_, read_sound));
      connections_[6] = sound_item_->connect_range(lock, PostingSlot(alive_, read_range));
    }
    SetSound(sound);
    SetRange(range);
    // This signal comes from the wave view and not from the item, so it is connected directly,
    // without a post and without the item's lock.
    connections_[7] = wave_->range_changed.connect([this](const core::AudioData::Range& dragged) { OnRangeChanged(dragged); });
  } else {
    SetSound(nullptr);
    SetRange(core::AudioData::Range{0, -1});
  }

  midi_connection_.disconnect();
  // Must stay after the sound section: SetSound switches to the sound part, and UpdateMidi then
  // has the last word, replacing it with the note or control-change part when the message calls
  // for one.
  midi_item_ = std::dynamic_pointer_cast<core::MidiMessageItemInterface>(item_);
  if (midi_item_) {
    core::MidiMessage message;
    {
      core::ItemLock lock(*midi_item_);
      message = midi_item_->midi_message(lock);
      midi_connection_ = midi_item_->connect_midi_message(lock, PostingSlot(alive_, [this] {
        if (!midi_item_) return;
        core::MidiMessage read;
        {
          core::ItemLock held(*midi_item_);
          read = midi_item_->midi_message(held);
        }
        UpdateMidi(read);
      }));
    }
    UpdateMidi(message);
  } else {
    UpdateMidi(core::MidiMessage());
  }

  quantize_->SetItems(items, scene);
  phonic_->SetItems(items, scene);
  volume_->SetSelection(items, scene);
  pan_->SetSelection(items, scene);
  // Comes last because the steps above show and hide whole parts of the panel, which changes the
  // room left for the rest.
  Layout();
  Refresh();
}

// The updaters in this panel call this after giving up the item's lock, so that the audio thread
// does not wait for a layout.
bool DetailEditPanel::Layout() {
  lock_holds::note_work("laying out the item details");
  return wxPanel::Layout();
}

// ----- updaters -----

void DetailEditPanel::UpdateName() {
  // Stays empty for an item without a name, which clears the caption of the previous one.
  std::wstring name;
  if (name_item_) {
    core::ItemLock lock(*name_item_);
    name = name_item_->name(lock);
  }
  wave_->SetCaption(name);
}

void DetailEditPanel::UpdateThumbnail() {
  cv::Mat thumbnail;
  std::shared_ptr<core::ImageResource> image;
  if (image_item_) {
    core::ItemLock lock(*image_item_);
    // Just the shared pointer is taken under the lock. It keeps the picture alive while the slower
    // colour conversion runs unlocked.
    image = image_item_->image(lock);
  }
  if (image) {
    const cv::Mat4b rgba = image->frame(0);
    // The pictures are red, green, blue, alpha; the thumbnail takes blue, green, red, alpha.
    if (rgba.data && !rgba.empty()) cv::cvtColor(rgba, thumbnail, cv::COLOR_RGBA2BGRA);
  }
  thumbnail_->SetImage(thumbnail);
  thumbnail_->Refresh();
}

void DetailEditPanel::UpdateDivision() {
  if (!block_edit_) return;
  if (!block_) {
    block_edit_->Hide();
    return;
  }
  block_edit_->Show();
  std::size_t count = 0;
  bool vertical = true;
  {
    // Count and orientation are read under one lock, so they belong to the same state of the
    // block; the controls are set after its release.
    core::ItemLock lock(*block_);
    count = block_->elements.size();
    vertical = block_->vertical;
  }
  division_handler_->SetValue(count);
  // SetValue on a wxRadioButton sends no event, so showing the orientation does not call
  // OnOrientation and create a command.
  if (vertical) {
    if (vertical_) vertical_->SetValue(true);
  } else if (horizontal_) {
    horizontal_->SetValue(true);
  }
}

void DetailEditPanel::UpdatePosition() {
  // The fields are the GUI thread's: reached from the item's signal, only through a post, never
  // with its lock held.
  lock_holds::note_work("showing an item's place in the item details");
  if (!position_item_) {
    for (ui::ywTextCtrl* field : position_) {
      if (!field) continue;
      field->Disable();
      field->Refresh();
    }
    return;
  }
  for (ui::ywTextCtrl* field : position_) {
    if (field) field->Enable();
  }
  core::Rect2f rect;
  {
    core::ItemLock lock(*position_item_);
    rect = position_item_->position(lock);
  }
  const float values[] = {rect.x, rect.y, rect.width, rect.height};
  // Rounded for display alone: a width of 12.6 is shown as 13, while the item keeps 12.6 until a
  // new value is entered.
  for (std::size_t i = 0; i < 4; ++i) position_handlers_[i]->SetValue(double(std::roundf(values[i])));
}

void DetailEditPanel::SetSound(const std::shared_ptr<core::SoundResource>& sound) {
  // No sound gives an empty AudioData, which takes the previous item's wave out of the view.
  wave_->SetAudioData(sound ? sound->audio : core::AudioData());
  if (sound_edit_) sound_edit_->Show();
  if (noteon_edit_) noteon_edit_->Hide();
  if (cc_edit_) cc_edit_->Hide();
  Layout();
  Refresh();
}

void DetailEditPanel::SetRange(const core::AudioData::Range& range) { wave_->SetRange(range); }

void DetailEditPanel::UpdateMidi(const core::MidiMessage& message) {
  message_ = message;
  const auto show = [](wxWindow* part, bool shown) {
    if (part) part->Show(shown);
  };
  // Exactly one of the three parts is shown after this chain; any kind other than a note or a
  // control change falls back to the sound part.
  if (message.kind == core::MidiMessage::NoteOn) {
    show(sound_edit_, false);
    show(noteon_edit_, true);
    show(cc_edit_, false);
    noteon_ch_handler_->SetValue(message.channel);
    noteon_note_handler_->SetValue(message.number);
    noteon_velocity_handler_->SetValue(message.value);
    // A negative duration means an untimed note. With -1 the box is cleared and the field is
    // disabled and blank; with 10 the box is ticked and the field shows 10.
    const bool timed = message.duration >= 0;
    if (duration_check_) duration_check_->SetValue(timed);
    if (noteon_duration_) {
      noteon_duration_->Enable(timed);
      if (timed) {
        noteon_duration_handler_->SetValue(message.duration);
      } else {
        noteon_duration_->SetText(wxEmptyString);
        noteon_duration_->Refresh();
      }
    }
  } else if (message.kind == core::MidiMessage::ControlChange) {
    show(sound_edit_, false);
    show(noteon_edit_, false);
    show(cc_edit_, true);
    cc_ch_handler_->SetValue(message.channel);
    cc_number_handler_->SetValue(message.number);
    cc_value_handler_->SetValue(message.value);
  } else {
    show(sound_edit_, true);
    show(noteon_edit_, false);
    show(cc_edit_, false);
  }
  Layout();
  Refresh();
}

// ----- edits -----

void DetailEditPanel::OnDivision(unsigned long long count) {
  // The shown item must have a block, but the command covers the blocks of the whole selection.
  // Blocks that already have this count are left as they are.
  if (!items.HasItems() || !block_) return;
  if (auto command = CreateBlocksElementsCommand(scene, items, static_cast<std::size_t>(count)))
    ExecuteCommand(this, command);
}

void DetailEditPanel::OnOrientation(bool vertical) {
  if (!items.HasItems() || !block_) return;
  // Choosing the orientation that all the blocks already have makes Execute return false, since no
  // entry turns.
  ExecuteCommand(this, std::make_shared<BlocksVerticalCommand>(scene, items, vertical));
}

void DetailEditPanel::OnPosition(int index, double value) {
  if (!items.HasItems() || !position_item_) return;
  // Made before the items are moved, because its entries must hold the old positions: they are the
  // start of each new rectangle below and the state to go back to.
  const std::shared_ptr<PositionItemsCommand> command = MakePositionItemsCommand(scene, items);
  if (!command) return;
  const float typed = static_cast<float>(value);
  for (const PositionItemsCommand::Entry& entry : command->entries()) {
    // Starts from each item's own rectangle, so just the typed field becomes common to the
    // selection. Typing x = 50 lines the items up at 50 and keeps their y and sizes.
    core::Rect2f rect = entry.before;
    switch (index) {
      case 0:
        rect.x = typed;
        break;
      case 1:
        rect.y = typed;
        break;
      case 2:
        // Sizes are held between 10 and 2000: 4 becomes 10, 150 stays and 2500 becomes 2000. The
        // height below has the same limits, while x and y have none.
        rect.width = typed <= 10.0f ? 10.0f : typed > 2000.0f ? 2000.0f : typed;
        break;
      default:
        rect.height = typed <= 10.0f ? 10.0f : typed > 2000.0f ? 2000.0f : typed;
        break;
    }
    core::ItemLock lock(*entry.item);
    entry.item->set_position(lock, rect);
  }
  ExecuteCommand(this, command);
}

// Applies `edit` to the new value in each entry of the command and not to the items themselves, so
// nothing has changed yet when ExecuteCommand is called. An edit has to check the message kind
// itself, as a selection can mix notes and control changes.
void DetailEditPanel::EditMidiMessage(const std::function<void(core::MidiMessage&)>& edit) {
  if (!items.HasItems() || !midi_item_) return;
  auto command = std::make_shared<MidiMessageItemCommand>(scene, items);
  for (auto& entry : command->entries) edit(entry.new_value);
  ExecuteCommand(this, command);
}

void DetailEditPanel::OnMidiChannel(int value) {
  // No check of the kind, unlike the edits below: the channel means the same for notes and control
  // changes.
  EditMidiMessage([value](core::MidiMessage& m) { m.channel = value & 0xFF; });
}

void DetailEditPanel::OnMidiNote(int value) {
  EditMidiMessage([value](core::MidiMessage& m) {
    // `number` is the note here but the controller in a control change. With note 60 and
    // controller 7 both selected, typing 64 must change the 60 and leave the 7.
    if (m.kind == core::MidiMessage::NoteOn) m.number = static_cast<std::uint8_t>(value);
  });
}

void DetailEditPanel::OnMidiVelocity(int value) {
  EditMidiMessage([value](core::MidiMessage& m) {
    if (m.kind == core::MidiMessage::NoteOn) m.value = static_cast<std::uint8_t>(value);
  });
}

void DetailEditPanel::OnMidiDuration(int value) {
  EditMidiMessage([value](core::MidiMessage& m) {
    if (m.kind == core::MidiMessage::NoteOn) m.duration = value;
  });
}

void DetailEditPanel::OnMidiDurationCheck(wxCommandEvent& event) {
  // -1 is the untimed value that UpdateMidi tests for. Ticking the box sets 10 on each selected
  // note, including one that already had another duration.
  const int duration = event.IsChecked() ? 10 : -1;
  EditMidiMessage([duration](core::MidiMessage& m) {
    if (m.kind == core::MidiMessage::NoteOn) m.duration = duration;
  });
}

void DetailEditPanel::OnMidiCCNumber(int value) {
  EditMidiMessage([value](core::MidiMessage& m) {
    if (m.kind == core::MidiMessage::ControlChange) m.number = static_cast<std::uint8_t>(value);
  });
}

void DetailEditPanel::OnMidiCCValue(int value) {
  EditMidiMessage([value](core::MidiMessage& m) {
    if (m.kind == core::MidiMessage::ControlChange) m.value = static_cast<std::uint8_t>(value);
  });
}

void DetailEditPanel::OnRangeChanged(const core::AudioData::Range& range) {
  if (!items.HasItems() || !scene || !sound_item_) return;
  // Goes to the shown sound item alone and not to the whole selection, since the dragged range
  // belongs to the wave on display.
  ExecuteCommand(this, std::make_shared<AudioRangeItemCommand>(scene, sound_item_, range));
}

// ----- preview -----

void DetailEditPanel::StopPreview() { preview_.Stop(); }

void DetailEditPanel::StartPreview() {
  // A running preview is stopped first, even if the checks below then find nothing to play.
  StopPreview();
  if (!action_item_) return;
  // The action, sound and MIDI pointers are all casts of the same `item_`, so this one lock covers
  // the reads through each of them.
  core::ItemLock lock(*action_item_);
  const std::int32_t kind = action_item_->action(lock);
  if (kind == core::ActionSound && sound_item_ && sampler) {
    const std::shared_ptr<core::SoundResource> sound = sound_item_->sound(lock);
    const core::AudioData source = sound ? sound->audio : core::AudioData();
    // The item may have no sound loaded; the preview then ends here, before the playback data is
    // requested.
    if (!source.samples) return;
    const core::AudioData playback = sound_item_->audio_data(lock);
    if (!playback.samples || playback.samplerate == 0) return;
    std::shared_ptr<core::AudioVolumeItemImpl> volume = std::dynamic_pointer_cast<core::AudioVolumeItemImpl>(item_);
    if (!volume) return;
    preview_.Start(*sampler, {playback, source.samplerate, sound_item_->range(lock).begin, std::move(volume),
                              wave_->play_marker()});
  } else if (kind == core::ActionMidi && tracker && midi_item_) {
    tracker->send(this, midi_item_->midi_message(lock), 0, core::MidiTracker::steady_now());
  }
}

void DetailEditPanel::OnStart(wxCommandEvent&) { StartPreview(); }

void DetailEditPanel::OnStop(wxCommandEvent&) { StopPreview(); }

void DetailEditPanel::OnWaveLeftDown(wxMouseEvent& event) {
  StopPreview();
  // Skip lets the wave view handle the click as well; without it, pressing the button would stop
  // the preview but not begin a drag of the range.
  event.Skip();
}

void DetailEditPanel::OnWaveLeftDClick(wxMouseEvent& event) {
  // A double click is preceded by an ordinary press, which has already stopped the preview through
  // OnWaveLeftDown, so this starts it afresh.
  StartPreview();
  event.Skip();
}

}  // namespace yoreva::app
