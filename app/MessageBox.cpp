/*
 * Funnels a caught exception into one logged line and one modal box. The public functions differ
 * only in their text and parent; show_error does the shared work and passes on the box's return
 * value.
 */
#include "app/MessageBox.h"

#include "common/logger/Logger.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace yoreva::app {

// Called for each error box below, so replacing it redirects them together. It must hold a
// callable: calling an empty std::function throws.
MessageBoxFunction message_box_function = ShowMessageBox;

int ShowMessageBox(wxWindow* parent, const wxString& message, const wxString&, long style) {
  wxMessageDialog dialog(parent, message, "YOREVA", style);
  return dialog.ShowModal();
}

namespace {

// `text` is the English text; the box shows its translation where the catalog has one.
int show_error(wxWindow* parent, const wxString& text, const std::exception& e) {
  // The exception text is read as UTF-8; bytes that are not valid UTF-8 give an empty detail.
  const wxString detail = wxString::FromUTF8(e.what());
  LOG(log::Error, L"[app] %s (%s)", text.ToStdWstring(), detail.ToStdWstring());
  // wxTRANSLATE at the callers only marks the literals for the catalog. The lookup happens here,
  // after logging, so the log keeps the English text.
  return message_box_function(parent, wxGetTranslation(text), detail, kErrorBoxStyle);
}

}  // namespace

int ShowOpenFileError(wxWindow* parent, const std::exception& e) {
  return show_error(parent, wxTRANSLATE("Failed to open the file."), e);
}

int ShowCameraStartError(wxWindow* parent, const std::exception& e) {
  return show_error(parent,
                    wxTRANSLATE("Failed to start the camera device.\nPlease make sure your camera device is "
                                "connected and check the setting."),
                    e);
}

int ShowAudioStartError(wxWindow* parent, const std::exception& e) {
  return show_error(parent,
                    wxTRANSLATE("Failed to start the audio device.\nPlease make sure your audio device is "
                                "connected and check the setting."),
                    e);
}

int ShowMidiStartError(const std::exception& e) {
  return show_error(nullptr,
                    wxTRANSLATE("Failed to start the MIDI device.\nPlease make sure your MIDI device is "
                                "connected and check the setting."),
                    e);
}

int ShowUnexpectedError(wxWindow* parent, const std::exception& e) {
  return show_error(parent, wxTRANSLATE("An Unexpected error occurred."), e);
}

}  // namespace yoreva::app
