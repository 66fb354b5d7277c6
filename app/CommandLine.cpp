/*
 * Turns the argument list into values in the settings, using Boost.Program_options. Visible and
 * hidden options are kept in separate groups: parsing joins both, while the usage text prints the
 * visible group alone.
 */
#include "app/CommandLine.h"

#include "common/util/Utf.h"

#include <boost/program_options.hpp>

#include <sstream>

namespace yoreva::app {

namespace po = boost::program_options;

namespace {

// Line length 80, descriptions at least 40 wide; the options carry no descriptions.
po::options_description visible_options() {
  po::options_description visible("", 80, 40);
  visible.add_options()
      ("input_file", po::wvalue<std::wstring>())
      ("fullscreen", po::bool_switch())
      ("fullscreen_edit", po::bool_switch())
      ("start", po::bool_switch())
      ("timeline", po::bool_switch())
      ("select", po::wvalue<int>())
      ("exhibition_mode", po::bool_switch())
      ("disable_exit_confirmation", po::bool_switch())
      ("lang", po::wvalue<std::wstring>());
  return visible;
}

po::options_description hidden_options() {
  po::options_description hidden("", 80, 40);
  hidden.add_options()
      ("appcast_url", po::wvalue<std::wstring>())
      ("experimental", po::bool_switch())
      ("experimental_animation_frames", po::bool_switch())
      ("experimental_visual_effect_editor", po::bool_switch());
  return hidden;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::wstring>& args, Config& config, std::string& error) {
  po::options_description all("", 80, 40);
  all.add(visible_options()).add(hidden_options());
  po::positional_options_description positional;
  // One position is allowed, so a second bare argument makes the parser throw.
  positional.add("input_file", 1);
  po::variables_map values;
  try {
    // Parsing and conversion errors are thrown inside this block, before the first write to
    // `config`, which keeps a failed call from leaving half the values stored.
    po::store(po::wcommand_line_parser(args).options(all).positional(positional).run(), values);
    po::notify(values);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }

  // Valid only for names declared with bool_switch: these default to false and so hold a value
  // even when absent. Options with a value need the count test instead.
  const auto flag = [&values](const char* name) { return values[name].as<bool>(); };
  if (values.count("input_file")) config.input_file = values["input_file"].as<std::wstring>();
  // With both switches given, plain full screen wins and the mode is 1.
  config.fullscreen_mode = flag("fullscreen") ? 1 : flag("fullscreen_edit") ? 2 : 0;
  config.start = flag("start");
  config.timeline = flag("timeline");
  if (values.count("select")) config.select = values["select"].as<int>();
  config.exhibition_mode = flag("exhibition_mode");
  config.disable_exit_confirmation = flag("disable_exit_confirmation");
  if (values.count("lang")) config.lang = to_utf8(values["lang"].as<std::wstring>());
  if (values.count("appcast_url")) config.appcast_url = to_utf8(values["appcast_url"].as<std::wstring>());
  // The general switch turns on both features below, whether or not their own switches are given.
  const bool experimental = flag("experimental");
  config.experimental_animation_frames = experimental || flag("experimental_animation_frames");
  config.experimental_visual_effect_editor = experimental || flag("experimental_visual_effect_editor");
  return true;
}

std::string CommandLineUsage() {
  std::ostringstream text;
  text << visible_options();
  return text.str();
}

}  // namespace yoreva::app
