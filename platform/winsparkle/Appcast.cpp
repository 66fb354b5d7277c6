/*
 * Picks the newest release out of an update feed. The text first passes a depth count, then
 * rapidxml parses a private copy, and each item of the channel becomes a plain record that is kept
 * if its version beats the best one so far. Versions are compared by cutting both into number and
 * text tokens and walking the two lists side by side. Nothing here keeps state between calls, so a
 * check's own thread can run it.
 */
#include "platform/winsparkle/Appcast.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform::winsparkle {
namespace {

struct Token {
  bool number;
  // Zero therefore is the empty string, which is what tail looks for.
  std::string text;  // a number without its leading zeros
};

std::vector<Token> tokens_of(const std::string& version) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < version.size()) {
    const unsigned char c = static_cast<unsigned char>(version[i]);
    if (std::isdigit(c)) {
      const std::size_t start = i;
      while (i < version.size() && std::isdigit(static_cast<unsigned char>(version[i]))) ++i;
      std::string digits = version.substr(start, i - start);
      // For a run of zeros find_first_not_of gives npos, and min turns that into erasing the whole
      // run: "007" becomes "7", "0" becomes "".
      digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
      tokens.push_back({true, digits});
    } else if (std::isalpha(c)) {
      const std::size_t start = i;
      while (i < version.size() && std::isalpha(static_cast<unsigned char>(version[i]))) ++i;
      std::string letters = version.substr(start, i - start);
      for (char& l : letters) l = static_cast<char>(std::tolower(static_cast<unsigned char>(l)));
      tokens.push_back({false, letters});
    } else {
      ++i;
    }
  }
  return tokens;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Numbers of any length, compared without converting them.
int compare_numbers(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger, so "10" beats "9"; at equal length the
  // order of the characters is the order of the values.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

// What the extra tokens of the longer version make of it: newer when the first that is not a
// zero is a number, older when it is a text (a pre-release), the same when there is none.
int tail(const std::vector<Token>& longer, std::size_t from) {
  for (std::size_t i = from; i < longer.size(); ++i) {
    if (!longer[i].number) return -1;
    if (!longer[i].text.empty()) return 1;
  }
  return 0;
}

// A valid feed is a handful of levels deep; the recursive parser is kept far from the end of
// the stack by refusing anything deeper than this before it runs.
constexpr std::size_t kMaxDepth = 64;

// The nesting of elements, counted without parsing: an opening tag (read to its end outside
// quoted attribute values) opens a level unless it closes itself, a closing tag closes one;
// comments, declarations and character data sections are passed over.
std::size_t nesting_of(const std::string& text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') continue;
    if (text.compare(i, 4, "<!--") == 0) {
      // The scan goes on from the end of the comment, so a '<' inside it is not counted; an
      // unclosed comment ends the scan.
      i = std::min(text.find("-->", i), text.size());
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = std::min(text.find("]]>", i), text.size());
    } else if (i + 1 < text.size() && text[i + 1] == '/') {
      // A stray closing tag must not wrap the unsigned depth round to a huge value.
      if (depth > 0) --depth;
    } else if (i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
      char quote = 0;
      std::size_t end = i + 1;
      for (; end < text.size() && (quote != 0 || text[end] != '>'); ++end) {
        if (quote != 0 && text[end] == quote) {
          quote = 0;
        } else if (quote == 0 && (text[end] == '"' || text[end] == '\'')) {
          quote = text[end];
        }
      }
      // A tag cut off by the end of the text counts as an opening one. In "<a><b/></a>" only a
      // raises the depth, and the answer is 1.
      if (end >= text.size() || text[end - 1] != '/') deepest = std::max(deepest, ++depth);
      i = end;
    }
  }
  return deepest;
}

using Node = rapidxml::xml_node<char>;

// A null node passes straight through, so lookups can be chained and tested once at the end. Names
// are matched with their prefix as written, without resolving namespaces.
const Node* child(const Node* node, const char* name) { return node ? node->first_node(name) : nullptr; }

std::string value_of(const Node* node) { return node ? std::string(node->value(), node->value_size()) : std::string(); }

std::string attribute_of(const Node* node, const char* name) {
  const rapidxml::xml_attribute<char>* a = node ? node->first_attribute(name) : nullptr;
  return a ? std::string(a->value(), a->value_size()) : std::string();
}

std::string trimmed(std::string text) {
  const char* space = " \t\r\n";
  text.erase(0, std::min(text.find_first_not_of(space), text.size()));
  text.erase(text.find_last_not_of(space) + 1);
  return text;
}

// Values are trimmed before they are tested, so a blank one counts as missing and the next source
// is tried.
AppcastItem read_item(const Node* node) {
  const Node* enclosure = child(node, "enclosure");
  AppcastItem item;
  item.version = trimmed(attribute_of(enclosure, "sparkle:version"));
  if (item.version.empty()) item.version = trimmed(value_of(child(node, "sparkle:version")));
  item.display_version = trimmed(attribute_of(enclosure, "sparkle:shortVersionString"));
  if (item.display_version.empty()) item.display_version = trimmed(value_of(child(node, "sparkle:shortVersionString")));
  if (item.display_version.empty()) item.display_version = item.version;
  item.title = trimmed(value_of(child(node, "title")));
  for (const char* name : {"link", "sparkle:releaseNotesLink"}) {
    const std::string link = trimmed(value_of(child(node, name)));
    if (is_web_address(link)) {
      item.link = link;
      break;
    }
  }
  return item;
}

}  // namespace

bool is_web_address(const std::string& url) {
  const auto starts = [&url](const char* scheme) {
    const std::size_t n = std::strlen(scheme);
    if (url.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

int compare_versions(const std::string& a, const std::string& b) {
  const std::vector<Token> x = tokens_of(a);
  const std::vector<Token> y = tokens_of(b);
  const std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i) {
    // At the same place a number beats a text: "1.0.1" is newer than "1.0b".
    if (x[i].number != y[i].number) return x[i].number ? 1 : -1;
    const int c = x[i].number ? compare_numbers(x[i].text, y[i].text) : sign(x[i].text.compare(y[i].text));
    if (c != 0) return c;
  }
  if (x.size() > common) return tail(x, common);
  // tail judges the longer version, so its answer is turned round when that is b: for "1.0"
  // against "1.0b1" it says -1, and a is newer.
  if (y.size() > common) return -tail(y, common);
  return 0;
}

bool newest_item(const std::string& feed, AppcastItem& item, std::string& error) {
  if (nesting_of(feed) > kMaxDepth) {
    error = "the feed is nested too deeply";
    return false;
  }
  // rapidxml needs a terminated, writable text, decodes it in place and lets its nodes point into
  // it. So the feed is copied, and the copy is declared before the document to outlive it.
  std::vector<char> text(feed.begin(), feed.end());
  text.push_back('\0');
  rapidxml::xml_document<char> document;
  try {
    document.parse<0>(text.data());
  } catch (const rapidxml::parse_error& e) {
    error = std::string("the feed is not XML: ") + e.what();
    return false;
  }
  const Node* channel = child(child(&document, "rss"), "channel");
  if (channel == nullptr) {
    error = "the feed has no rss channel";
    return false;
  }
  bool found = false;
  for (const Node* node = channel->first_node("item"); node != nullptr; node = node->next_sibling("item")) {
    AppcastItem candidate = read_item(node);
    if (candidate.version.empty()) continue;
    // The strict comparison keeps the first of equal versions; until one is found, whatever the
    // caller left in item is not compared.
    if (!found || compare_versions(candidate.version, item.version) > 0) item = std::move(candidate);
    found = true;
  }
  if (!found) error = "the feed lists no version";
  return found;
}

}  // namespace platform::winsparkle
