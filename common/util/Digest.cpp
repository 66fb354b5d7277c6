/*
 * Hashes memory blocks and streams with Crypto++ and spells the result as hex. A stream is fed to
 * the hash in 64 KiB blocks, so memory use does not grow with its length. The all-zero form only
 * wraps the optional one.
 */
#include "common/util/Digest.h"

#include <cryptopp/sha.h>

#include <exception>
#include <vector>

namespace yoreva {

Sha1Digest& sha1_of_buffer(Sha1Digest& out, const void* data, std::size_t size) {
  CryptoPP::SHA1().CalculateDigest(out.data(), static_cast<const CryptoPP::byte*>(data), size);
  return out;
}

std::optional<Sha1Digest> try_sha1_of_stream(std::istream& stream) {
  try {
    CryptoPP::SHA1 hash;
    std::vector<char> block(64 * 1024);
    while (stream) {
      stream.read(block.data(), static_cast<std::streamsize>(block.size()));
      const std::streamsize got = stream.gcount();
      if (got > 0) hash.Update(reinterpret_cast<const CryptoPP::byte*>(block.data()), static_cast<std::size_t>(got));
    }
    // The read that reaches the end sets eof and fail together, so eof is what tells a finished
    // stream from one that stopped early.
    if (stream.bad() || !stream.eof()) return std::nullopt;
    Sha1Digest digest{};
    hash.Final(digest.data());
    return digest;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Sha1Digest sha1_of_stream(std::istream& stream) {
  return try_sha1_of_stream(stream).value_or(Sha1Digest{});
}

std::wstring sha1_to_hex(const Sha1Digest& digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(40, L'0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // Byte 0xA3 gives 'a' here and '3' on the next line.
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace yoreva
