/*
 * Turns the text of a library list into checked entries and turns entries back into text. Reading
 * goes in two stages: load_list copies what the JSON holds, then read_library_list admits or drops
 * the entries one at a time, and for library entries this can move a pack on disk. Writing goes
 * the other way and shortens library paths to bare file names, which the next read joins to the
 * library folder again. Both directions build the folder's path through library_base, so that
 * parent folders compare equal. The two entry types share the templates, with compile-time
 * branches for the sound list's sort order.
 */
#include "app/creator/LibraryList.h"

#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Json.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <iterator>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace yoreva::app {

namespace fs = boost::filesystem;

namespace {

constexpr int kApplication = 1;
constexpr int kLibrary = 2;
constexpr int kUser = 3;

// The comparison is exact, case included. Any other text gives 0, a kind that read_library_list
// admits to no list.
int type_of(const picojson::object& object) {
  std::string type;
  JsonGetString(object, type, "type");
  if (type == "application") return kApplication;
  if (type == "library") return kLibrary;
  if (type == "user") return kUser;
  return 0;
}

// Null for kind 0 and unknown numbers, which makes write_entry leave the "type" key out.
const char* type_name(int type) {
  switch (type) {
    case kApplication: return "application";
    case kLibrary: return "library";
    case kUser: return "user";
    default: return nullptr;
  }
}

template <class Entry>
Entry read_entry(const picojson::object& object) {
  // The hash is not read from the document; accept_library_entry fills it, for library entries.
  Entry entry;
  entry.type = type_of(object);
  JsonGetWString(object, entry.path, "path");
  JsonGetWString(object, entry.name, "name");
  return entry;
}

template <class Entry>
picojson::object write_entry(const Entry& entry) {
  picojson::object object;
  if (const char* type = type_name(entry.type)) object["type"] = picojson::value(type);
  JsonSetString(object, entry.path, "path");
  JsonSetString(object, entry.name, "name");
  return object;
}

// A missing key or a value that is no array gives an empty list. An element that is no object is
// skipped, so that it does not cost the entries around it.
template <class Entry>
std::vector<Entry> load_list(const picojson::object& root, const char* key) {
  std::vector<Entry> entries;
  const auto list = root.find(key);
  if (list == root.end() || !list->second.is<picojson::array>()) return entries;
  for (const picojson::value& item : list->second.get<picojson::array>()) {
    if (!item.is<picojson::object>()) continue;
    const picojson::object& object = item.get<picojson::object>();
    Entry entry = read_entry<Entry>(object);
    // This has to be a compile-time branch: YIP has no `sort` member, so a plain `if` would not
    // compile for it.
    if constexpr (std::is_same_v<Entry, YSP>) {
      std::string sort;
      JsonGetString(object, sort, "sort");
      // Anything but "descend", a missing key included, reads as ascending.
      entry.sort = sort == "descend" ? 1 : 0;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

template <class Entry>
constexpr const char* root_key() {
  return std::is_same_v<Entry, YSP> ? "sound_list" : "image_list";
}

// Normalised, without the trailing "." that a final separator leaves.
fs::path normal(const fs::path& path) {
  // This works on the text of the path alone: the file need not exist and symbolic links are not
  // followed. "/lib/a/../b" becomes "/lib/b".
  fs::path p = path.lexically_normal();
  while (!p.empty() && p.filename_is_dot()) p = p.parent_path();
  return p;
}

fs::path library_base(const std::wstring& library_dir) {
  // A relative folder is taken from the current directory, so the result depends on it.
  return normal(fs::absolute(core::fs_path(core::with_slashes(library_dir))));
}

// The path of an accepted library entry, its hash filled; an old pack is moved into the library
// first. Throws on a pack that cannot be read or copied.
template <class Entry>
bool accept_library_entry(Entry& entry, const fs::path& base) {
  const std::wstring written = core::with_slashes(entry.path);
  const fs::path given = core::fs_path(written);
  // Normalising comes before the folder test, so that ".." steps are counted: with the base
  // "/lib", "../x" becomes "/x", whose parent is not "/lib", and is refused. "sub/x" is refused as
  // well, because packs lie directly in the folder.
  fs::path file = normal(given.is_absolute() ? given : base / given);
  const std::wstring leaf = core::wide_path(file.filename());
  if (file.parent_path() != base || leaf.empty() || leaf == L"." || leaf == L"..") {
    LOG(log::Error, "Library entry outside the library folder refused: %s", to_utf8(written));
    return false;
  }
  // A SHA-1 has 20 bytes, hence 40 hex digits. A name of that length is taken as the digest, and
  // the file is not opened.
  if (leaf.size() == 40) {
    entry.hash = to_utf8(leaf);
  } else {
    // A pack of an older list, named as it was imported: it moves under its digest.
    entry.hash.clear();
    // The old file name is about to give way to the digest, so it is kept as the display name
    // where the list gives none.
    if (entry.name.empty()) entry.name = leaf;
    std::optional<Sha1Digest> digest;
    {
      // The block closes the stream before the file is copied and removed; Windows does not let an
      // open file be deleted.
      fs::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("Failed to open the library file");
      digest = try_sha1_of_stream(in);
    }
    if (!digest) throw std::runtime_error("Failed to read the library file");
    entry.hash = to_utf8(sha1_to_hex(*digest));
    const fs::path target = base / entry.hash;
    // Copying first keeps the old file until the new one is complete. If the copy throws, the
    // caller logs it and drops the entry, and the old file stays. A file already under this digest
    // is replaced.
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    // With an error code the removal cannot throw: the pack already lies under its digest, so a
    // leftover old file is logged and the entry still accepted.
    boost::system::error_code ec;
    fs::remove(file, ec);
    if (ec) LOG(log::Error, "Failed to remove file : %s", ec.message());
    file = target;
  }
  entry.path = core::wide_path(file);
  return true;
}

}  // namespace

std::vector<YIP> LoadImageLibraryList(const picojson::object& root) { return load_list<YIP>(root, "image_list"); }
std::vector<YSP> LoadSoundLibraryList(const picojson::object& root) { return load_list<YSP>(root, "sound_list"); }

picojson::object SaveImageLibraryList(const std::vector<YIP>& entries) {
  picojson::array list;
  for (const YIP& entry : entries) list.emplace_back(write_entry(entry));
  picojson::object root;
  root["image_list"] = picojson::value(std::move(list));
  return root;
}

picojson::object SaveSoundLibraryList(const std::vector<YSP>& entries) {
  picojson::array list;
  for (const YSP& entry : entries) {
    picojson::object object = write_entry(entry);
    // Another sort value writes no key, and load_list then reads the entry as ascending.
    if (entry.sort == 0 || entry.sort == 1) object["sort"] = picojson::value(entry.sort == 1 ? "descend" : "ascend");
    list.emplace_back(std::move(object));
  }
  picojson::object root;
  root["sound_list"] = picojson::value(std::move(list));
  return root;
}

template <class Entry>
std::vector<Entry> read_library_list(const std::string& text, const std::wstring& library_dir) {
  std::vector<Entry> accepted;
  picojson::value document;
  std::string error;
  try {
    error = picojson::parse(document, text);
  } catch (const std::exception& e) {
    // The parser raises for numbers beyond the range of a double.
    error = std::string("number out of range ") + e.what();
  }
  if (!error.empty()) {
    LOG(log::Error, "ItemSource loading json error:%s", error);
    return accepted;
  }
  if (!document.is<picojson::object>()) return accepted;
  std::vector<Entry> entries;
  if constexpr (std::is_same_v<Entry, YSP>) {
    entries = LoadSoundLibraryList(document.get<picojson::object>());
  } else {
    entries = LoadImageLibraryList(document.get<picojson::object>());
  }
  const fs::path base = library_base(library_dir);
  for (Entry& entry : entries) {
    // Entries of kind 0 or application match neither branch below and are dropped without a
    // record.
    if (entry.path.empty()) continue;
    if (entry.type == kLibrary) {
      // The try block covers a single entry, so that one unreadable pack does not end the loop for
      // those after it.
      try {
        if (!accept_library_entry(entry, base)) continue;
        bool duplicate = false;
        // Duplicates are judged by digest, which is known only after accept_library_entry. An old
        // pack with the same bytes as an earlier entry is therefore moved first and then left out
        // of the list; the first entry wins.
        for (const Entry& other : accepted) duplicate = duplicate || (other.type == kLibrary && other.hash == entry.hash);
        if (duplicate) {
          LOG(log::Debug, "Skip duplicate %s", entry.hash);
          continue;
        }
        accepted.push_back(std::move(entry));
      } catch (const std::exception& e) {
        LOG(log::Error, "Library Import Error :  %s", e.what());
      }
    } else if (entry.type == kUser) {
      // The folder itself is not looked for, so the entry of an absent one stays in the list.
      entry.path = core::wide_path(fs::absolute(core::fs_path(core::with_slashes(entry.path))));
      bool duplicate = false;
      for (const Entry& other : accepted) {
        duplicate = duplicate || (other.type == kUser && core::fs_path(other.path) == core::fs_path(entry.path));
      }
      if (duplicate) {
        LOG(log::Debug, "Skip duplicate %s", to_utf8(entry.path));
        continue;
      }
      accepted.push_back(std::move(entry));
    }
  }
  return accepted;
}

template <class Entry>
std::string write_library_list(const std::vector<Entry>& entries, const std::wstring& library_dir) {
  const fs::path base = library_base(library_dir);
  std::vector<Entry> written;
  // The loop takes copies because the path is rewritten below, while the caller's entries keep
  // their absolute paths.
  for (Entry entry : entries) {
    if (entry.type == kLibrary) {
      const fs::path file = normal(core::fs_path(core::with_slashes(entry.path)));
      if (file.parent_path() != base) continue;
      // With the library folder "/lib", "/lib/<digest>" is stored as "<digest>", so the list stays
      // valid when the folder moves.
      entry.path = core::wide_path(file.filename());
    }
    written.push_back(std::move(entry));
  }
  picojson::object root;
  if constexpr (std::is_same_v<Entry, YSP>) {
    root = SaveSoundLibraryList(written);
  } else {
    root = SaveImageLibraryList(written);
  }
  return picojson::value(std::move(root)).serialize();
}

template <class Entry>
std::vector<Entry> read_library_list_file(const std::wstring& file, const std::wstring& library_dir) {
  if (file.empty()) return {};
  fs::ifstream in(core::fs_path(file), std::ios::binary);
  if (!in) return {};
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return read_library_list<Entry>(text, library_dir);
}

template <class Entry>
bool write_library_list_file(const std::wstring& file, const std::wstring& library_dir,
                             const std::vector<Entry>& entries) {
  // The whole text is built before the file is touched.
  const std::string text = write_library_list(entries, library_dir);
  return core::replace_file_with(
      core::fs_path(file), [&text](const core::ByteSink& sink) { return sink(text.data(), text.size()); }, true);
}

// The template bodies live in this source file, so other files can link only to the instantiations
// named here. A further entry type needs its own line for each of the four functions.
template std::vector<YIP> read_library_list<YIP>(const std::string&, const std::wstring&);
template std::vector<YSP> read_library_list<YSP>(const std::string&, const std::wstring&);
template std::string write_library_list<YIP>(const std::vector<YIP>&, const std::wstring&);
template std::string write_library_list<YSP>(const std::vector<YSP>&, const std::wstring&);
template std::vector<YIP> read_library_list_file<YIP>(const std::wstring&, const std::wstring&);
template std::vector<YSP> read_library_list_file<YSP>(const std::wstring&, const std::wstring&);
template bool write_library_list_file<YIP>(const std::wstring&, const std::wstring&, const std::vector<YIP>&);
template bool write_library_list_file<YSP>(const std::wstring&, const std::wstring&, const std::vector<YSP>&);

}  // namespace yoreva::app
