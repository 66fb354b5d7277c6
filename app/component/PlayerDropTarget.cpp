/*
 * Answers drags over the stage with hints and drops with edits. Both halves take the same route:
 * Fetch collects the engine objects, Load puts the bytes into the typed data object of their
 * format, and the format then picks the branch. DragOver and Drop therefore need matching branches
 * for each format, as do HintEntry and DropEntry for each file kind. Hover leaves marks in the UI
 * layer (dragging flag, focus, selection, insert target), which Drop and OnLeave take back.
 */
#include "app/component/PlayerDropTarget.h"

#include "app/component/StageHitTests.h"
#include "app/creator/BlockCommands.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemAddCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "common/logger/Logger.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/UILayer.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <algorithm>
#include <vector>

namespace yoreva::app {
namespace {

// The kinds that HintEntry and DropEntry tell apart. A new kind needs a test in KindOf and a case
// in both switches, or the hover would promise something else than the drop does.
enum class FileKind { Other, Image, Sound, Icon, Block, Effect };

// The tests run in this order and the first match wins, so a path that two predicates accept gets
// the earlier kind. Whatever no predicate accepts is Other, which both switches refuse.
FileKind KindOf(const std::wstring& path) {
  if (IsImageFile(path)) return FileKind::Image;
  if (IsSoundFile(path)) return FileKind::Sound;
  if (IsIconFile(path)) return FileKind::Icon;
  if (IsBlockFile(path)) return FileKind::Block;
  if (IsVisualEffectFile(path)) return FileKind::Effect;
  return FileKind::Other;
}

// Setting this default-constructed focus is how a hint is cleared throughout the drop target.
const core::UIState::Focus kNoHint{};

}  // namespace

// Lives for one callback: Fetch fills it anew each time, so a session or scene replaced in the
// middle of a drag is picked up at the next mouse move. The shared pointers keep the objects alive
// until the callback returns.
struct Player::DropTarget::Context {
  std::shared_ptr<core::Core> engine;
  std::shared_ptr<core::Session> session;
  std::shared_ptr<core::Scene> scene;
  std::shared_ptr<core::UILayer> ui;

  void Hint(const core::UIState::Focus& focus) const { ui->set_focus(focus); }
  void Select(const core::ItemSelection& selection) const { ui->set_selection(selection); }
  void Wake() const { engine->wake(); }
};

// The target holds raw pointers to the typed objects so that it can read them after a Load.
// Ownership lies elsewhere: the composite deletes the objects added to it, and wxDropTarget
// deletes the composite given to SetDataObject. They must not be deleted here.
Player::DropTarget::DropTarget(Player* stage) : stage_(stage) {
  composite_ = new wxDataObjectComposite;
  files_ = new wxFileDataObject;
  images_ = new ImageSourceDataObject;
  sounds_ = new SoundSourceDataObject;
  midi_ = new MidiSourceDataObject;
  control_changes_ = new MidiSourceDataCCBlockObject;
  elements_ = new BlockElementDataObject;
  effects_ = new VisualEffectDataObject;
  // The flag makes files the composite's preferred format.
  composite_->Add(files_, true);
  composite_->Add(images_);
  composite_->Add(sounds_);
  composite_->Add(midi_);
  composite_->Add(control_changes_);
  composite_->Add(elements_);
  composite_->Add(effects_);
  SetDataObject(composite_);
  SetDefaultAction(wxDragCopy);
}

Player::DropTarget::~DropTarget() = default;

// Each step depends on the one before, so the first missing object ends the search. On false the
// context may be partly filled, and callers must not use it.
bool Player::DropTarget::Fetch(Context& c) const {
  c.engine = stage_->GetCore();
  if (!c.engine) return false;
  c.session = c.engine->GetSession();
  if (!c.session) return false;
  c.scene = c.session->GetScene();
  c.ui = c.session->ui_layer();
  return c.scene && c.ui;
}

// The composite passes the bytes on to the member object registered for the format. Until this has
// succeeded, the typed getters such as GetSource or GetMessage do not speak for the current
// payload.
bool Player::DropTarget::Load(const wxDataFormat& format, const std::string& payload) {
  return composite_->SetData(format, payload.size(), payload.data());
}

// Reports the format through the argument and returns a copy of the bytes. The buffer is sized
// before the composite writes into it; when the copy fails, an empty string is returned rather
// than a buffer of zero bytes.
std::string Player::DropTarget::Received(wxDataFormat& format) {
  format = composite_->GetReceivedFormat();
  std::string payload(composite_->GetDataSize(format), '\0');
  if (!payload.empty() && !composite_->GetDataHere(format, payload.data())) payload.clear();
  return payload;
}

// ----- the toolkit's callbacks -----

wxDragResult Player::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!GetDropData(*this)) {
    // Files from another program: the toolkit shows their names only at the drop, where they are
    // judged; until then the drop is allowed without a hint.
    Context c;
    // The exception holds for the file format alone. Data in one of the other formats that cannot
    // be read at this point is refused.
    if (GetMatchingPair() != files_->GetFormat() || !Fetch(c)) return wxDragNone;
    c.ui->set_dragging(true);
    c.Hint(kNoHint);
    return wxDragCopy;
  }
  wxDataFormat format;
  const std::string payload = Received(format);
  return DragOver(format, payload, wxPoint(x, y));
}

// Does not go through Fetch, because clearing the marks needs no scene: a session without one
// still gets its dragging flag and focus reset.
void Player::DropTarget::OnLeave() {
  LOG(log::Debug, "OnLeave");
  const std::shared_ptr<core::Core> engine = stage_->GetCore();
  const std::shared_ptr<core::Session> session = engine ? engine->GetSession() : nullptr;
  if (!session || !session->ui_layer()) return;
  session->ui_layer()->set_dragging(false);
  session->ui_layer()->set_focus(kNoHint);
  engine->wake();
}

wxDragResult Player::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  LOG(log::Debug, "OnData %d %d", x, y);
  // The toolkit's data has to be pulled into the composite first; Received reads what this call
  // stored there.
  if (!GetDropData(*this)) return wxDragNone;
  wxDataFormat format;
  const std::string payload = Received(format);
  return Drop(format, payload, wxPoint(x, y), suggested);
}

// ----- hints -----

bool Player::DropTarget::HintItemAt(const Context& c, const cv::Point2f& p, bool for_image) {
  c.Select(core::ItemSelection());
  bool hinted = true;
  if (const std::shared_ptr<core::Icon> icon = FindIconAt(c.scene, p)) {
    c.Hint(icon);
  } else if (const std::shared_ptr<core::BlockElement> element = FindBlockElementAt(c.scene, p)) {
    // A picture dropped on a block changes the block, not one cell, so the hint marks the block
    // that owns the cell.
    if (for_image) {
      c.Hint(element->block().lock());
    } else {
      c.Hint(element);
    }
  } else {
    c.Hint(kNoHint);
    hinted = false;
  }
  c.Wake();
  return hinted;
}

namespace {

// Hints `block`, or nothing without one.
template <class Context>
bool HintBlock(const Context& c, const std::shared_ptr<core::Block>& block) {
  c.Select(core::ItemSelection());
  if (block) {
    c.Hint(block);
  } else {
    c.Hint(kNoHint);
  }
  c.Wake();
  return block != nullptr;
}

}  // namespace

bool Player::DropTarget::HintBlockOfElementAt(const Context& c, const cv::Point2f& p) {
  const std::shared_ptr<core::BlockElement> element = FindBlockElementAt(c.scene, p);
  // Lock gives a null pointer when the cell's block is gone, which then counts the same as no cell
  // under the point.
  return HintBlock(c, element ? element->block().lock() : nullptr);
}

bool Player::DropTarget::HintBlockAt(const Context& c, const cv::Point2f& p) {
  return HintBlock(c, FindBlockAt(c.scene, p));
}

bool Player::DropTarget::HintWholeStage(const Context& c) {
  c.Hint(core::UIState::all{});
  return true;
}

// Says what DropEntry would do with the same path. With `effects_and_sounds` false, which is what
// the image library passes, sounds and effects leave the switch by break and are refused with the
// hint cleared.
wxDragResult Player::DropTarget::HintEntry(const Context& c, const std::wstring& path, const cv::Point2f& p,
                                           bool effects_and_sounds) {
  switch (KindOf(path)) {
    case FileKind::Image:
      // The result is ignored on purpose: over empty space the picture becomes a new icon, so the
      // drop is welcome anywhere.
      HintItemAt(c, p, true);
      return wxDragCopy;
    case FileKind::Icon:
      c.Hint(kNoHint);
      return wxDragCopy;
    case FileKind::Block:
      // Accepted with or without a block under the point, because over empty space the file adds a
      // block of its own.
      HintBlockAt(c, p);
      return wxDragCopy;
    case FileKind::Sound:
      if (effects_and_sounds) return HintItemAt(c, p, false) ? wxDragCopy : wxDragNone;
      break;
    case FileKind::Effect:
      if (effects_and_sounds) return HintWholeStage(c) ? wxDragCopy : wxDragNone;
      break;
    case FileKind::Other:
      break;
  }
  c.Hint(kNoHint);
  c.Wake();
  return wxDragNone;
}

wxDragResult Player::DropTarget::DragOver(const wxDataFormat& format, const std::string& payload, const wxPoint& at) {
  Context c;
  // Loading comes before any getter below, since those read the object that Load fills.
  if (!Fetch(c) || !Load(format, payload)) return wxDragNone;
  c.ui->set_dragging(true);
  const cv::Point2f p = stage_->ToStageCoordinates(at);

  if (format == files_->GetFormat()) {
    const wxArrayString names = files_->GetFilenames();
    // An empty list still goes through HintEntry, with an empty path, so that index 0 is not read
    // from it.
    if (names.empty()) return HintEntry(c, std::wstring(), p, true);
    return HintEntry(c, names[0].ToStdWstring(), p, true);
  }
  if (format == images_->GetFormat()) {
    const std::shared_ptr<ImageSourceData> source = images_->GetSource();
    return HintEntry(c, source ? source->entry.path : std::wstring(), p, false);
  }
  if (format == sounds_->GetFormat()) {
    if (!sounds_->GetSource()) return HintEntry(c, std::wstring(), p, false);
    return HintItemAt(c, p, false) ? wxDragCopy : wxDragNone;
  }
  if (format == midi_->GetFormat()) {
    if (!midi_->GetMessage()) return HintEntry(c, std::wstring(), p, false);
    return HintItemAt(c, p, false) ? wxDragCopy : wxDragNone;
  }
  if (format == control_changes_->GetFormat()) {
    if (!control_changes_->GetBlock()) return HintEntry(c, std::wstring(), p, false);
    return HintBlockOfElementAt(c, p) ? wxDragCopy : wxDragNone;
  }
  if (format == elements_->GetFormat()) {
    const std::shared_ptr<BlockElementDragData> dragged = elements_->GetDragData();
    if (!dragged || !dragged->block) {
      c.Wake();
      return wxDragNone;
    }
    // A cell is marked by an insertion point instead of a focus. The position is worked out from
    // the list and direction carried in the drag data, whereas MoveElement reads them from the
    // block under its lock.
    c.ui->set_insert_target(dragged->block, FindInsertBefore(dragged->elements, dragged->vertical, p));
    return wxDragCopy;
  }
  if (format == effects_->GetFormat()) {
    if (!effects_->GetEffect()) return HintEntry(c, std::wstring(), p, false);
    return HintWholeStage(c) ? wxDragCopy : wxDragNone;
  }
  return wxDragNone;
}

// ----- drops -----

wxDragResult Player::DropTarget::DropImage(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p) {
  // Tries the icon, then the block, then empty space, where the stage adds a new icon. The hint
  // goes first because the drag is over whichever branch is taken. When a factory returns no
  // command nothing is executed, yet the item is still selected and the drop still counts as a
  // copy.
  c.Hint(kNoHint);
  stage_->SetFocus();
  if (const std::shared_ptr<core::Icon> icon = FindIconAt(c.scene, p)) {
    if (auto command = CreateIconImageCommand(c.scene, icon, entry)) ExecuteCommand(stage_, command);
    c.Select(core::ItemSelection(icon));
    c.Wake();
    return wxDragCopy;
  }
  if (const std::shared_ptr<core::Block> block = FindBlockAt(c.scene, p)) {
    if (auto command = CreateBlockImageCommand(c.scene, block, entry)) ExecuteCommand(stage_, command);
    c.Select(core::ItemSelection(block));
    c.Wake();
    return wxDragCopy;
  }
  return stage_->AddIconFromImage(entry, p) ? wxDragCopy : wxDragNone;
}

namespace {

// The sound and MIDI drops differ only in their factories.
template <class Data, class IconFactory, class ElementFactory, class Context>
wxDragResult DropOnItem(wxWindow* stage, const Context& c, const Data& data, const cv::Point2f& p,
                        IconFactory for_icon, ElementFactory for_element) {
  if (const std::shared_ptr<core::Icon> icon = FindIconAt(c.scene, p)) {
    if (auto command = for_icon(c.scene, icon, data)) ExecuteCommand(stage, command);
    c.Select(core::ItemSelection(icon));
  } else if (const std::shared_ptr<core::BlockElement> element = FindBlockElementAt(c.scene, p)) {
    if (auto command = for_element(c.scene, element, data)) ExecuteCommand(stage, command);
    c.Select(core::ItemSelection(element));
  } else {
    c.Hint(kNoHint);
    c.Wake();
    return wxDragNone;
  }
  c.Hint(kNoHint);
  c.Wake();
  stage->SetFocus();
  return wxDragCopy;
}

}  // namespace

wxDragResult Player::DropTarget::DropSound(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p) {
  return DropOnItem(stage_, c, entry, p, CreateIconSoundCommand, CreateBlockElementSoundCommand);
}

wxDragResult Player::DropTarget::DropMidi(const Context& c, const core::MidiMessage& message, const cv::Point2f& p) {
  return DropOnItem(stage_, c, message, p, CreateIconMidiCommand, CreateBlockElementMidiCommand);
}

bool Player::DropTarget::DropBlockFile(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p) {
  const std::shared_ptr<core::Model> model = c.scene->owner().lock();
  if (!model) return false;
  c.Hint(kNoHint);
  stage_->SetFocus();
  // The file adds a new block at the point when none lies there.
  const std::shared_ptr<core::Block> target = FindBlockAt(c.scene, p);
  if (!target) return stage_->AddBlockFromFile(entry, p);
  // A block file dropped on a block gives it the file's look; its cells stay.
  if (const std::shared_ptr<core::Block> look = LoadBlockFile(model, entry)) {
    {
      // The inner scope releases the block's lock before the selection changes and the engine is
      // woken.
      core::ItemLock lock(*target);
      target->copy_appearance(lock, look);
    }
    c.Select(core::ItemSelection(target));
    c.Wake();
  }
  return false;
}

bool Player::DropTarget::AddVisualEffect(const Context& c, const core::ResourceEntry& entry) {
  if (auto command = CreateVisualEffectAddCommand(c.scene, entry, nullptr)) ExecuteCommand(stage_, command);
  return true;
}

// Counterpart of HintEntry with the same switch and the same meaning of `effects_and_sounds`. The
// branches that hand over to another method leave clearing the hint to it.
wxDragResult Player::DropTarget::DropEntry(const Context& c, const core::ResourceEntry& entry, const cv::Point2f& p,
                                           bool effects_and_sounds) {
  switch (KindOf(entry.path)) {
    case FileKind::Image:
      return DropImage(c, entry, p);
    case FileKind::Icon:
      return stage_->AddIconFromFile(entry, p) ? wxDragCopy : wxDragNone;
    case FileKind::Block:
      return DropBlockFile(c, entry, p) ? wxDragCopy : wxDragNone;
    case FileKind::Sound:
      if (effects_and_sounds) return DropSound(c, entry, p);
      return wxDragNone;
    case FileKind::Effect:
      if (!effects_and_sounds) return wxDragNone;
      AddVisualEffect(c, entry);
      c.Hint(kNoHint);
      c.Wake();
      return wxDragCopy;
    case FileKind::Other:
      break;
  }
  if (effects_and_sounds) {
    c.Hint(kNoHint);
    c.Wake();
  }
  return wxDragNone;
}

// Builds the complete new order on a copy and hands it to the command as `after`. With cells A B C
// D, dropping B before D removes it (A C D) and inserts it ahead of D, giving A C B D; with no
// cell to insert before, it goes to the end: A C D B.
void Player::DropTarget::MoveElement(const Context& c, const BlockElementDragData& dragged, const cv::Point2f& p) {
  const std::shared_ptr<core::Block>& block = dragged.block;
  const std::shared_ptr<core::BlockElement>& element = dragged.element;
  if (!block || !element) return;
  // Held until the command has run, which takes it again.
  core::ItemLock hold(*block);
  const std::shared_ptr<core::BlockElement> before = FindInsertBefore(block->elements, block->vertical, p);
  // Dropped in front of itself the cell stays where it is, so no command is made.
  if (before == element) return;
  auto command = std::make_shared<BlockElementsCommand>(c.scene, block);
  core::Block::ElementList order = block->elements;
  order.erase(std::remove(order.begin(), order.end(), element), order.end());
  // Searched after the erase, since erasing invalidates iterators into the vector.
  auto at = before ? std::find(order.begin(), order.end(), before) : order.end();
  order.insert(at, element);
  command->after = std::move(order);
  ExecuteCommand(stage_, command);
}

// The two early exits differ: without a session or scene the drop is refused, while a payload that
// cannot be loaded gets the toolkit's suggested result back.
wxDragResult Player::DropTarget::Drop(const wxDataFormat& format, const std::string& payload, const wxPoint& at,
                                      wxDragResult suggested) {
  Context c;
  if (!Fetch(c)) return wxDragNone;
  if (!Load(format, payload)) return suggested;
  c.ui->set_dragging(false);
  const cv::Point2f p = stage_->ToStageCoordinates(at);

  if (format == files_->GetFormat()) {
    const wxArrayString names = files_->GetFilenames();
    const std::wstring first = names.empty() ? std::wstring() : names[0].ToStdWstring();
    if (first.empty()) {
      c.Hint(kNoHint);
      c.Wake();
      return wxDragNone;
    }
    // The file manager gives just a path, so it is wrapped in a resource entry to share DropEntry
    // with the image library.
    return DropEntry(c, core::user_entry(first), p, true);
  }
  if (format == images_->GetFormat()) {
    const std::shared_ptr<ImageSourceData> source = images_->GetSource();
    return source ? DropEntry(c, source->entry, p, false) : wxDragNone;
  }
  if (format == sounds_->GetFormat()) {
    const std::shared_ptr<SoundSourceData> source = sounds_->GetSource();
    return source ? DropSound(c, source->entry, p) : wxDragNone;
  }
  if (format == midi_->GetFormat()) {
    const std::optional<core::MidiMessage> message = midi_->GetMessage();
    return message ? DropMidi(c, *message, p) : wxDragNone;
  }
  if (format == control_changes_->GetFormat()) {
    const std::optional<ControlChangeBlock> range = control_changes_->GetBlock();
    if (!range) return HintEntry(c, std::wstring(), p, false);
    const std::shared_ptr<core::Block> block = FindBlockAt(c.scene, p);
    if (block) {
      if (auto command = CreateBlockElementsCommand(c.scene, block, *range)) ExecuteCommand(stage_, command);
      c.Select(core::ItemSelection(block));
    } else {
      c.Hint(kNoHint);
    }
    c.Wake();
    return wxDragCopy;
  }
  if (format == elements_->GetFormat()) {
    const std::shared_ptr<BlockElementDragData> dragged = elements_->GetDragData();
    if (!dragged) return wxDragNone;
    MoveElement(c, *dragged, p);
    // Takes back the insertion mark that DragOver set; clearing the focus would not remove it.
    c.ui->set_insert_target(nullptr, nullptr);
    c.Wake();
    return wxDragCopy;
  }
  if (format == effects_->GetFormat()) {
    const std::shared_ptr<VisualEffectSourceItem> effect = effects_->GetEffect();
    if (!effect) return wxDragNone;
    AddVisualEffect(c, core::user_entry(effect->path));
    c.Hint(kNoHint);
    c.Wake();
    return wxDragCopy;
  }
  return suggested;
}

}  // namespace yoreva::app
