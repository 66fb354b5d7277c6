#pragma once
// The program's command line: a song or setlist as the one positional argument, the visible
// options of the usage text and a few hidden ones.
#include "app/Config.h"

#include <string>
#include <vector>

namespace yoreva::app {

// Parses the arguments (without the program's name) and stores the values into `config`.
// False on an unknown option, a second positional argument or a value that does not convert,
// with the parser's message in `error`; `config` is then left as it was.
bool ParseCommandLine(const std::vector<std::wstring>& args, Config& config, std::string& error);

// The visible options as the usage text prints them.
std::string CommandLineUsage();

}  // namespace yoreva::app
