// The main of every test executable: the user's folders point into a private temporary folder,
// so that no test reads or writes the real settings, logs or documents. Compiled a second time
// for the executables that make windows (YOREVA_GUI_TEST_PROGRAM), whose tests fail on any
// complaint of the toolkit.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>

#ifdef YOREVA_GUI_TEST_PROGRAM
#include "support/ToolkitComplaints.h"
#endif

int main(int argc, char** argv) {
  namespace fs = boost::filesystem;
  const fs::path home = fs::temp_directory_path() / fs::unique_path("yoreva-home-%%%%-%%%%");
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
#ifdef YOREVA_GUI_TEST_PROGRAM
    const yoreva::testing::ToolkitComplaintGuard guard;
#endif
    result = RUN_ALL_TESTS();
  }
  boost::system::error_code ec;
  fs::remove_all(home, ec);
  return result;
}
