#include "app/Config.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/property_tree/json_parser.hpp>

#include <optional>
#include <sstream>

namespace yoreva::app {

namespace pt = boost::property_tree;

namespace {

// The update server's feed; its host is ours to choose, the scheme and the path are fixed.
constexpr const char* kDefaultAppcastUrl = "https://update.yoreva.example/win/2/appcast.xml";

template <class T>
void read(const pt::ptree& tree, const char* key, T& member) {
  if (const auto value = tree.get_optional<T>(key)) member = *value;
}

// A number, or one of the severity names.
void read_severity(const pt::ptree& tree, std::int32_t& member) {
  if (const auto number = tree.get_optional<std::int32_t>("logging.severity")) {
    member = *number;
    return;
  }
  const auto text = tree.get_optional<std::string>("logging.severity");
  log::LogSeverity severity;
  if (text && log::parse_severity_setting(*text, severity)) member = static_cast<std::int32_t>(severity);
}

// The group's subtree out of the tree; a node that is not a JSON object (a text or an array)
// cannot take keys and gives an empty group.
pt::ptree group_of(const pt::ptree& tree, const char* key) {
  const auto child = tree.get_child_optional(key);
  if (!child || !child->data().empty()) return {};
  for (const auto& entry : *child) {
    if (entry.first.empty()) return {};
  }
  return *child;
}

}  // namespace

Config::Config() { appcast_url = kDefaultAppcastUrl; }

void Config::load(const std::wstring& path) {
  LOG(log::Info, L"[config] Loading %s", path);
  settings_path = path;
  try {
    pt::ptree parsed;
    pt::read_json(to_utf8(path), parsed);
    // The settings are an object: a text or an array at the top cannot hold them.
    bool object = parsed.data().empty();
    for (const auto& entry : parsed) object = object && !entry.first.empty();
    if (!object) throw pt::json_parser_error("the settings are not a JSON object", to_utf8(path), 1);
    tree.swap(parsed);
  } catch (const pt::json_parser_error& e) {
    LOG(log::Error, "[config] Could not load config file %s", e.what());
  }

  read_severity(tree, logging.severity);
  read(tree, "logging.auto_flush", logging.auto_flush);
  change([this](Settings& s) {
    read(tree, "visual.camera", s.visual.camera);
    read(tree, "visual.wave", s.visual.wave);
    read(tree, "visual.effect", s.visual.effect);
    read(tree, "visual.mask", s.visual.mask);
    read(tree, "visual.mask_alpha", s.visual.mask_alpha);
    read(tree, "visual.gray", s.visual.gray);
    read(tree, "visual.diff", s.visual.diff);
    read(tree, "visual.diff_debug", s.visual.diff_debug);
    read(tree, "visual.hand", s.visual.hand);
    read(tree, "mirror.main", s.mirror.main);
    read(tree, "mirror.ext", s.mirror.ext);
    read(tree, "diff.smoothing", s.diff.smoothing);
    read(tree, "diff.gain", s.diff.gain);
    read(tree, "gesture.grab", s.gesture.grab);
    read(tree, "gesture.recording", s.gesture.recording);
    read(tree, "gesture.tempo", s.gesture.tempo);
    read(tree, "experimental.disable_mask_for_visual_effect", s.disable_mask_for_visual_effect);
  });
  bool welcome = show_welcome_dialog;
  read(tree, "show_welcome_dialog", welcome);
  show_welcome_dialog = welcome;
}

void Config::save() {
  LOG(log::Info, L"[config] Saving %s", settings_path);
  const Settings s = settings();

  // Each group is copied out, its members put in (replacing a key in place, appending a missing
  // one) and put back in place, so that keys the program does not use keep their positions.
  const auto put_group = [this](const char* key, const auto& fill) {
    pt::ptree group = group_of(tree, key);
    fill(group);
    tree.put_child(key, group);
  };
  put_group("logging", [&](pt::ptree& g) {
    g.put("severity", logging.severity);
    g.put("auto_flush", logging.auto_flush);
  });
  put_group("visual", [&](pt::ptree& g) {
    g.put("camera", s.visual.camera);
    g.put("wave", s.visual.wave);
    g.put("effect", s.visual.effect);
    g.put("mask", s.visual.mask);
    g.put("mask_alpha", s.visual.mask_alpha);
    g.put("gray", s.visual.gray);
    g.put("diff", s.visual.diff);
    g.put("diff_debug", s.visual.diff_debug);
    g.put("hand", s.visual.hand);
  });
  put_group("mirror", [&](pt::ptree& g) {
    g.put("main", s.mirror.main);
    g.put("ext", s.mirror.ext);
  });
  put_group("diff", [&](pt::ptree& g) {
    g.put("smoothing", s.diff.smoothing);
    g.put("gain", s.diff.gain);  // nine significant digits, general notation: "1" for 1.0
  });
  put_group("gesture", [&](pt::ptree& g) {
    g.put("grab", s.gesture.grab);
    g.put("recording", s.gesture.recording);
    g.put("tempo", s.gesture.tempo);
  });
  put_group("experimental",
            [&](pt::ptree& g) { g.put("disable_mask_for_visual_effect", s.disable_mask_for_visual_effect); });
  tree.put("show_welcome_dialog", show_welcome_dialog.load());

  std::string text;
  try {
    std::ostringstream out;
    pt::write_json(out, tree, true);
    text = out.str();
  } catch (const pt::json_parser_error& e) {
    LOG(log::Error, "[config] Could not save config file %s", e.what());
    return;
  }
  const bool written = core::replace_file_with(
      core::fs_path(settings_path),
      [&text](const core::ByteSink& sink) { return sink(text.data(), text.size()); }, true);
  if (!written) LOG(log::Error, L"[config] Could not save config file %s: cannot write file", settings_path);
}

std::string web_site(const pt::ptree& settings) { return settings.get<std::string>("web.site", "https://www.yoreva.invalid"); }

}  // namespace yoreva::app
