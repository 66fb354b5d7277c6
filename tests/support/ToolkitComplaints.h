#pragma once

#include <string>
#include <vector>

namespace yoreva::testing {

// Fails the running test for every warning or critical message of the toolkit (GTK, GDK, GLib)
// written while it lives. The toolkit writes them to the standard error, which this object takes
// over and, when it goes, passes on to the standard error it found. Keep it the first member of a
// fixture, so that it still listens while the windows go.
class NoToolkitComplaints {
 public:
  NoToolkitComplaints();
  ~NoToolkitComplaints();
  NoToolkitComplaints(const NoToolkitComplaints&) = delete;
  NoToolkitComplaints& operator=(const NoToolkitComplaints&) = delete;

  // What was written to the standard error so far.
  std::string text() const;
  // The toolkit's warning and critical lines of `text`.
  static std::vector<std::string> complaints(const std::string& text);

 private:
  std::string path_;  // the file that takes the standard error
  int saved_ = -1;
};

}  // namespace yoreva::testing
