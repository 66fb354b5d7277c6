// The stage's context menu, its keys and its wheel.
#include "app/component/Player.h"

#include "app/Config.h"
#include "app/Project.h"
#include "app/component/ContextMenu.h"
#include "app/component/Events.h"
#include "app/component/StageDataObjects.h"
#include "app/component/StageHitTests.h"
#include "app/creator/BlockCommands.h"
#include "app/creator/EditManager.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemCommands.h"
#include "common/logger/Logger.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/engine/UILayer.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"

#include <wx/intl.h>
#include <wx/menu.h>

namespace yoreva::app {
namespace {

// The session is dereferenced unchecked, so callers must have one. A session with no UI layer is
// left as it is.
void Select(const std::shared_ptr<core::Session>& session, const core::ItemSelection& selection) {
  if (const auto& ui = session->ui_layer()) ui->set_selection(selection);
}

// Runs the command when there is one.
template <class Command>
void Run(wxWindow* window, const std::shared_ptr<Command>& command) {
  if (command) ExecuteCommand(window, command);
}

}  // namespace

// Returns false when no path callback is set, when the callback gives an empty path, or when the
// path matches none of the three tests. The first matching test wins: image, then icon file, then
// block file. Otherwise the result is that of the add method, which places the item at `point`.
bool Player::ImportFile(const cv::Point2f& point) {
  const std::wstring path = import_image_path ? import_image_path(this) : std::wstring();
  if (path.empty()) return false;
  if (IsImageFile(path)) return AddIconFromImage(core::user_entry(path), point);
  if (IsIconFile(path)) return AddIconFromFile(core::user_entry(path), point);
  if (IsBlockFile(path)) return AddBlockFromFile(core::user_entry(path), point);
  return false;
}

// Shared by the Delete key and the menu's Remove. The selection is emptied afterwards so that it
// does not go on naming items that were removed; this happens even if there was no command to run.
void Player::RemoveItems(const std::shared_ptr<core::Scene>& scene, const core::ItemSelection& selection) {
  Run(this, CreateItemsRemoveCommand(scene, selection));
  if (!session_) return;
  Select(session_, core::ItemSelection());
  Wake();
}

void Player::StartMouseTake(const cv::Point2f& point) {
  // Held over both the store and the start of the take, so other code that locks this mutex sees
  // them as one step. The caller must have checked `session_`. With another kind of recording, or
  // none, the hand is still stored but no take starts.
  std::lock_guard<std::mutex> lock(hand_mutex_);
  mouse_hand_ = core::pointer_hand(point.x, point.y);
  if (auto recording = std::dynamic_pointer_cast<core::AudioRecording>(session_->audio_recording())) {
    recording->start_take(mouse_hand_);
  }
}

// Ends a running drag or resize first, so none is still active while the menu is open. Then it
// builds one of two menus: paste and import when nothing is selected, item commands otherwise.
// Without a session, UI layer, scene or permission to edit, only the drag cleanup happens.
void Player::OnMouseRightUp(wxMouseEvent& event) {
  event.Skip();
  if (HasCapture()) ReleaseMouse();
  resize_item_.reset();
  resize_corner_ = kNoCorner;
  FinishMove();
  if (!session_ || !session_->ui_layer() || !EditingAllowed()) return;
  const std::shared_ptr<core::Scene> scene = session_->GetScene();
  if (!scene) return;
  // A copy, so the commands below act on what was selected when the menu opened, even if the
  // selection changes while it is up.
  const core::ItemSelection selection = session_->ui_layer()->selection();
  const cv::Point2f p = ToStageCoordinates(event.GetPosition());
  const std::shared_ptr<Project> current = project;
  // An icon under the pointer wins over a block element, which is only looked for when there is no
  // icon. The block comes from the element's weak pointer and can be null even when an element was
  // found.
  const std::shared_ptr<core::Icon> icon = FindIconAt(scene, p);
  const std::shared_ptr<core::BlockElement> element = icon ? nullptr : FindBlockElementAt(scene, p);
  const std::shared_ptr<core::Block> block = element ? element->block().lock() : nullptr;

  wxMenu menu;
  if (!selection.HasItems()) {
    // Comes before the project check, so during playback a right click on an empty selection
    // starts a take even without a project, and no menu opens.
    if (session_->GetStatus() == core::Status::Play) {
      StartMouseTake(p);
      return;
    }
    if (!current) return;
    if (current->CanPasteItems()) {
      // CanPasteItems decides whether the entry appears at all, CanPaste whether it can be chosen.
      menu.Append(kIdPaste, _("Paste"));
      menu.Enable(kIdPaste, current->CanPaste());
    }
    if (current->CanImportItems()) menu.Append(kIdImport, _("Import"));
    if (menu.GetMenuItemCount() == 0) return;
    switch (PopupContextMenu(this, &menu)) {
      case kIdPaste: {
        ItemsPasteEvent paste(EVT_ITEMS_PASTE, GetId(), p);
        // The event is queued as a copy and handled after this method returns, so the local object
        // may go out of scope.
        GetEventHandler()->AddPendingEvent(paste);
        break;
      }
      case kIdImport:
        ImportFile(p);
        break;
      default:
        break;
    }
    return;
  }

  // Each flag is true only if the thing under the pointer is the whole selection. With two icons
  // selected and a right click on one of them, `just_icon` is false, so the menu offers Remove and
  // perhaps Copy, but no arranging or export.
  const bool just_icon = icon && selection == core::ItemSelection(icon);
  const bool just_element = element && selection == core::ItemSelection(element);
  const bool just_block = block && selection == core::ItemSelection(block);
  const bool arrange = current && current->CanArrangeItems();
  if (current && current->CanCopyItems()) menu.Append(kIdCopy, _("Copy"));
  if (arrange && just_icon) menu.Append(kIdConvertToBlock, _("Convert to Block"));
  if (arrange && (just_icon || just_element)) {
    menu.Append(kIdBringToFront, _("Bring to Front"));
    menu.Append(kIdSendToBack, _("Send to Back"));
  }
  if (arrange && just_icon && config_.experimental_animation_frames) {
    menu.Append(kIdAnimationFrames, _("Animation frames"));
  }
  if (current && current->CanExportItems() && (just_icon || just_block || just_element)) {
    menu.Append(kIdExport, _("Export"));
  }
  // Added without a condition, so this menu is never empty and needs no count check like the one
  // above.
  menu.Append(kIdRemove, _("Remove"));

  const int chosen = PopupContextMenu(this, &menu);
  switch (chosen) {
    case kIdCopy: {
      ItemsEvent copy(EVT_ITEMS_COPY, GetId(), selection);
      GetEventHandler()->AddPendingEvent(copy);
      break;
    }
    case kIdRemove:
      RemoveItems(scene, selection);
      break;
    case kIdAnimationFrames:
      EditAnimationFrames(this, icon);
      break;
    case kIdConvertToBlock: {
      // Kept in a variable because its `block` is read after the command has run, to select the
      // block's first element.
      const std::shared_ptr<BlockConvertCommand> command = MakeBlockConvertCommand(scene, icon);
      Run(this, command);
      if (command && command->block) {
        std::shared_ptr<core::BlockElement> first;
        {
          // The lock covers only the read of the element list. The shared pointer keeps the
          // element alive once the inner scope releases the lock, before the selection changes.
          core::ItemLock lock(*command->block);
          if (!command->block->elements.empty()) first = command->block->elements.front();
        }
        if (first) Select(session_, core::ItemSelection(first));
      }
      break;
    }
    case kIdBringToFront:
    case kIdSendToBack: {
      const bool front = chosen == kIdBringToFront;
      if (icon) {
        Run(this, front ? CreateIconToFrontCommand(scene, icon) : CreateIconToBackCommand(scene, icon));
        Select(session_, core::ItemSelection(icon));
      } else if (block) {
        // The whole block moves, but the selection goes to the element that was clicked.
        Run(this, front ? CreateBlockToFrontCommand(scene, block) : CreateBlockToBackCommand(scene, block));
        Select(session_, core::ItemSelection(element));
      }
      break;
    }
    case kIdExport:
      if (icon) {
        EditManager::Export(this, icon);
      } else if (block) {
        EditManager::Export(this, block);
      }
      break;
    default:
      break;
  }
}

void Player::OnMouseWheel(wxMouseEvent& event) {
  LOG(log::Verbose, "tempo whee; %d/%d %d", event.GetWheelRotation(), event.GetWheelDelta(),
      static_cast<int>(event.GetWheelAxis()));
  if (!session_) return;
  const int rotation = event.GetWheelRotation();
  const int delta = event.GetWheelDelta();
  // At most one tempo step per event, whatever the distance: with a delta of 120, a rotation of
  // 120 or 240 gives one step up, -120 one step down, and 60 none.
  if (rotation >= delta) {
    core::Session::Lock lock(*session_);
    session_->tempo_up();
  } else if (rotation <= -delta) {
    core::Session::Lock lock(*session_);
    session_->tempo_down();
  }
  event.Skip();
}

void Player::OnKeyEvent(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_TAB:
      LOG(log::Debug, "Player::OnKeyEvent: tab");
      // Tab passes true and Shift+Tab false. Neither Tab nor Delete is skipped, so they go no
      // further than the stage.
      if (session_ && session_->ui_layer()) session_->ui_layer()->navigate_selection_by_key(!event.ShiftDown());
      break;
    case WXK_DELETE:
      LOG(log::Debug, "Player::OnKeyEvent: delete");
      if (EditingAllowed() && session_->ui_layer()) {
        const core::ItemSelection selection = session_->ui_layer()->selection();
        if (selection.HasItems()) RemoveItems(session_->GetScene(), selection);
      }
      break;
    default:
      // On GTK the menu's shortcuts (Ctrl+Z, F11) come after the focused window's keys: a key
      // the stage does not use goes on, or the menu would never see it.
      event.Skip();
      break;
  }
}

void Player::HandleKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // True for keys that produce no character, such as the arrows.
  if (event.GetUnicodeKey() == WXK_NONE) {
    if (key == WXK_UP || key == WXK_DOWN) {
      if (session_) {
        core::Session::Lock lock(*session_);
        if (key == WXK_UP) {
          session_->tempo_up();
        } else {
          session_->tempo_down();
        }
      }
      // Up and Down stop here, with or without a session, so a timeline session never receives
      // them. Right has no such return: it calls `next` and is then also passed on below, after
      // the lock is released.
      return;
    }
    if (key == WXK_RIGHT && session_) {
      core::Session::Lock lock(*session_);
      session_->next(lock);
    }
  }
  // A modifier pressed alone is dropped; it arrives with the next key instead. For Ctrl+A, the
  // Ctrl press ends here and the A is passed on with the control flag in its modifiers.
  if (key == WXK_SHIFT || key == WXK_ALT || key == WXK_CONTROL || key == 0) return;
  // The cast gives null for a missing session as well as for another type, so in both cases the
  // key is ignored.
  if (auto timeline = std::dynamic_pointer_cast<core::TimelineSession>(session_)) {
    timeline->key_event(key, event.GetModifiers());
  }
}

}  // namespace yoreva::app
