// The default header cipher. AES-128 and the key derivation plug in here; until they are linked
// no key can be set, so encrypted headers read as if the password were wrong.
#include "archive/header_cipher.h"

namespace {
class UnavailableCipher : public HeaderCipher {
 public:
  bool SetKey(const char*, const uint8_t*, bool) override { return false; }
  void DecryptBlocks(uint8_t*, size_t) override {}
};
}  // namespace

HeaderCipher& DefaultHeaderCipher() {
  static UnavailableCipher cipher;
  return cipher;
}
