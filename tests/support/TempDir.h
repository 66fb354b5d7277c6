#pragma once
#include <boost/filesystem.hpp>

#include <string>

namespace yoreva::testing {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const boost::filesystem::path& path() const { return path_; }
  boost::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  boost::filesystem::path path_;
};

// Reads a whole file as bytes ("" when it cannot be read).
std::string read_file(const boost::filesystem::path& file);
// Writes bytes to a file, replacing it.
void write_file(const boost::filesystem::path& file, const std::string& bytes);

// A path as the program's wide strings hold it (from its UTF-8 bytes).
std::wstring wide(const boost::filesystem::path& path);

// The folder of checked-in test data (tests/data).
boost::filesystem::path test_data_dir();

}  // namespace yoreva::testing
