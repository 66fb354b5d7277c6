#pragma once
// Where the program's files live on this system: the folder of the running executable and the
// user's folders after the XDG base-directory and user-directory conventions.
#include <string>

namespace yoreva::app {

// The folder of the running executable.
std::wstring executable_dir();
// $XDG_DATA_HOME, else ~/.local/share: the roaming application data.
std::wstring user_data_dir();
// $XDG_CACHE_HOME, else ~/.cache: the local application data.
std::wstring user_cache_dir();
// The XDG documents folder: $XDG_DOCUMENTS_DIR, else its line in $XDG_CONFIG_HOME/user-dirs.dirs
// (default ~/.config), else ~/Documents.
std::wstring user_documents_dir();
// $TMPDIR, else /tmp.
std::wstring system_temp_dir();

// The folder that a relative path stands for among the user's files: that path in the documents
// folder where it is a folder there ("YOREVA", the recordings' parent), else the documents folder
// where it exists, else the home folder. An absolute path, or an empty one, stays as it is.
std::wstring user_files_dir(const std::wstring& path);

// Joins two path parts with "/".
std::wstring join_path(const std::wstring& folder, const std::wstring& name);

// Creates the folder with every missing parent when nothing is there; false (with the system's
// message in `error`) when it is still missing afterwards.
bool ensure_folder(const std::wstring& folder, std::string& error);

}  // namespace yoreva::app
