// Header encryption for the writer.
#include "pack/header_encryptor.h"

#include "crypt/aes.h"
#include "crypt/crypt_key.h"

void AesHeaderEncryptor::Encrypt(const uint8_t salt[kSaltSize], uint8_t* data, size_t size) {
  // The key set-up lives with the decryptor; its derived key and iv drive the encryptor.
  AesDecryptor keys;
  SetCryptKey(keys, password_.c_str(), salt, handsOff_, false);
  AesEncryptor encryptor;
  encryptor.AesInit(keys.derivedKey, keys.derivedIv);
  encryptor.AesEncryptBlocks(data, static_cast<int32_t>(size));
}
