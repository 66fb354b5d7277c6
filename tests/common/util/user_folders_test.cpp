// The documents folder as the desktop names it: the environment first, then xdg-user-dirs' file,
// then the home folder's "Documents".
#include "common/util/UserFolders.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace yoreva {
namespace {

// Sets (or, with nullopt, clears) an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFoldersTest, TheDocumentsFolderComesFromTheDesktopsSettings) {
  testing::TempDir dir;
  const std::string home = (dir / "home").string();
  const std::string config = (dir / "config").string();
  boost::filesystem::create_directories(config);
  ScopedEnv home_env("HOME", home);
  ScopedEnv config_env("XDG_CONFIG_HOME", config);
  {
    ScopedEnv direct("XDG_DOCUMENTS_DIR", std::string("/data/docs"));
    EXPECT_EQ(user_documents_dir(), L"/data/docs");
  }
  ScopedEnv none("XDG_DOCUMENTS_DIR", std::nullopt);
  EXPECT_EQ(user_documents_dir(), boost::filesystem::path(home + "/Documents").wstring());
  testing::write_file(dir / "config" / "user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(user_documents_dir(), boost::filesystem::path(home + "/Dokumente").wstring());
  testing::write_file(dir / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/Papiere\"\n");
  EXPECT_EQ(user_documents_dir(), L"/srv/Papiere");
  // A line that is not a quoted absolute path is passed over.
  testing::write_file(dir / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=relative\n");
  EXPECT_EQ(user_documents_dir(), boost::filesystem::path(home + "/Documents").wstring());
  {
    ScopedEnv relative("XDG_DOCUMENTS_DIR", std::string("docs"));
    EXPECT_EQ(user_documents_dir(), boost::filesystem::path(home + "/Documents").wstring());
  }
  testing::write_file(dir / "config" / "user-dirs.dirs", "  XDG_DOCUMENTS_DIR=\"/srv/indented\"\n");
  EXPECT_EQ(user_documents_dir(), L"/srv/indented");
  // Without a usable home, the password database's home folder stands in.
  ScopedEnv no_home("HOME", std::string("relative"));
  ScopedEnv no_config("XDG_CONFIG_HOME", (dir / "empty").string());
  EXPECT_EQ(user_home_dir().front(), '/');
  EXPECT_EQ(user_documents_dir(), boost::filesystem::path(user_home_dir() + "/Documents").wstring());
}

}  // namespace
}  // namespace yoreva
