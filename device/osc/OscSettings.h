#pragma once
// The settings of Open Sound Control over UDP: where the performance's messages go, and where the
// program listens for remote control. They are the "osc" subtree of the settings:
//   {"output": {"enabled": "true", "host": "127.0.0.1", "port": "9000"},
//    "input": {"enabled": "true", "port": "9001", "network": "false"}}
// Both sides are off by default.
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace yoreva::device::osc {

struct OscSettings {
  struct Output {
    bool enabled = false;
    std::string host = "127.0.0.1";
    int port = 9000;
  };
  struct Input {
    bool enabled = false;
    int port = 9001;
    // Messages from other computers are taken: the input listens on every address of the
    // machine, not on 127.0.0.1 alone.
    bool network = false;
  };
  Output output;
  Input input;
};

inline bool operator==(const OscSettings::Output& a, const OscSettings::Output& b) {
  return a.enabled == b.enabled && a.host == b.host && a.port == b.port;
}
inline bool operator==(const OscSettings::Input& a, const OscSettings::Input& b) {
  return a.enabled == b.enabled && a.port == b.port && a.network == b.network;
}

// A port of a side: 1 to 65535.
bool IsOscPort(long long port);
// A host name or address as the output takes it: 1 to 253 characters, no white space or
// control characters.
bool IsOscHost(const std::string& host);

// Reads the subtree; each value that is missing takes its default, and so does each that is
// bad, with one Warning in the log that names the bad ones.
OscSettings ReadOscSettings(const boost::property_tree::ptree& osc);
// The subtree as the settings keep it (every value as text).
boost::property_tree::ptree WriteOscSettings(const OscSettings& settings);

}  // namespace yoreva::device::osc
