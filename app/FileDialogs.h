#pragma once
// The choosers of files and folders. Each opens a modal dialog of the toolkit over a parent
// window and returns the chosen path, or an empty string when the user cancels.
//
// Every chooser hands its request to `file_dialog_function` (folders: `folder_dialog_function`),
// so that assigning another function, for instance a non-interactive one, replaces every dialog
// at once. The four path providers below hold choosers by default; code that needs one of those
// paths calls the provider, never the chooser. GUI thread only.
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <string>

namespace yoreva::app {

// What a file chooser asks for: the title (already translated), the filter as the toolkit takes
// it ("description|pattern|..."), the style (open with must-exist, or save with overwrite
// prompt), the initial folder and file name, and the dialog's name "filedlg".
struct FileDialogRequest {
  wxWindow* parent = nullptr;
  wxString title;
  wxString wildcard;
  long style = 0;
  wxString default_dir;
  wxString default_file;
  wxString name;
};

struct FolderDialogRequest {
  wxWindow* parent = nullptr;
  wxString title;
  wxString default_path;
  long style = 0;
};

using FileDialogFunction = std::function<std::wstring(const FileDialogRequest&)>;
using FolderDialogFunction = std::function<std::wstring(const FolderDialogRequest&)>;
using PathFunction = std::function<std::wstring(wxWindow* parent)>;

// The defaults show a wxFileDialog and a wxDirDialog and return the path on OK. A relative initial
// folder of the folder dialog starts it among the user's files (user_files_dir).
std::wstring ShowFileDialog(const FileDialogRequest& request);
std::wstring ShowFolderDialog(const FolderDialogRequest& request);
extern FileDialogFunction file_dialog_function;
extern FolderDialogFunction folder_dialog_function;

std::wstring OpenSongFileDialog(wxWindow* parent);
std::wstring SaveSongFileDialog(wxWindow* parent, const std::wstring& folder, const std::wstring& file);
std::wstring OpenSetlistFileDialog(wxWindow* parent);
std::wstring SaveSetlistFileDialog(wxWindow* parent, const std::wstring& folder, const std::wstring& file);
std::wstring SaveIconFileDialog(wxWindow* parent);
std::wstring SaveBlockFileDialog(wxWindow* parent);
std::wstring SaveVisualEffectFileDialog(wxWindow* parent);
std::wstring OpenVisualEffectFileDialog(wxWindow* parent);
std::wstring OpenImagePackFileDialog(wxWindow* parent);
std::wstring OpenSoundPackFileDialog(wxWindow* parent);
std::wstring OpenImageFileDialog(wxWindow* parent);
std::wstring OpenAudioFileDialog(wxWindow* parent);
// The effect chooser of the visual-effect dialog, with the shorter filter.
std::wstring OpenEffectFileDialog(wxWindow* parent);
// A folder that must exist, starting at the relative folder "YOREVA".
std::wstring OpenFolderDialog(wxWindow* parent);

extern PathFunction open_image_pack_function;  // OpenImagePackFileDialog
extern PathFunction open_sound_pack_function;  // OpenSoundPackFileDialog
extern PathFunction open_folder_function;      // OpenFolderDialog
extern PathFunction import_image_path;         // OpenImageFileDialog

}  // namespace yoreva::app
