// The program's application object in a test executable, without its start-up, so that tests
// can replace its hooks (popup_menu_function and the dialog hooks); the folders it makes go to a
// temporary folder, and its standard-output log is off (it would echo every test's records).
#pragma once

#include "app/App.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/log/core.hpp>

#include <cstdlib>
#include <string>

namespace yoreva::app::testing {

class ProgramTestApp : public App {
 public:
  bool OnInit() override { return true; }
};

// Makes ProgramTestApp the executable's application object; called once, during static
// initialisation (`const bool kProgramApp = InstallProgramApp();`).
inline bool InstallProgramApp() {
  yoreva::testing::TestAppMaker() = [] {
    static yoreva::testing::TempDir home;
    const std::string base = home.path().string();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) ::setenv(name, base.c_str(), 1);
    wxApp* app = new ProgramTestApp;
    boost::log::core::get()->remove_all_sinks();
    return app;
  };
  return true;
}

}  // namespace yoreva::app::testing
