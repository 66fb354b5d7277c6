#pragma once
// The update feed: an RSS document whose channel lists the released versions, one item each:
//
//   <rss><channel>
//     <item>
//       <title>Version 1.2</title>
//       <link>https://example.org/releases/1.2</link>
//       <enclosure url="..." sparkle:version="1.2.0" sparkle:shortVersionString="1.2"/>
//     </item>
//   </channel></rss>
//
// An item's version is its enclosure's "sparkle:version" attribute, else its own
// <sparkle:version> element; the version shown is "sparkle:shortVersionString" (attribute or
// element) when there is one. Its page is its <link>, else its <sparkle:releaseNotesLink>.
#include <string>

namespace platform::winsparkle {

struct AppcastItem {
  std::string version;  // compared
  std::string display_version;
  std::string title;
  std::string link;  // "" when the item has no http or https page
};

// Whether `url` is an http or https address (the scheme in any case) with something after it.
bool is_web_address(const std::string& url);

// Compares two versions as a person reads them: runs of digits as numbers, runs of letters as
// text, any other character as a separator. "1.10" > "1.9", "1.0.1" > "1.0", and a trailing
// text marks a pre-release ("1.0b1" < "1.0"). Negative, zero or positive.
int compare_versions(const std::string& a, const std::string& b);

// The item of `feed` with the highest version (the first of equals). False, with `error` set,
// when the document is not XML, is nested implausibly deep, has no rss channel, or holds no item
// with a version.
bool newest_item(const std::string& feed, AppcastItem& item, std::string& error);

}  // namespace platform::winsparkle
