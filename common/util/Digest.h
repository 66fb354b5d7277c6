#pragma once
// SHA-1 digests of memory blocks and streams, and their hexadecimal text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace yoreva {

using Sha1Digest = std::array<std::uint8_t, 20>;

// Writes the digest of `size` bytes at `data` into `out` and returns it.
Sha1Digest& sha1_of_buffer(Sha1Digest& out, const void* data, std::size_t size);

// The digest of everything from the stream's position to its end; all zeros when reading fails.
Sha1Digest sha1_of_stream(std::istream& stream);

// The same digest, or nothing when the stream could not be read to its end. Callers that name
// data by its digest use this form, so that a partial read never gives a name.
std::optional<Sha1Digest> try_sha1_of_stream(std::istream& stream);

// 40 lowercase hexadecimal characters, the bytes in order, high nibble first.
std::wstring sha1_to_hex(const Sha1Digest& digest);

}  // namespace yoreva
