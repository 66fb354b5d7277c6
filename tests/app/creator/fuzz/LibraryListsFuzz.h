#pragma once
// One input of the library-list fuzzer: the bytes read as an image list and as a sound list
// against a library folder where nothing exists (so that reading touches no file), written back
// and read again, which must give the same entries.
#include "app/creator/LibraryList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace yoreva::app::fuzz {

inline const std::wstring kFuzzLibrary = L"/nonexistent-yoreva-fuzz/yip";

inline auto fields(const YIP& e) { return std::tie(e.type, e.path, e.name, e.hash); }
inline auto fields(const YSP& e) { return std::tie(e.type, e.path, e.name, e.hash, e.sort); }

template <class Entry>
void read_write_read(const std::string& bytes) {
  const std::vector<Entry> entries = read_library_list<Entry>(bytes, kFuzzLibrary);
  const std::string written = write_library_list(entries, kFuzzLibrary);
  const std::vector<Entry> again = read_library_list<Entry>(written, kFuzzLibrary);
  if (again.size() != entries.size()) std::abort();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (fields(again[i]) != fields(entries[i])) std::abort();
  }
}

inline void library_lists_one_input(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  read_write_read<YIP>(bytes);
  read_write_read<YSP>(bytes);
}

}  // namespace yoreva::app::fuzz
