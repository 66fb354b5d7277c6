/*
 * Everything works on the shared rows list: UpdateLayout gives each row a DIP rectangle,
 * DrawContents paints the visible ones, and RowAt searches the same rectangles for the mouse
 * handlers. The searches need rows sorted by y, so UpdateLayout must run after rows or the view
 * size change. A drag starts in OnMotion; the nested drop target then writes dragged and
 * insert_before, from which DrawContents previews the new order, and finally puts that order into
 * the model. Selection changes made by a press or by a new scene go through SelectAndNotify, which
 * queues an event.
 */
#include "app/creator/SceneSelectPanel.h"

#include "app/Images.h"
#include "app/component/Colours.h"
#include "app/component/ContextMenu.h"
#include "app/component/Events.h"
#include "app/component/LabelBitmap.h"
#include "app/component/RowInsertion.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/SceneCommands.h"
#include "common/logger/Logger.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace yoreva::app {

namespace {

constexpr int kSceneListRowHeight = 34;
// UpdateLayout adds it after every row, and DrawContents adds it to each shift: 34 + 2 puts rows
// 36 apart, and the drag preview moves them by the same 36, so they land exactly on their
// neighbours' places.
constexpr int kRowGap = 2;
// Unselected rows end this far left of the selected one.
constexpr int kNarrower = 19;
// Shared by the view and its scroll track, so both begin below the header, whose 15 high spacer
// and 19 high buttons end at 34.
constexpr int kListTop = 52;
constexpr int kNameFieldId = 6000;
// A drag source and a drop target must use the same format name; SceneSourcePanel passes the same
// text when it drags a scene.
constexpr const char* kSceneFormat = "SceneDataObject";

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SceneSelectPanel, ui::ScrolledWindow)
  EVT_BUTTON(wxID_ADD, SceneSelectPanel::OnAdd)
  EVT_BUTTON(wxID_REMOVE, SceneSelectPanel::OnRemove)
  EVT_UPDATE_UI(wxID_REMOVE, SceneSelectPanel::OnUpdateRemove)
  EVT_SIZE(SceneSelectPanel::OnSize)
  EVT_LEFT_DOWN(SceneSelectPanel::OnLeftDown)
  EVT_LEFT_DCLICK(SceneSelectPanel::OnLeftDClick)
  EVT_LEFT_UP(SceneSelectPanel::OnLeftUp)
  EVT_RIGHT_DOWN(SceneSelectPanel::OnRightDown)
  EVT_RIGHT_UP(SceneSelectPanel::OnRightUp)
  EVT_MOTION(SceneSelectPanel::OnMotion)
  EVT_LEAVE_WINDOW(SceneSelectPanel::OnLeaveWindow)
  EVT_SCROLL(SceneSelectPanel::OnScroll)
wxEND_EVENT_TABLE()
// clang-format on

SceneSelectPanel::SceneSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name)
    : ScrolledWindow(parent, kWindowId, wxDefaultPosition, size, wxCLIP_CHILDREN, name) {
  SetBackgroundColour(colours::kPanelGrey);
  SetForegroundColour(*wxWHITE);
  SetThumbColour(wxColour(100, 100, 100));
  SetActiveThumbColour(wxColour(120, 120, 120));

  const auto makeButton = [this](wxWindowID id, void (*draw)(cairo_t*)) {
    auto* button = new ui::ywButton(this, id, FromDIP(wxSize(19, 19)), ui::ResIcon(9, 9, draw), wxString(), 0, "button");
    button->SetBackgroundColour(colours::kDarkBackground);
    button->SetHoverColour(colours::kHoverGrey);
    button->SetSelectedColour(colours::kAccentBlue);
    return button;
  };
  add_button = makeButton(wxID_ADD, res::drawAdd);
  remove_button = makeButton(wxID_REMOVE, res::drawRemove);
  // The field stays out of the sizer because OnLeftDClick places it over a row. Without
  // wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER bound below.
  name_field = new wxTextCtrl(this, kNameFieldId, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxBORDER_SIMPLE | wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
  name_field->SetBackgroundColour(colours::kDarkBackground);
  name_field->SetForegroundColour(*wxWHITE);
  name_field->Hide();

  auto* label = new ui::ywStaticText(this, _("Scene list"), wxDefaultSize, 0, "statictext");
  label->SetBackgroundColour(GetBackgroundColour());
  label->SetForegroundColour(GetForegroundColour());

  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  bar->AddSpacer(FromDIP(13));
  bar->Add(label, 0, wxALIGN_CENTER_VERTICAL);
  bar->AddStretchSpacer(1);
  bar->Add(add_button, 0);
  bar->AddSpacer(FromDIP(2));
  bar->Add(remove_button, 0);
  bar->AddSpacer(FromDIP(16));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(15));
  sizer->Add(bar, 0, wxEXPAND);
  SetSizer(sizer);

  name_field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndRename(); });
  // Losing the focus stores the name just as Enter does. The event is skipped because the native
  // control needs its own focus handling.
  name_field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    EndRename();
    event.Skip();
  });

  // The window takes ownership of the drop target and deletes it, so no pointer is kept here.
  SetDropTarget(new DropTarget(this));
}

SceneSelectPanel::~SceneSelectPanel() = default;

// ----- selection and layout -----

void SceneSelectPanel::SetSelection(const ScenePtr& scene) {
  if (scene == selected) return;
  selected = scene;
  // Scrolling can come before the layout because a new selection alters only row widths, while
  // ScrollToSelection reads y and height.
  ScrollToSelection();
  UpdateLayout();
}

// The event goes out even when the scene was already current, since the early return in
// SetSelection ends only that method. Queuing it lets the calling mouse handler finish first, so
// the receiver cannot replace rows while a Row pointer is still in use.
void SceneSelectPanel::SelectAndNotify(const ScenePtr& scene) {
  SetSelection(scene);
  SceneEvent event(EVT_SCENE_SELECT, GetId(), scene);
  event.SetEventObject(this);
  GetEventHandler()->AddPendingEvent(event);
}

// Works in DIP and converts only the content size to pixels. Three scenes in a 284 wide view get y
// 0, 36 and 72, a width of 284 for the current one and 265 for the others, and a content height of
// 108.
void SceneSelectPanel::UpdateLayout() {
  const int w = ToDIP(view().width);
  int y = 0;
  for (Row& row : rows) {
    if (row.scene) {
      row.rect = wxRect(0, y, row.scene == selected ? w : w - kNarrower, kSceneListRowHeight);
      y += kSceneListRowHeight;
    } else {
      row.rect = wxRect(0, y, 0, 0);  // keeps the rows in order for the hit test
    }
    y += kRowGap;
  }
  SetContentSize(FromDIP(wxSize(w, y)));
  Refresh();
}

void SceneSelectPanel::ScrollToSelection() {
  if (!selected) return;
  const auto row = std::find_if(rows.begin(), rows.end(), [this](const Row& r) { return r.scene == selected; });
  // A scene that has no row yet leaves the scroll position alone.
  if (row == rows.end()) return;
  // Rows are kept in DIP, but the scroll position and the view are in pixels, hence the conversion
  // before comparing.
  const int top = FromDIP(row->rect.y);
  const int bottom = top + FromDIP(row->rect.height);
  if (top < GetScrollPosition()) {
    SetScroll(top);
  } else if (GetScrollPosition() + view().height < bottom - 1) {
    SetScroll(bottom - view().height - 1);
  }
}

void SceneSelectPanel::OnSize(wxSizeEvent& event) {
  const wxSize size = ToDIP(event.GetSize());
  // A 300 x 500 DIP panel gets a 284 x 428 view at (0, 52) and a 10 wide track at x 288, with 4
  // between them and 20 free below. Row widths come from the view, so the layout must follow.
  SetView(wxRect(FromDIP(wxPoint(0, kListTop)), FromDIP(wxSize(size.x - 16, size.y - 72))));
  SetTrack(wxRect(FromDIP(wxPoint(size.x - 12, kListTop)), FromDIP(wxSize(10, size.y - 72))));
  UpdateLayout();
  event.Skip();
}

wxPoint SceneSelectPanel::ContentPoint(const wxPoint& point) const {
  const wxPoint p = ToContentPoint(point);
  // The mark for a point outside the view is passed on as it is; RowAt answers its negative
  // coordinates with null.
  if (p == wxPoint(-1, -1)) return p;
  return ToDIP(p);
}

const SceneSelectPanel::Row* SceneSelectPanel::RowAt(const wxPoint& p) const {
  if (p.x < 0 || p.y < 0) return nullptr;
  const auto found = std::lower_bound(rows.begin(), rows.end(), p.y,
                                      [](const Row& row, int y) { return row.rect.y + row.rect.height - 1 < y; });
  if (found == rows.end() || !found->rect.Contains(p)) return nullptr;
  return &*found;
}

wxRect SceneSelectPanel::RowRect(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return wxRect();
  const wxRect& r = rows[static_cast<std::size_t>(index)].rect;
  // Reverses ContentPoint: with the view at y 52 and 40 pixels scrolled, a row at 72 appears at 84
  // when one DIP is one pixel.
  return wxRect(FromDIP(r.GetPosition()) + view().GetPosition() - wxPoint(0, GetScrollPosition()), FromDIP(r.GetSize()));
}

// ----- drawing -----

void SceneSelectPanel::DrawBackground(cairo_t* context, const wxSize& size) {
  ui::SetSourceColour(context, GetBackgroundColour());
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
}

wxBitmap SceneSelectPanel::RenderRow(const ScenePtr& scene, const wxSize& size, const wxColour& fill, int text_x) {
  const double s = GetContentScaleFactor();
  // Rounded to the nearest pixel, so a 34 high row gives 68 at a scale of 2 and 43 at 1.25.
  const wxSize pixels(static_cast<int>(std::lround(size.x * s)), static_cast<int>(std::lround(size.y * s)));
  const wxString name = scene ? wxString(scene->name()) : wxString();
  return RenderLabelBitmap(this, size.x, size.y, s, fill, {{name, wxRect(wxPoint(FromDIP(text_x), 0), pixels)}});
}

void SceneSelectPanel::DrawRow(cairo_t* context, const ScenePtr& scene, const wxRect& at, const wxColour& fill) {
  if (!context || at.width <= 0 || at.height <= 0) return;
  PaintBitmapScaled(context, RenderRow(scene, at.GetSize(), fill, 12), at.x, at.y, at.width, at.height);
}

void SceneSelectPanel::DrawContents(cairo_t* context, const wxSize&) {
  const wxRect visible = GetVisibleRect();
  const int last_line = visible.y + visible.height - 1;
  const auto first = std::lower_bound(rows.begin(), rows.end(), visible.y,
                                      [](const Row& row, int y) { return row.rect.y + row.rect.height - 1 < y; });
  // Running offset of the drag preview. Dragging the first of four rows before the third: the
  // dragged row sets it to -36, the second row is drawn at 0, the third paints its grey gap at 36,
  // brings the offset back to 0 and is drawn in its own place at 72.
  int shift = 0;
  for (auto row = first; row != rows.end() && row->rect.y < last_line; ++row) {
    if (!row->scene) continue;
    if (row->scene == dragged) {
      // Equal pointers mean the drop would change nothing, so the row's own place turns grey and
      // no row moves.
      if (dragged == insert_before) {
        FillGreyRect(context, row->rect);
      } else {
        shift -= row->rect.height + kRowGap;
      }
    } else if (row->scene == selected) {
      // No offset is applied here: OnMotion empties selected while this list drags its row, so
      // that row is not drawn by this branch during the preview.
      DrawRow(context, row->scene, row->rect, colours::kAccentBlue);
    } else {
      wxRect at = row->rect;
      if (row->scene == insert_before) {
        FillGreyRect(context, wxRect(at.x, at.y + shift, at.width, at.height));
        shift += at.height + kRowGap;
      }
      at.y += shift;
      DrawRow(context, row->scene, at, row->scene == hovered ? colours::kHoverGrey : colours::kDarkBackground);
    }
  }
  // An empty insert_before during a drag stands for the end of the list. The rows after the
  // dragged one have moved up, which frees the last row's place for the gap.
  if (dragged && !insert_before && !rows.empty()) FillGreyRect(context, rows.back().rect);
}

// ----- scene commands -----

void SceneSelectPanel::AddScene(const ScenePtr& reference, const ScenePtr& insert_after) {
  const std::shared_ptr<SceneAddCommand> command = MakeSceneAddCommand(model, reference, insert_after);
  // Without a command nothing changes, the selection included; otherwise the new scene is read
  // from the command once it has run.
  if (!command) return;
  ExecuteCommand(this, command);
  SelectAndNotify(command->scene);
}

void SceneSelectPanel::DuplicateScene(const ScenePtr& scene) {
  const std::shared_ptr<SceneAddCommand> command = MakeSceneDuplicateCommand(model, scene);
  if (!command) return;
  ExecuteCommand(this, command);
  SelectAndNotify(command->scene);
}

// CanRemove is not tested here; it greys out the button and the menu entry instead. The selection
// is left as it was.
void SceneSelectPanel::RemoveScene(const ScenePtr& scene) {
  if (!model || !scene) return;
  if (const std::shared_ptr<SceneRemoveCommand> command = MakeSceneRemoveCommand(model, scene))
    ExecuteCommand(this, command);
  Refresh();
}

void SceneSelectPanel::OnAdd(wxCommandEvent&) { AddScene(selected, selected); }

void SceneSelectPanel::OnRemove(wxCommandEvent&) { RemoveScene(selected); }

void SceneSelectPanel::OnUpdateRemove(wxUpdateUIEvent& event) { event.Enable(CanRemove()); }

// ----- rename -----

void SceneSelectPanel::EndRename() {
  // rename_scene doubles as the flag for an open field, so calls with no rename running only clear
  // and hide it. An open field stores its text whatever it is, even empty or unchanged.
  if (rename_scene) {
    const std::wstring text = name_field->GetValue().ToStdWstring();
    {
      // The inner block releases the scene's lock before the model is told of the change.
      std::unique_lock<core::Scene::Mutex> lock(rename_scene->mutex);
      rename_scene->set_name(text);
    }
    if (const std::shared_ptr<core::Model> owner = rename_scene->owner().lock()) owner->mark_modified();
    Refresh();
    // Must be emptied before Hide: hiding a focused field can raise the kill-focus handler, which
    // calls this method again and would then store the already cleared text as the name.
    rename_scene = nullptr;
  }
  name_field->ChangeValue(wxString());
  name_field->Hide();
}

void SceneSelectPanel::OnLeftDClick(wxMouseEvent& event) {
  EndRename();
  const Row* row = RowAt(ContentPoint(event.GetPosition()));
  if (row && row->scene) {
    wxRect at(FromDIP(row->rect.GetPosition()), FromDIP(row->rect.GetSize()));
    at.Offset(view().x, view().y - GetScrollPosition());
    at.Deflate(FromDIP(1));
    // The field opens only if the row, less a 1 DIP border, lies wholly inside the view; a child
    // window is not clipped to the view and could cover the header.
    if (view().Contains(at)) {
      name_field->SetSize(at, wxSIZE_AUTO);
      name_field->ChangeValue(row->scene->name());
      name_field->Show();
      name_field->SetFocus();
      rename_scene = row->scene;
    } else {
      name_field->Hide();
      rename_scene = nullptr;
    }
  }
  event.Skip();
}

// ----- mouse -----

void SceneSelectPanel::OnLeftDown(wxMouseEvent& event) {
  EndRename();
  const Row* row = RowAt(ContentPoint(event.GetPosition()));
  pressed = row ? row->scene : nullptr;
  if (pressed && pressed != selected) SelectAndNotify(pressed);
  event.Skip();
}

void SceneSelectPanel::OnLeftUp(wxMouseEvent& event) {
  pressed = nullptr;
  event.Skip();
}

void SceneSelectPanel::OnRightDown(wxMouseEvent& event) {
  EndRename();
  const Row* row = RowAt(ContentPoint(event.GetPosition()));
  if (row && row->scene && row->scene != selected) SelectAndNotify(row->scene);
  event.Skip();
}

void SceneSelectPanel::OnRightUp(wxMouseEvent& event) {
  const Row* row = RowAt(ContentPoint(event.GetPosition()));
  if (row && row->scene && row->scene == selected) {
    // The copy outlives the row: the menu runs its own event loop and the commands may change
    // rows, so the Row pointer must not be used after the popup.
    const ScenePtr scene = row->scene;
    wxMenu menu;
    menu.Append(wxID_ADD, _("New"));
    menu.Append(wxID_DUPLICATE, _("Duplicate"));
    menu.AppendSeparator();
    menu.Append(wxID_REMOVE, _("Remove"));
    menu.Enable(wxID_REMOVE, CanRemove());
    switch (PopupContextMenu(this, &menu)) {
      case wxID_DUPLICATE:
        DuplicateScene(scene);
        break;
      case wxID_ADD:
        AddScene(scene, scene);
        break;
      case wxID_REMOVE:
        RemoveScene(scene);
        break;
      default:
        break;
    }
  }
  event.Skip();
}

void SceneSelectPanel::OnLeaveWindow(wxMouseEvent& event) {
  // A press that leaves the window is forgotten, so coming back with the button held starts no
  // drag.
  pressed = nullptr;
  hovered = nullptr;
  Refresh();
  event.Skip();
}

void SceneSelectPanel::OnScroll(wxScrollEvent&) {
  // Scrolling moves the rows under a resting pointer without a motion event, so the hovered row is
  // worked out from the pointer's real position.
  const Row* row = RowAt(ContentPoint(ScreenToClient(wxGetMousePosition())));
  const ScenePtr hit = row ? row->scene : nullptr;
  if (hit != hovered) {
    hovered = hit;
    Refresh();
  }
}

void SceneSelectPanel::OnMotion(wxMouseEvent& event) {
  const Row* row = RowAt(ContentPoint(event.GetPosition()));
  const ScenePtr hit = row ? row->scene : nullptr;
  if (hit != hovered) {
    hovered = hit;
    Refresh();
  }
  // A drag needs a second row to trade places with, and must begin on the current row that was
  // also pressed; sliding onto it from another row does not count.
  if (event.Dragging() && event.LeftIsDown() && CanRemove() && hit && hit == selected && hit == pressed) {
    // With no current row, the layouts made during the drag give all rows the same width. The
    // selection returns once DragSharedPtr does, and hit keeps the scene alive meanwhile.
    selected = nullptr;
    const wxBitmap picture = RenderRow(hit, wxSize(130, kSceneListRowHeight), colours::kAccentBlue, 20);
    DragSharedPtr(this, kSceneFormat, hit, picture);
    selected = hit;
    UpdateLayout();
  }
  event.Skip();
}

// ----- drop target -----

SceneSelectPanel::DropTarget::DropTarget(SceneSelectPanel* panel) : panel_(panel) {
  data_ = new SharedPtrDataObject<core::Scene>(kSceneFormat);
  SetDataObject(data_);
  SetDefaultAction(wxDragCopy);
}

SceneSelectPanel::DropTarget::~DropTarget() = default;

SceneSelectPanel::ScenePtr SceneSelectPanel::DropTarget::FindInsertBefore(const ScenePtr& scene,
                                                                          const wxPoint& p) const {
  return FindRowInsertBefore(panel_->rows, &Row::scene, scene, p);
}

wxDragResult SceneSelectPanel::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!GetDropData(*this)) return wxDragNone;
  if (const ScenePtr scene = data_->GetSharedPtr()) {
    // DrawContents reads both fields to preview the drop, so they are set together before the
    // repaint.
    panel_->insert_before = FindInsertBefore(scene, panel_->ContentPoint(wxPoint(x, y)));
    panel_->dragged = scene;
    panel_->UpdateLayout();
    return wxDragMove;
  }
  panel_->insert_before = nullptr;
  panel_->dragged = nullptr;
  return wxDragNone;
}

void SceneSelectPanel::DropTarget::OnLeave() {
  LOG(log::Debug, "OnLeave");
  panel_->insert_before = nullptr;
  panel_->dragged = nullptr;
  panel_->UpdateLayout();
}

wxDragResult SceneSelectPanel::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  const std::shared_ptr<core::Model> model = panel_->model;
  if (!GetDropData(*this) || !model) return wxDragNone;
  wxDragResult result = wxDragNone;
  const ScenePtr scene = data_->GetSharedPtr();
  // Only a scene owned by this panel's model is re-ordered; one from elsewhere gives wxDragNone.
  if (scene && scene->owner().lock() == model) {
    const ScenePtr before = FindInsertBefore(scene, panel_->ContentPoint(wxPoint(x, y)));
    if (before != scene) {
      std::lock_guard<std::recursive_mutex> lock(model->mutex);
      // The new order is built in a copy and handed over whole. Moving A before D in A B C D first
      // erases A, then finds D in B C D and gives B C A D. An empty before appends the scene.
      core::Model::SceneList order = model->scenes;
      order.erase(std::remove(order.begin(), order.end(), scene), order.end());
      const auto at = before ? std::find(order.begin(), order.end(), before) : order.end();
      order.insert(at, scene);
      model->set_scenes(order);  // marks the song modified when the order changed
      result = wxDragMove;
    }
  }
  panel_->insert_before = nullptr;
  panel_->dragged = nullptr;
  panel_->UpdateLayout();
  return result;
}

}  // namespace yoreva::app
