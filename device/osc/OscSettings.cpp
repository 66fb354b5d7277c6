/*
 * Turns the "osc" subtree of the settings into an OscSettings and back. Reading starts from the
 * struct's defaults, and a reader overwrites its field only when the text passes its check, so one
 * bad value costs nothing but itself. The readers share one list of bad key names, which ends in a
 * single warning. Writing uses the same key paths and text forms that the readers accept, so valid
 * settings survive the round trip.
 */
#include "device/osc/OscSettings.h"

#include "common/logger/Logger.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace yoreva::device::osc {

namespace pt = boost::property_tree;

namespace {

// The text of a leaf, none for a missing key; a key that holds an object is bad.
std::optional<std::string> leaf(const pt::ptree& tree, const char* path, std::vector<std::string>& bad) {
  // The path is split at its dots: "output.port" is the child "port" of "output", and a missing
  // "output" counts as a missing key.
  const auto child = tree.get_child_optional(pt::ptree::path_type(path, '.'));
  if (!child) return std::nullopt;
  if (!child->empty()) {
    bad.push_back(std::string("osc.") + path);
    return std::nullopt;
  }
  return child->data();
}

void read_flag(const pt::ptree& tree, const char* path, bool& value, std::vector<std::string>& bad) {
  const std::optional<std::string> text = leaf(tree, path, bad);
  if (!text) return;
  // Just these two exact words are taken; "True" or "1" is bad and leaves the value as it was.
  if (*text == "true") {
    value = true;
  } else if (*text == "false") {
    value = false;
  } else {
    bad.push_back(std::string("osc.") + path);
  }
}

void read_port(const pt::ptree& tree, const char* path, int& value, std::vector<std::string>& bad) {
  const std::optional<std::string> text = leaf(tree, path, bad);
  if (!text) return;
  // Five digits at most, so the conversion cannot overflow. "65536" passes here and fails in
  // IsOscPort; "+80" and "80 " fail on their characters; "00080" gives 80.
  bool digits = !text->empty() && text->size() <= 5;
  for (const char c : *text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  const long long port = digits ? std::strtoll(text->c_str(), nullptr, 10) : 0;
  if (digits && IsOscPort(port)) {
    value = static_cast<int>(port);
  } else {
    bad.push_back(std::string("osc.") + path);
  }
}

void read_host(const pt::ptree& tree, const char* path, std::string& value, std::vector<std::string>& bad) {
  const std::optional<std::string> text = leaf(tree, path, bad);
  if (!text) return;
  if (IsOscHost(*text)) {
    value = *text;
  } else {
    bad.push_back(std::string("osc.") + path);
  }
}

}  // namespace

bool IsOscPort(long long port) { return port >= 1 && port <= 65535; }

bool IsOscHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the 0x20
    // limit without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

OscSettings ReadOscSettings(const pt::ptree& osc) {
  OscSettings s;
  std::vector<std::string> bad;
  // Text on the node itself means that "osc" was given as a plain value, not as an object.
  if (!osc.data().empty()) bad.emplace_back("osc");
  read_flag(osc, "output.enabled", s.output.enabled, bad);
  read_host(osc, "output.host", s.output.host, bad);
  read_port(osc, "output.port", s.output.port, bad);
  read_flag(osc, "input.enabled", s.input.enabled, bad);
  read_port(osc, "input.port", s.input.port, bad);
  read_flag(osc, "input.network", s.input.network, bad);
  if (!bad.empty()) {
    std::string names;
    for (const auto& name : bad) names += (names.empty() ? "" : ", ") + name;
    LOG(log::Warning, "[osc] Bad settings take their defaults: %s", names);
  }
  return s;
}

pt::ptree WriteOscSettings(const OscSettings& s) {
  pt::ptree osc;
  osc.put("output.enabled", s.output.enabled ? "true" : "false");
  osc.put("output.host", s.output.host);
  osc.put("output.port", std::to_string(s.output.port));
  osc.put("input.enabled", s.input.enabled ? "true" : "false");
  osc.put("input.port", std::to_string(s.input.port));
  osc.put("input.network", s.input.network ? "true" : "false");
  return osc;
}

}  // namespace yoreva::device::osc
