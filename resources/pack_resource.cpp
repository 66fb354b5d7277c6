// Packs a folder into the resource archive that "res:" paths address:
//   yoreva_pack_resource FOLDER ARCHIVE
// Every file below the folder becomes an entry named by its path inside the folder, written by
// the program's own zip writer. Exits non-zero when a file cannot be added or the archive written.
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceZip.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace fs = boost::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER ARCHIVE\n", argv[0]);
    return 2;
  }
  const fs::path folder(argv[1]);
  const fs::path archive(argv[2]);
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (fs::is_regular_file(it->status())) files.push_back(it->path());
  }
  // The same bytes from one build to the next: entries in name order.
  std::sort(files.begin(), files.end());

  fs::remove(archive);
  yoreva::core::ResourceZip zip(yoreva::from_utf8(archive.string()));
  for (const fs::path& file : files) {
    const std::wstring name = yoreva::from_utf8(fs::relative(file, folder).generic_string());
    auto stream = yoreva::core::open_existing_file(file);
    if (!stream || !*stream || !zip.add_entry(name, std::move(stream))) {
      std::fprintf(stderr, "cannot add %s\n", file.string().c_str());
      return 1;
    }
  }
  if (!zip.write_out({})) {
    std::fprintf(stderr, "cannot write %s\n", archive.string().c_str());
    return 1;
  }
  return 0;
}
