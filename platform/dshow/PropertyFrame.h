#pragma once
// The system's property window of capture filters: a modal window over an owner window with one
// tab per property page, each page a slider per control that the filter reports (with its value,
// and an "Auto" box where the control can be automatic). Changes reach the device at once.
#include "platform/dshow/DShow.h"

class wxWindow;

namespace platform::dshow {

using LPCOLESTR = const wchar_t*;
using LCID = DWORD;
using UINT = std::uint32_t;

// Shows the pages `pages` of the first of `objects` modally over `owner` at (x, y) of the
// owner, captioned "<caption> Properties" (just "Properties" without a caption); returns when
// the window is closed. Pages the layer does not know are left out. E_INVALIDARG without an
// object or a page list.
HRESULT OleCreatePropertyFrame(wxWindow* owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count,
                               IUnknown** objects, ULONG page_count, const CLSID* pages, LCID locale, DWORD reserved,
                               void* reserved2);

}  // namespace platform::dshow
