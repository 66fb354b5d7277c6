/*
 * Checks the parts of the update checker that work on plain values: comparing versions, picking
 * the newest item out of a feed's text, and finding the folder and file for saved state. The feeds
 * are built in memory by the small helpers, so nothing is downloaded. newest_item fills the item
 * and returns true, or returns false with a reason in the error string, and the tests look at both
 * sides. Only the last test touches shared state, the process environment, which it sets back at
 * its end.
 */
#include "platform/winsparkle/Appcast.h"
#include "platform/winsparkle/WinSparkle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform::winsparkle {
namespace {

// Numbers compare by value, not as text, so 1.10 is above 1.9 and 001.2 equals 1.2. Missing parts
// count as zero, and letters rank below a number or nothing, which puts 1.0b1 before 1.0. Case
// makes no difference. The twenty-digit pair does not fit in 64 bits, so the parts cannot simply
// be turned into integers.
TEST(VersionsTest, CompareAsAPersonReadsThem) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0", "1.0", 0},        {"1.10", "1.9", 1},       {"2", "10", -1},         {"1.0.1", "1.0", 1},
      {"1.0", "1.0.0", 0},      {"001.2", "1.2", 0},      {"1.0b1", "1.0", -1},    {"1.0b2", "1.0b1", 1},
      {"1.0", "1.0rc1", 1},     {"1.0RC1", "1.0rc1", 0},  {"1.2.a", "1.2.1", -1},  {"1.2-beta", "1.2-alpha", 1},
      {"0.1.0", "0.2", -1},     {"2.0", "1.99.99", 1},    {"99999999999999999999", "99999999999999999998", 1},
      {"", "0.1", -1},          {"v2", "v10", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
    // The swapped order must give the opposite sign, or the choice of the newest item would depend
    // on the order of the feed.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.expected);
  }
}

std::string item(const std::string& inner) { return "<item>" + inner + "</item>"; }
// Declares the sparkle prefix, which the elements and attributes in the items need.
std::string feed(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"urn:feed\"><channel>"
         "<title>Updates</title>" + items + "</channel></rss>";
}
// Puts the version in an attribute; extra takes further attributes, such as a short version.
std::string enclosure(const std::string& version, const std::string& extra = "") {
  return "<enclosure url=\"https://example.org/setup.exe\" sparkle:version=\"" + version + "\" " + extra + "/>";
}

TEST(AppcastTest, TheNewestItemWithItsVersionAndPage) {
  struct Case {
    const char* name;
    std::string feed;
    std::string version;
    std::string display;
    std::string link;
  };
  // In the first case 1.10 stands in the middle, so neither taking the first or last item nor
  // comparing as text would find it. The shown version falls back to the plain one, and the link
  // to the release notes. Only http and https addresses are kept, in either case of letters;
  // otherwise the link stays empty.
  const Case cases[] = {
      {"highest wins whatever the order",
       feed(item("<title>1.5</title><link>https://example.org/1.5</link>" + enclosure("1.5")) +
            item("<title>1.10</title><link>https://example.org/1.10</link>" + enclosure("1.10")) +
            item("<link>https://example.org/1.9</link>" + enclosure("1.9"))),
       "1.10", "1.10", "https://example.org/1.10"},
      {"version element and short version",
       feed(item("<sparkle:version>204</sparkle:version><sparkle:shortVersionString> 2.0.4 "
                 "</sparkle:shortVersionString><link>\n  http://example.org/two  \n</link>")),
       "204", "2.0.4", "http://example.org/two"},
      {"short version on the enclosure",
       feed(item(enclosure("300", "sparkle:shortVersionString=\"3.0\"") + "<link>https://example.org/3</link>")),
       "300", "3.0", "https://example.org/3"},
      {"release notes when there is no link",
       feed(item(enclosure("2.1") + "<sparkle:releaseNotesLink>https://example.org/notes</sparkle:releaseNotesLink>")),
       "2.1", "2.1", "https://example.org/notes"},
      {"a page that is not on the web is dropped",
       feed(item(enclosure("2.2") + "<link>file:///etc/passwd</link>"
                 "<sparkle:releaseNotesLink>javascript:alert(1)</sparkle:releaseNotesLink>")),
       "2.2", "2.2", ""},
      {"items without a version are passed over",
       feed(item("<title>draft</title><link>https://example.org/draft</link>") +
            item(enclosure("0.9") + "<link>HTTPS://example.org/0.9</link>")),
       "0.9", "0.9", "HTTPS://example.org/0.9"},
      {"entities and comments", feed("<!-- newest first -->" + item(enclosure("4.0") +
                                                                   "<link>https://example.org/?a=1&amp;b=2</link>")),
       "4.0", "4.0", "https://example.org/?a=1&b=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so that a field left unfilled cannot pass with the value of the case
    // before.
    AppcastItem found;
    std::string error;
    ASSERT_TRUE(newest_item(c.feed, found, error)) << error;
    EXPECT_EQ(found.version, c.version);
    EXPECT_EQ(found.display_version, c.display);
    EXPECT_EQ(found.link, c.link);
  }
}

TEST(AppcastTest, FeedsThatHoldNoVersion) {
  std::string deep;
  // Each element stays open, and its quoted "/>" must not be taken for its end. The depth has to
  // be refused before the missing end tags are noticed, as the expected reason shows.
  for (int i = 0; i < 200000; ++i) deep += "<a x=\"/>\">";
  const std::pair<std::string, std::string> cases[] = {
      {"", "no rss channel"},
      {"<html><body>Not found</body></html>", "no rss channel"},
      {"<rss><channel><item><title>x</title></item>", "not XML"},
      {feed(""), "no version"},
      {feed(item("<title>1.0</title>")), "no version"},
      {"<rss><channel>" + deep, "nested too deeply"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(reason);
    AppcastItem found;
    std::string error;
    EXPECT_FALSE(newest_item(text, found, error));
    // Looks for the reason within the message, which may say more.
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  // Self-closing elements, quoted ">" and character data open no level.
  std::string wide;
  // If these opened levels, a thousand rounds would add up to a deep nesting; as siblings they
  // leave the depth as it was.
  for (int i = 0; i < 1000; ++i) wide += "<x a=\"<y>\"/><![CDATA[<z>]]>";
  AppcastItem found;
  std::string error;
  EXPECT_TRUE(newest_item(feed(wide + item(enclosure("1.0"))), found, error)) << error;
}

// A leading "Software" is dropped in either case, both slashes separate, empty parts vanish, and
// the last part names the file. A "." or ".." part gives no path at all, so a key cannot lead out
// of the configuration folder.
TEST(StateFileTest, TheRegistryKeyBecomesAnIniFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"Software\\BRENNIX DESIGN\\YOREVA RS2\\Updates", "/c/BRENNIX DESIGN/YOREVA RS2/Updates.ini"},
      {"software\\Vendor\\\\App", "/c/Vendor/App.ini"},
      {"Vendor/App/Updates", "/c/Vendor/App/Updates.ini"},
      {"Software", ""},
      {"", ""},
      {"Software\\..\\..\\etc\\passwd", ""},
      {"Software\\Vendor\\.", ""},
  };
  for (const auto& [key, file] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(state_file_for(key, "/c"), file);
  }
  // Without a configuration folder there is no file, rather than one at the root.
  EXPECT_EQ(state_file_for("Software\\A\\B", ""), "");
}

TEST(StateFileTest, TheConfigurationFolderFollowsTheEnvironment) {
  // Copied into strings, because the pointers from getenv may not survive the setenv calls below.
  const std::string saved_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string saved_home = std::getenv("HOME");
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
  EXPECT_EQ(config_home(), "/elsewhere/config");
  // A relative path is passed over in favour of .config under HOME, just as if the variable were
  // not set.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(config_home(), "/home/player/.config");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(config_home(), "/home/player/.config");
  setenv("HOME", saved_home.c_str(), 1);
  // An empty copy means there was nothing to restore, so the variable stays unset.
  if (!saved_xdg.empty()) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
}

}  // namespace
}  // namespace platform::winsparkle
