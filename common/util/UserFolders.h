#pragma once
// The user's folders as the desktop names them.
#include <string>

namespace yoreva {

// The user's home folder: $HOME when it is an absolute path, else the password database's entry,
// else "/".
std::string user_home_dir();

// The user's documents folder: $XDG_DOCUMENTS_DIR when it is an absolute path, else the
// XDG_DOCUMENTS_DIR line of "user-dirs.dirs" in $XDG_CONFIG_HOME (default ~/.config), else
// ~/Documents.
std::wstring user_documents_dir();

}  // namespace yoreva
