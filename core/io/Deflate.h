#pragma once
#include <cstdint>

namespace yoreva::core {

// The largest ratio that deflate reaches (258-byte matches in 2-bit codes), per zlib's notes: no
// deflate stream unpacks to more than this many bytes for each byte it holds.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

}  // namespace yoreva::core
