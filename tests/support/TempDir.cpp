/*
 * Makes uniquely named folders that delete themselves with their contents, points TMPDIR at one
 * for a while, and reads and writes whole files as bytes.
 */
#include "support/TempDir.h"

#include "common/util/Utf.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace yoreva::testing {

namespace fs = boost::filesystem;

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / fs::unique_path("yoreva-test-%%%%-%%%%-%%%%");
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  boost::system::error_code ec;
  // Gives the owner back the rights needed to empty the folder; ec keeps both calls from throwing
  // in a destructor.
  fs::permissions(path_, fs::owner_all | fs::add_perms, ec);
  fs::remove_all(path_, ec);
}

TempDirForChildren::TempDirForChildren() {
  if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
  ::setenv("TMPDIR", dir_.path().c_str(), 1);
}

// Runs before dir_ is destroyed, so TMPDIR stops naming the folder before it goes.
TempDirForChildren::~TempDirForChildren() { had_ ? ::setenv("TMPDIR", old_.c_str(), 1) : ::unsetenv("TMPDIR"); }

std::string read_file(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path test_data_dir() { return fs::path(YOREVA_TEST_SOURCE_DIR) / "data"; }

std::wstring wide(const fs::path& path) { return from_utf8(path.string()); }

}  // namespace yoreva::testing
