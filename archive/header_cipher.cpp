// The program's header cipher: AES-128-CBC under the key and initial vector derived from the
// password and the header's salt. A fresh key set-up per header restarts the chain.
#include "archive/header_cipher.h"

#include "crypt/aes.h"
#include "crypt/crypt_key.h"

namespace {
class AesHeaderCipher : public HeaderCipher {
 public:
  bool SetKey(const char* password, const uint8_t salt[8], bool handsOff) override {
    if (password == nullptr || password[0] == 0) return false;
    SetCryptKey(decryptor_, password, salt, handsOff, false);
    return true;
  }
  void DecryptBlocks(uint8_t* data, size_t size) override {
    decryptor_.AesDecryptBlocks(data, static_cast<int32_t>(size));
  }

 private:
  AesDecryptor decryptor_;
};
}  // namespace

HeaderCipher& DefaultHeaderCipher() {
  static AesHeaderCipher cipher;
  return cipher;
}
