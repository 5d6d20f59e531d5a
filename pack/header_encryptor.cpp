// Encryption for the writer.
#include "pack/header_encryptor.h"

#include <cstring>

#include "crypt/crypt_key.h"
#include "crypt/secure_wipe.h"

void SetEncryptionKey(AesEncryptor& encryptor, const char* password, const uint8_t* salt,
                      bool handsOff) {
  // The key set-up lives with the decryptor; its derived key and iv drive the encryptor.
  AesDecryptor keys;
  SetCryptKey(keys, password, salt, handsOff, false);
  encryptor.AesInit(keys.derivedKey, keys.derivedIv);
}

AesHeaderEncryptor::AesHeaderEncryptor(const char* password, bool handsOff)
    : password_(password), handsOff_(handsOff) {}

AesHeaderEncryptor::~AesHeaderEncryptor() = default;

void AesHeaderEncryptor::Encrypt(const uint8_t salt[kSaltSize], uint8_t* data, size_t size) {
  AesEncryptor encryptor;
  SetEncryptionKey(encryptor, password_.Text(), salt, handsOff_);
  encryptor.AesEncryptBlocks(data, static_cast<int32_t>(size));
}
