#pragma once
// The library list files of the image and sound libraries ("image_list.json", "sound_list.json"):
// one JSON object whose only key names an array with one object per group, in display order.
//
//   {"image_list":[{"name":"Pack","path":"<40 hex digits>","type":"library"},
//                  {"name":"","path":"/home/me/Pictures","type":"user"}]}
//
// A library entry's path names a pack in the library folder, which is named by the SHA-1 of its
// bytes; it is written relative to that folder. A user entry's path is the folder's absolute path.
// Paths are held and written with "/"; a "\\" read from a file is a separator too.
//
// A library entry whose path, normalised, does not lie directly in the library folder is dropped
// with an Error record, so that nothing outside the folder is moved or deleted for it. A pack
// listed under another name than its digest (a pack of an older list) is moved into the folder
// under its digest while the list is read.
//
// Nothing here touches the toolkit; the readers run on any thread.
#include <picojson.h>

#include <string>
#include <vector>

namespace yoreva::app {

// One entry of the image list. `type` is the group kind: 0 none, 1 application, 2 library,
// 3 user. `hash` is never stored in the document: the reader fills it from the pack's name.
struct YIP {
  int type = 0;
  std::wstring path;
  std::wstring name;
  std::string hash;
};

// One entry of the sound list; `sort` is 0 ascending, 1 descending.
struct YSP {
  int type = 0;
  std::wstring path;
  std::wstring name;
  std::string hash;
  int sort = 0;
};

// Document level: the root object to entries as they stand (nothing accepted or refused yet),
// and entries to a root object.
std::vector<YIP> LoadImageLibraryList(const picojson::object& root);
std::vector<YSP> LoadSoundLibraryList(const picojson::object& root);
picojson::object SaveImageLibraryList(const std::vector<YIP>& entries);
picojson::object SaveSoundLibraryList(const std::vector<YSP>& entries);

// The document text to the accepted entries, in file order: library and user entries only, each
// library entry inside `library_dir` with its hash (old packs moved there), no duplicates.
// Malformed JSON is logged and gives nothing.
template <class Entry>
std::vector<Entry> read_library_list(const std::string& text, const std::wstring& library_dir);

// The entries to the document text, in one line, keys in alphabetical order; library entries
// outside `library_dir` are left out and the others named relative to it.
template <class Entry>
std::string write_library_list(const std::vector<Entry>& entries, const std::wstring& library_dir);

// The list file read through read_library_list; a missing or unreadable file gives nothing.
template <class Entry>
std::vector<Entry> read_library_list_file(const std::wstring& file, const std::wstring& library_dir);

// Writes the list file through a temporary file renamed over the old one, so that a failed or
// killed save leaves the old list. False (logged) when it could not be written.
template <class Entry>
bool write_library_list_file(const std::wstring& file, const std::wstring& library_dir,
                             const std::vector<Entry>& entries);

// The model's list file (`GetConfigFile`) and library folder (`GetLibraryDir`).
template <class Entry, class Model>
void load_config_file(Model& model, std::vector<Entry>& out) {
  out = read_library_list_file<Entry>(model.GetConfigFile(), model.GetLibraryDir());
}

template <class Entry, class Model>
void save_config_file(Model& model, const std::vector<Entry>& entries) {
  write_library_list_file<Entry>(model.GetConfigFile(), model.GetLibraryDir(), entries);
}

}  // namespace yoreva::app
