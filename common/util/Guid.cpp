/*
 * Asks COM for a GUID and spells its bytes as hex text, throwing when the call fails.
 */
#include "common/util/Guid.h"

#include "common/util/Format.h"
#include "platform/com/Com.h"

#include <stdexcept>

namespace yoreva {

std::string make_guid_string() {
  platform::com::GUID guid{};
  const platform::com::HRESULT hr = platform::com::CoCreateGuid(&guid);
  if (platform::com::FAILED(hr)) {
    throw std::runtime_error(format("CoCreateGuid failed: hr=%x", static_cast<unsigned>(hr)));
  }
  static const char kDigits[] = "0123456789abcdef";
  // Memory order differs from the usual printed form: on little-endian Windows a first field of
  // 0x12345678 begins the text with "78563412".
  const auto* bytes = reinterpret_cast<const unsigned char*>(&guid);
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace yoreva
