/*
 * Turns each kind of file the program opens or saves into a request with a title, filter and
 * style, and runs it through a replaceable function. The file choosers go through Choose to
 * file_dialog_function, while OpenFolderDialog builds its own request for folder_dialog_function.
 * An empty string comes back on cancel and also when the function object is empty, so callers
 * cannot tell the two apart. The path providers at the end let one chooser be replaced without
 * touching the dialogs beneath the others.
 */
#include "app/FileDialogs.h"

#include "app/Folders.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/intl.h>

namespace yoreva::app {

namespace {

constexpr long kOpenStyle = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
// The overwrite question is asked inside the dialog, so a path from a save chooser may name an
// existing file that the user has agreed to replace.
constexpr long kSaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

// `title` is marked for translation where it is written, and translated here.
std::wstring Choose(wxWindow* parent, const wxString& title, const char* wildcard, long style,
                    const std::wstring& folder = {}, const std::wstring& file = {}) {
  FileDialogRequest request;
  request.parent = parent;
  // Looked up at each call, so the title follows the language in force when the dialog opens.
  request.title = wxGetTranslation(title);
  request.wildcard = wxString::FromUTF8(wildcard);
  request.style = style;
  request.default_dir = folder;
  request.default_file = file;
  request.name = "filedlg";
  // Calling an empty std::function would throw std::bad_function_call; the test gives an empty
  // path instead.
  return file_dialog_function ? file_dialog_function(request) : std::wstring();
}

}  // namespace

std::wstring ShowFileDialog(const FileDialogRequest& request) {
  // The dialog lives on the stack and is gone on return, so the path is copied out as a wide
  // string first.
  wxFileDialog dialog(request.parent, request.title, request.default_dir, request.default_file, request.wildcard,
                      request.style, wxDefaultPosition, wxDefaultSize, request.name);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().ToStdWstring();
}

std::wstring ShowFolderDialog(const FolderDialogRequest& request) {
  // The toolkit takes only an absolute initial folder: without one GTK opens on its recently used
  // files, where Open stays disabled and a path typed quickly is lost.
  const std::wstring start = user_files_dir(request.default_path.ToStdWstring());
  wxDirDialog dialog(request.parent, request.title, start, request.style);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().ToStdWstring();
}

// These objects are built during static initialisation, so a static initialiser in another source
// file must not call them.
FileDialogFunction file_dialog_function = ShowFileDialog;
FolderDialogFunction folder_dialog_function = ShowFolderDialog;

std::wstring OpenSongFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Song file"), "YOREVA Song files (*.yss)|*.yss", kOpenStyle);
}

// `folder` and `file` only prefill the dialog. The user may choose another place or name, so the
// caller has to go by the returned path.
std::wstring SaveSongFileDialog(wxWindow* parent, const std::wstring& folder, const std::wstring& file) {
  return Choose(parent, wxTRANSLATE("Save YOREVA Song file"), "YOREVA Song files (*.yss)|*.yss", kSaveStyle, folder, file);
}

std::wstring OpenSetlistFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Setlist file"), "YOREVA Setlist files (*.ypl)|*.ypl", kOpenStyle);
}

std::wstring SaveSetlistFileDialog(wxWindow* parent, const std::wstring& folder, const std::wstring& file) {
  return Choose(parent, wxTRANSLATE("Save YOREVA Setlist file"), "YOREVA Setlist files (*.ypl)|*.ypl", kSaveStyle, folder, file);
}

std::wstring SaveIconFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Save YOREVA Icon file"), "YOREVA Icon files (*.yicn)|*.yicn", kSaveStyle);
}

std::wstring SaveBlockFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Save YOREVA Block file"), "YOREVA Block files (*.yblc)|*.yblc", kSaveStyle);
}

std::wstring SaveVisualEffectFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Save YOREVA Visual Effect file"), "YOREVA Visual Effect files (*.yvfx)|*.yvfx", kSaveStyle);
}

std::wstring OpenVisualEffectFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Visual Effect file"), "YOREVA Visual Effect files (*.yvfx)|*.yvfx", kOpenStyle);
}

std::wstring OpenImagePackFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Image Pack file"), "YOREVA Image Pack files (*.yip)|*.yip", kOpenStyle);
}

std::wstring OpenSoundPackFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Sound Pack file"), "YOREVA Sound Pack files (*.ysp)|*.ysp", kOpenStyle);
}

// The first filter entry joins all the patterns and is the one selected at first. The result does
// not tell which entry was chosen, so the caller has to go by the file itself.
std::wstring OpenImageFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open image file"),
                "Image files (*.png;*.apng;*.yicn;*.yblc)|*.png;*.apng;*.yicn;*.yblc|"
                "PNG files (*.png;*.apng)|*.png;*.apng|"
                "YOREVA Icon files (*.yicn)|*.yicn|"
                "YOREVA Block files (*.yblc)|*.yblc",
                kOpenStyle);
}

std::wstring OpenAudioFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open audio file"), "Audio files (*.wav;*.ogg)|*.wav;*.ogg", kOpenStyle);
}

std::wstring OpenEffectFileDialog(wxWindow* parent) {
  return Choose(parent, wxTRANSLATE("Open YOREVA Visual Effect file"), "Effect files (*.yvfx)|*.yvfx", kOpenStyle);
}

std::wstring OpenFolderDialog(wxWindow* parent) {
  FolderDialogRequest request;
  request.parent = parent;
  request.title = wxGetTranslation("Open folder");
  request.default_path = "YOREVA";
  request.style = wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST;
  return folder_dialog_function ? folder_dialog_function(request) : std::wstring();
}

// A provider holds the chooser, and the chooser reads file_dialog_function or
// folder_dialog_function when it runs, so replacing those later still takes effect here.
PathFunction open_image_pack_function = OpenImagePackFileDialog;
PathFunction open_sound_pack_function = OpenSoundPackFileDialog;
PathFunction open_folder_function = OpenFolderDialog;
PathFunction import_image_path = OpenImageFileDialog;

}  // namespace yoreva::app
