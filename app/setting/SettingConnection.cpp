/*
 * Holds the non-template helpers of the settings bindings: number parsing bounded by the target's
 * width, scroll event lists that serve both binding and unbinding, and growing a window to its
 * page.
 */
#include "app/setting/SettingConnection.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace yoreva::app {

void GrowWindowToPage(wxWindow* page) {
  wxWindow* top = wxGetTopLevelParent(page);
  wxSizer* sizer = top ? top->GetSizer() : nullptr;
  if (!sizer) return;
  const wxSize fit = sizer->ComputeFittingClientSize(top);
  const wxSize now = top->GetClientSize();
  top->SetMinClientSize(fit);
  // Each axis grows on its own: a 500 by 300 client area that needs 480 by 360 becomes 500 by 360.
  top->SetClientSize(wxSize(std::max(now.x, fit.x), std::max(now.y, fit.y)));
  top->Layout();
}

bool ParseBindingNumber(const wxString& text, unsigned bits, std::uint32_t* value) {
  const std::wstring s = text.ToStdWstring();
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  if (i == s.size()) return false;
  const std::uint64_t limit = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < L'0' || s[i] > L'9') return false;
    v = v * 10 + static_cast<std::uint64_t>(s[i] - L'0');
    // Testing after each digit keeps v from overflowing on long text: with 8 bits, "300" fails
    // when 30 becomes 300.
    if (v > limit) return false;
  }
  // The mask turns "-0" back into 0, as limit + 1 itself does not fit the width.
  if (negative) v = (limit + 1 - v) & limit;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

namespace binding {

const std::vector<wxEventTypeTag<wxScrollEvent>>& MovingScrollEvents() {
  static const std::vector<wxEventTypeTag<wxScrollEvent>> events = {
      wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,   wxEVT_SCROLL_LINEUP,     wxEVT_SCROLL_LINEDOWN,
      wxEVT_SCROLL_PAGEUP,   wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE};
  return events;
}

const std::vector<wxEventTypeTag<wxScrollEvent>>& AllScrollEvents() {
  static const std::vector<wxEventTypeTag<wxScrollEvent>> events = [] {
    auto all = MovingScrollEvents();
    all.push_back(wxEVT_SCROLL_CHANGED);
    return all;
  }();
  return events;
}

}  // namespace binding

}  // namespace yoreva::app
