#pragma once
// The program's fixed error boxes. Each Show...Error translates its fixed text, takes the caught
// exception's text as the detail and hands both to `message_box_function`; the default function
// shows a modal message dialog with the message alone, captioned "YOREVA". Each box is also
// logged at Error with its detail, which the dialog does not show. GUI thread only.
#include <wx/string.h>
#include <wx/window.h>

#include <exception>
#include <functional>

namespace yoreva::app {

// (parent, possibly null; message; detail; style) -> the id of the button that closed the box.
using MessageBoxFunction = std::function<int(wxWindow* parent, const wxString& message, const wxString& detail, long style)>;

// Style 516: an OK button and the error icon.
inline constexpr long kErrorBoxStyle = wxOK | wxICON_ERROR;
static_assert(kErrorBoxStyle == 516, "the error box style");

extern MessageBoxFunction message_box_function;

// A modal message dialog on `parent` with `message` and the caption "YOREVA"; `detail` is not shown.
int ShowMessageBox(wxWindow* parent, const wxString& message, const wxString& detail, long style);

int ShowOpenFileError(wxWindow* parent, const std::exception& e);
int ShowCameraStartError(wxWindow* parent, const std::exception& e);
int ShowAudioStartError(wxWindow* parent, const std::exception& e);
// Always on no parent.
int ShowMidiStartError(const std::exception& e);
int ShowUnexpectedError(wxWindow* parent, const std::exception& e);

}  // namespace yoreva::app
