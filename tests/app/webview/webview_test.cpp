// The runtime's settings and what the page windows' client serves from the internal origin.
#include "app/Folders.h"
#include "app/webview/ClientHandler.h"
#include "app/webview/WebView.h"
#include "common/util/Utf.h"
#include "core/io/ResourceZip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace yoreva::testing {
namespace {

namespace fs = boost::filesystem;
using namespace platform::cef;

// The three calls share the program and roaming folders. The first makes the cache folder, the
// second finds it already there with a file in it, and the third is given a local folder that is
// really a file.
TEST(CefSettingsTest, HoldTheHelperBesideTheProgramTheCacheAndLogAndTheLocaleOfAJapaneseInterface) {
  TempDir dir;
  // The test makes neither the program nor the roaming folder, so the paths built from them are
  // compared as text only.
  const std::wstring system = from_utf8((dir / "program").string());
  const std::wstring roaming = from_utf8((dir / "roaming").string());
  // The cache is made with every missing parent.
  const std::wstring local = from_utf8((dir / "local" / "BRENNIX DESIGN" / "YOREVA RS2").string());
  const CefSettings en = app::MakeCefSettings("en", system, roaming, local);
  // With an empty locale CEF uses its own default, en-US, so only another language has to be
  // named.
  EXPECT_TRUE(en.locale.empty());
  EXPECT_EQ(en.browser_subprocess_path.ToString(), (dir / "program" / "yoreva Helper").string());
  EXPECT_EQ(en.multi_threaded_message_loop, 1);
  EXPECT_EQ(en.log_file.ToString(), (dir / "roaming" / "cef_debug.log").string());
  EXPECT_EQ(en.cache_path.ToString(), (dir / "local" / "BRENNIX DESIGN" / "YOREVA RS2" / "cef").string());
  EXPECT_TRUE(fs::is_directory(en.cache_path.ToString()));
  // Empty strings and a zero port leave CEF's defaults in force: its own user agent, resources
  // looked up in its default place, and no remote debugging.
  EXPECT_TRUE(en.user_agent.empty() && en.resources_dir_path.empty() && en.remote_debugging_port == 0);

  // An existing cache is kept as it is.
  write_file(fs::path(en.cache_path.ToString()) / "kept", "x");
  const CefSettings ja = app::MakeCefSettings("ja", system, roaming, local);
  EXPECT_EQ(ja.locale.ToString(), "ja");
  EXPECT_EQ(read_file(fs::path(ja.cache_path.ToString()) / "kept"), "x");

  // A cache that cannot be made throws the file system's error.
  write_file(dir / "blocked", "a file where a folder should be");
  // The cache would be "blocked/cef", and no folder can be made below a regular file.
  EXPECT_THROW(app::MakeCefSettings("en", system, roaming, from_utf8((dir / "blocked").string())),
               boost::filesystem::filesystem_error);
}

TEST(CefSettingsTest, TheHelperIsBesideTheRunningExecutableWhateverTheWorkingFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process. It is changed only while the program's folder
  // is asked for, then put back before TempDir goes and other tests run.
  fs::current_path(dir.path());
  const std::wstring system = app::executable_dir();
  fs::current_path(before);
  // The kernel's link to the running binary gives the expected folder without the code under test.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(app::MakeCefSettings("en", system, L"/r", from_utf8((dir / "l").string())).browser_subprocess_path.ToString(),
            (exe.parent_path() / "yoreva Helper").string());
}

TEST(HelperTest, RunByHandItEndsAtOnceWithTheRuntimesCodeAndAsARendererPrintsTheScriptOfEveryFrame) {
  // Two steps up from the test binary, then into "app": /b/tests/some_test gives "/b/app/yoreva
  // Helper".
  const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "yoreva Helper";
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  // The shell needs the single quotes because the helper's name holds a space. The result is a
  // wait status, not an exit code, hence the macros below.
  const int status = std::system(("'" + helper.string() + "' > '" + (dir / "out").string() + "'").c_str());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(WEXITSTATUS(status), 255);  // -1: not a subprocess
  EXPECT_EQ(read_file(dir / "out"), "");

  // The redirection empties "out" first, so the script read below comes from this run alone.
  ASSERT_EQ(std::system(("'" + helper.string() + "' --type=renderer > '" + (dir / "out").string() + "'").c_str()), 0);
  const std::string script = read_file(dir / "out");
  for (const char* line : {"window[\"productName\"] = \"YOREVA\";", "window[\"productVersion\"] = \"2.7.0.308\";",
                           "window[\"productCopyright\"] = \"Copyright (C) BRENNIX DESIGN", "window[\"cefQuery\"] = function",
                           "window[\"cefQueryCancel\"] = function"}) {
    EXPECT_NE(script.find(line), std::string::npos) << line;
  }
}

// What the client serves for an address: the content type and bytes; "refused" when nothing does.
std::string Serve(app::ClientHandler& client, const std::string& url, std::string* mime = nullptr) {
  // The handler is driven by hand in CEF's order: process the request, give the headers, then read
  // until there is no more. Browser, frame and callbacks are null, so this suits only a handler
  // that answers at once without them.
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  CefRefPtr<CefResourceHandler> handler = client.GetResourceHandler(nullptr, nullptr, request);
  if (!handler) return "refused";
  EXPECT_TRUE(handler->ProcessRequest(request, nullptr));
  CefRefPtr<CefResponse> response = CefResponse::Create();
  // CEF takes -1 as an unknown length. Starting there makes a handler that sets no length fail the
  // size check at the end.
  std::int64_t length = -1;
  CefString redirect;
  handler->GetResponseHeaders(response, length, redirect);
  if (mime) *mime = response->GetMimeType().ToString();
  std::string data;
  // A tiny buffer forces a body through several reads: the 17 bytes of the home page need at least
  // six, so a handler that loses its position between reads is noticed.
  char buffer[3];
  int read = 0;
  while (handler->ReadResponse(buffer, int(sizeof buffer), read, nullptr)) data.append(buffer, std::size_t(read));
  EXPECT_EQ(length, std::int64_t(data.size()));
  return data;
}

TEST(ClientHandlerTest, ServesTheArchiveAndTheBundleFolderAndNothingOutsideThem) {
  TempDir dir;
  const fs::path bundle = dir / "program" / "bundle";
  fs::create_directories(bundle / "sub");
  // These bytes are not valid UTF-8, so a text conversion on the way would change the body.
  write_file(bundle / "Demo1.jpg", "\xff\xd8jpeg");
  write_file(bundle / "sub" / "a b.txt", "spaced");
  // A file of the same name stands one and two levels above the bundle. Paths such as
  // "/bundle/../secret" thus point at something that exists, and their refusal can't come from a
  // missing file.
  write_file(dir / "program" / "secret", "outside the bundle");
  write_file(dir / "secret", "outside the program");
  {
    // The client is told only the folder, so it has to find the archive there under this name. The
    // scope ends the writer before the client is made.
    core::ResourceZip zip(from_utf8((dir / "program" / "yoreva_ui.bin").string()));
    zip.add_entry(L"home/index.html", std::make_unique<std::istringstream>("<html>home</html>"));
    zip.add_entry(L"home/style.css", std::make_unique<std::istringstream>("body{}"));
    ASSERT_TRUE(zip.write_out({}));
  }
  CefRefPtr<app::ClientHandler> client =
      new app::ClientHandler(from_utf8((dir / "program").string()), from_utf8(bundle.string()));
  const std::string origin = app::kInternalOrigin;
  // A body of "refused" is what Serve returns when there is no handler, and a null mime skips the
  // type check. "/bundleDemo1.jpg" shows that the prefix must end at a slash, and "a%20b.txt" that
  // escapes are decoded before the file is looked up.
  const struct {
    const char* path;
    const char* body;
    const char* mime;
  } cases[] = {
      {"/ui.bin/home/index.html", "<html>home</html>", "text/html"},
      {"/ui.bin/home/style.css?v=2#top", "body{}", "text/css"},
      {"/bundle/Demo1.jpg", "\xff\xd8jpeg", "image/jpeg"},
      {"/bundle/sub/a%20b.txt", "spaced", "text/plain"},
      {"/bundle/../secret", "refused", nullptr},
      {"/bundle/%2e%2e/secret", "refused", nullptr},
      {"/bundle/%2E%2E/%2e%2e/secret", "refused", nullptr},
      {"/bundle/sub/..%2f..%2fsecret", "refused", nullptr},
      {"/bundle/sub%5c..%5c..%5csecret", "refused", nullptr},
      {"/bundle/Demo1.jpg%00.txt", "refused", nullptr},
      {"/bundle//etc/passwd", "refused", nullptr},
      {"/bundle/%2fetc%2fpasswd", "refused", nullptr},
      {"/bundle/./Demo1.jpg", "refused", nullptr},
      {"/bundle/sub", "refused", nullptr},
      {"/bundle/", "refused", nullptr},
      {"/bundle", "refused", nullptr},
      {"/bundleDemo1.jpg", "refused", nullptr},
      {"/ui.bin/../secret", "refused", nullptr},
      {"/ui.bin/home/missing.html", "refused", nullptr},
      {"/other/Demo1.jpg", "refused", nullptr},
  };
  for (const auto& c : cases) {
    // Names the address in each failure, those raised inside Serve included.
    SCOPED_TRACE(c.path);
    std::string mime;
    EXPECT_EQ(Serve(*client, origin + c.path, &mime), c.body);
    if (c.mime) {
      EXPECT_EQ(mime, c.mime);
    }
  }
  // Another origin is not the internal one.
  EXPECT_EQ(Serve(*client, "http://app/bundle/Demo1.jpg"), "refused");
}

TEST(ClientHandlerTest, WithoutTheArchiveOrTheBundleFolderNothingIsServed) {
  TempDir dir;
  // "none" is never created: the client must still be constructed, and then refuse addresses that
  // the test above sees served.
  CefRefPtr<app::ClientHandler> client =
      new app::ClientHandler(from_utf8((dir / "none").string()), from_utf8((dir / "none" / "bundle").string()));
  EXPECT_EQ(Serve(*client, std::string(app::kInternalOrigin) + "/ui.bin/home/index.html"), "refused");
  EXPECT_EQ(Serve(*client, std::string(app::kInternalOrigin) + "/bundle/Demo1.jpg"), "refused");
}

}  // namespace
}  // namespace yoreva::testing
