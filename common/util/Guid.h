#pragma once
#include <string>

namespace yoreva {

// A new identifier: the 16 bytes of a fresh GUID in memory order, as 32 lowercase hexadecimal
// digits. Throws std::runtime_error when the system cannot make a GUID, rather than handing out
// the all-zero identifier that every failed call would share.
std::string make_guid_string();

}  // namespace yoreva
