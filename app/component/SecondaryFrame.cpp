#include "app/component/SecondaryFrame.h"

#include "app/component/Player.h"
#include "common/logger/Logger.h"

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/sizer.h>

namespace yoreva::app {

namespace {

// The look of a window that covers a display.
constexpr long kCoverStyle = wxBORDER_NONE | wxSTAY_ON_TOP;

}  // namespace

wxBEGIN_EVENT_TABLE(SecondaryFrame, wxFrame)
  EVT_CLOSE(SecondaryFrame::OnClose)
  EVT_CHAR_HOOK(SecondaryFrame::OnCharHook)
wxEND_EVENT_TABLE()

SecondaryFrame::SecondaryFrame(wxWindow* owner, Player* stage, const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP,
              "frame"),
      owner_(owner),
      stage_(stage),
      saved_style_(wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP),
      saved_cursor_(GetCursor()),
      displays_(GetDisplayProvider()) {
  menu_bar_ = new wxMenuBar;
  auto* send = new wxMenu;
  send->Bind(wxEVT_MENU_OPEN, &SecondaryFrame::OnSendMenuOpen, this);
  send->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent&) { menu_open_ = false; });
  send->Bind(wxEVT_MENU, &SecondaryFrame::OnSendMenu, this);
  menu_bar_->Append(send, _("&Send"));
  SetMenuBar(menu_bar_);

  view_ = new SecondaryPlayerPanel(this, stage != nullptr ? stage->GetCore() : nullptr);
  if (stage != nullptr) {
    stage->AddSecondaryPanel(view_);
    registered_ = true;
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);

  displays_connection_ = displays_->changed.connect([this] { HandleSettingChange(); });
}

SecondaryFrame::~SecondaryFrame() {
  // A frame destroyed without being closed still leaves the stage's clone list, and its menu bar
  // goes with it also while it is detached.
  Unregister();
  DropMenuBar();
}

void SecondaryFrame::Unregister() {
  if (registered_ && stage_) stage_->RemoveSecondaryPanel(view_);
  registered_ = false;
}

void SecondaryFrame::DropMenuBar() {
  if (menu_bar_ == nullptr) return;
  if (GetMenuBar() == menu_bar_) SetMenuBar(nullptr);
  if (menu_bar_->GetParent() == this) RemoveChild(menu_bar_);
  delete menu_bar_;
  menu_bar_ = nullptr;
}

void SecondaryFrame::OnSendMenuOpen(wxMenuEvent& event) {
  menu_open_ = true;
  wxMenu* menu = event.GetMenu();
  if (menu == nullptr) return;
  const std::vector<wxRect> displays = displays_->GetDisplays();
  if (displays.empty()) return;
  const int owner_display = displays_->GetDisplayOf(owner_);
  const int count = static_cast<int>(menu->GetMenuItemCount());
  const int n = static_cast<int>(displays.size());
  for (int j = 0; j < n; ++j) {
    const wxString label = wxString::Format("&%d", j + 1);
    const int id = kFirstDisplayId + j;
    wxMenuItem* item = menu->FindItem(id);
    if (item != nullptr) {
      item->SetItemLabel(label);
    } else {
      item = menu->Append(id, label, wxString(), wxITEM_NORMAL);
    }
    item->Enable(j != owner_display);
  }
  for (int id = kFirstDisplayId + n; id <= kFirstDisplayId + count - 1; ++id) {
    if (menu->FindItem(id) != nullptr) menu->Destroy(id);
  }
}

void SecondaryFrame::OnSendMenu(wxCommandEvent& event) { SendToDisplay(event.GetId() - kFirstDisplayId, nullptr); }

void SecondaryFrame::SetFramed(long style, const wxCursor& cursor) {
  SetWindowStyleFlag(style);
  // The toolkit gives a top-level window its decorations only when it is made.
  if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()); widget != nullptr && GTK_IS_WINDOW(widget)) {
    gtk_window_set_decorated(GTK_WINDOW(widget), (style & wxBORDER_NONE) == 0);
  }
  SetCursor(cursor);
}

// The toolkit sizes a top-level window by its client area plus the decorations the window
// manager reported last, which are out of date right after the decorations were switched: the
// client size is set instead, and the window moved by its outer corner.
void SecondaryFrame::Cover(const wxRect& display) {
  SetFramed(kCoverStyle, wxCursor(wxCURSOR_BLANK));
  SetClientSize(display.GetSize());
  Move(display.GetPosition());
  display_rect_ = display;
}

void SecondaryFrame::Uncover() {
  SetFramed(saved_style_, saved_cursor_);
  wxSize client = saved_client_size_;  // the menu bar's place included
  if (wxMenuBar* bar = GetMenuBar()) client.y -= bar->GetSize().y;
  SetClientSize(client);
  Move(saved_rect_.GetPosition());
}

void SecondaryFrame::SendToDisplay(int index, wxWindow* window) {
  if (state_ == 1) return;
  const std::vector<wxRect> displays = displays_->GetDisplays();
  if (index < 0 && window != nullptr) index = displays_->GetDisplayOf(window);
  if (index < 0 || index >= static_cast<int>(displays.size())) return;
  if (displays_->GetDisplayOf(owner_) == index) return;
  saved_rect_ = GetRect();
  SetMenuBar(nullptr);  // detached, still ours
  saved_client_size_ = GetClientSize();
  Cover(displays[static_cast<std::size_t>(index)]);
  state_ = 1;
  display_index_ = index;
  Refresh();
}

void SecondaryFrame::Restore() {
  if (state_ == 0) return;
  SetMenuBar(menu_bar_);
  Uncover();
  state_ = 0;
  Refresh();
}

void SecondaryFrame::RecheckDisplay() {
  const std::vector<wxRect> displays = displays_->GetDisplays();
  const bool present = display_index_ >= 0 && display_index_ < static_cast<int>(displays.size()) &&
                       displays[static_cast<std::size_t>(display_index_)].width >= 1 &&
                       displays[static_cast<std::size_t>(display_index_)].height >= 1;
  if (state_ == 1 && !present) {
    Uncover();
    state_ = 2;
    Refresh();
  } else if (state_ == 2 && present) {
    Cover(displays[static_cast<std::size_t>(display_index_)]);
    state_ = 1;
    Refresh();
  }
}

void SecondaryFrame::HandleSettingChange() {
  LOG(log::Debug, "HandleSettingChange");
  RecheckDisplay();
}

void SecondaryFrame::OnCharHook(wxKeyEvent& event) {
  // The keys typed while "&Send" is open are the menu's: Escape there only closes the menu.
  if (menu_open_) {
    event.Skip();
    return;
  }
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      if (state_ != 0) {
        Restore();
      } else {
        Close();
      }
      break;
    case WXK_F11:
      if (state_ != 0) {
        Restore();
      } else {
        SendToDisplay(-1, this);
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void SecondaryFrame::OnClose(wxCloseEvent& event) {
  Unregister();
  DropMenuBar();
  event.Skip();
}

}  // namespace yoreva::app
