#include "support/ToolkitComplaints.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "support/TempDir.h"

namespace yoreva::testing {

NoToolkitComplaints::NoToolkitComplaints() {
  std::string name = (boost::filesystem::temp_directory_path() / "yoreva-stderr-XXXXXX").string();
  const int file = mkstemp(name.data());
  if (file < 0) return;
  close(file);
  path_ = name;
  std::fflush(stderr);
  const int appending = open(path_.c_str(), O_WRONLY | O_APPEND);
  saved_ = dup(STDERR_FILENO);
  if (appending >= 0 && saved_ >= 0) dup2(appending, STDERR_FILENO);
  if (appending >= 0) close(appending);
}

NoToolkitComplaints::~NoToolkitComplaints() {
  if (path_.empty()) return;
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  const std::string written = text();
  std::remove(path_.c_str());
  std::fputs(written.c_str(), stderr);
  for (const std::string& line : complaints(written)) ADD_FAILURE() << "the toolkit complained: " << line;
}

std::string NoToolkitComplaints::text() const { return path_.empty() ? std::string() : read_file(path_); }

std::vector<std::string> NoToolkitComplaints::complaints(const std::string& text) {
  // As GLib's default writer puts them: "(program:pid): Gtk-CRITICAL **: ...".
  static const std::regex complaint(R"((Gtk|Gdk|GLib[-A-Za-z]*)-(WARNING|CRITICAL|ERROR) \*\*)");
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, complaint)) found.push_back(line);
  }
  return found;
}

}  // namespace yoreva::testing
