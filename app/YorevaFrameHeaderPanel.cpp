/*
 * Builds the strip's buttons, lines them up in one horizontal sizer and paints the dark ground and
 * the logo behind them. The buttons are children of the panel, which destroys them with itself.
 * The panel binds only its paint event, so button commands pass on to its parent. Tool and view
 * buttons share one colour set, while the full-screen-edit button shows its states through three
 * pictures.
 */
#include "app/YorevaFrameHeaderPanel.h"

#include "app/Images.h"
#include "app/component/Colours.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace yoreva::app {

namespace {

const wxColour kSelected(40, 180, 230);

void SetStripColours(ui::ywButton* button) {
  button->SetNormalColour(colours::kDarkBackground);
  button->SetHoverColour(colours::kHoverGrey);
  button->SetSelectedColour(kSelected);
  button->SetForegroundColour(*wxWHITE);
}

}  // namespace

ToolButton::ToolButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& label,
                       const ui::ResIcon& picture)
    : ywButton(parent, id, size, picture, label, 0, "button") {
  SetInitialSize(FromDIP(wxSize(50, 55)));
  SetStripColours(this);
}

// Works in the DC's pixels and converts only the finished label position back to DIPs. At scale 1,
// a 30 x 13 text on a 50 wide button lands at x (50 - 30) / 2 = 10 and y (15 - 13) / 2 + 33 = 34.
void ToolButton::CalcLayout(wxDC& dc, wxPoint& iconPosition, wxPoint& labelPosition) {
  iconPosition = wxPoint(0, 0);
  const wxSize area = dc.GetSize();
  const wxSize text = dc.GetTextExtent(GetLabel());
  const wxPoint label((area.x - text.x) / 2, (FromDIP(15) - text.y) / 2 + FromDIP(33));
  labelPosition = ToDIP(label);
}

YorevaFrameHeaderPanel::YorevaFrameHeaderPanel(wxWindow* parent) {
  // With this style the toolkit erases nothing, so OnPaint must fill the whole panel. It is set
  // before Create makes the native window.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, "panel");
  SetBackgroundColour(colours::kDarkBackground);

  const wxSize tool = FromDIP(wxSize(50, 55));
  home_button = new ToolButton(this, kIdHome, tool, _("Home"), ui::ResIcon(50, 55, res::drawHome));
  new_button = new ToolButton(this, kIdNew, tool, _("New"), ui::ResIcon(50, 55, res::drawNew));
  save_button = new ToolButton(this, kIdSaveAs, tool, _("Save"), ui::ResIcon(50, 55, res::drawSave));
  open_button = new ToolButton(this, kIdOpen, tool, _("Open"), ui::ResIcon(50, 55, res::drawOpen));
  setting_button = new ToolButton(this, kIdPreferences, tool, _("Setting"), ui::ResIcon(50, 55, res::drawSetting));

  const wxSize view = FromDIP(wxSize(159, 55));
  scene_button = new ui::ywButton(this, kIdSceneView, view, ui::ResIcon(17, 12, res::drawScene), _("Scene"), 9);
  timeline_button =
      new ui::ywButton(this, kIdTimelineView, view, ui::ResIcon(13, 13, res::drawTimeline), _("Timeline"), 9);
  SetStripColours(scene_button);
  SetStripColours(timeline_button);

  full_screen_edit_button = new ui::ywButton(this, kIdFullScreenEdit, FromDIP(wxSize(27, 27)), ui::ResIcon(), "");
  full_screen_edit_button->SetNormalPicture(ui::ResIcon(27, 27, res::drawFullScreenEdit1));
  full_screen_edit_button->SetHoverPicture(ui::ResIcon(27, 27, res::drawFullScreenEdit2));
  full_screen_edit_button->SetSelectedPicture(ui::ResIcon(27, 27, res::drawFullScreenEdit3));

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // The logo is painted and unknown to the sizer; this fixed gap keeps the buttons off it, as it
  // covers 15 to 155.
  sizer->AddSpacer(FromDIP(170));
  for (ToolButton* button : {home_button, new_button, save_button, open_button, setting_button}) {
    sizer->Add(button, 0, wxEXPAND);
  }
  // The two stretch spacers share the spare width 3 to 8: of 1100 spare pixels, 300 go before the
  // view buttons and 800 after them.
  sizer->AddStretchSpacer(3);
  sizer->Add(scene_button, 0, wxEXPAND);
  sizer->Add(timeline_button, 0, wxEXPAND);
  sizer->AddStretchSpacer(8);
  sizer->Add(full_screen_edit_button, 0);
  SetSizer(sizer);

  Bind(wxEVT_PAINT, &YorevaFrameHeaderPanel::OnPaint, this);
}

void YorevaFrameHeaderPanel::ShowButtons(bool show) {
  for (wxWindow* button : std::initializer_list<wxWindow*>{home_button, new_button, save_button, open_button,
                                                          setting_button, full_screen_edit_button}) {
    button->Show(show);
  }
  // The sizer skips hidden windows, so the view buttons move when the others go or return.
  Layout();
}

void YorevaFrameHeaderPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(colours::kDarkBackground));
  dc.Clear();
  const wxBitmap logo = RenderIcon(ui::ResIcon(396, 64, res::drawLogo), colours::kDarkBackground, wxSize(140, 23),
                                   GetContentScaleFactor());
  if (logo.IsOk()) dc.DrawBitmap(logo, FromDIP(wxPoint(15, 16)), false);
}

}  // namespace yoreva::app
