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

// A fresh folder that is the system temporary folder ($TMPDIR) while it lives; then it goes with
// everything in it and $TMPDIR is as it was. For a child process that ends without running its
// destructors (killed, or ended at once, as a death test's or a forked writer's): the temporary
// folders that it makes go into this one.
class TempDirForChildren {
 public:
  TempDirForChildren();
  ~TempDirForChildren();
  TempDirForChildren(const TempDirForChildren&) = delete;
  TempDirForChildren& operator=(const TempDirForChildren&) = delete;

  const boost::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_;
  bool had_ = false;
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
