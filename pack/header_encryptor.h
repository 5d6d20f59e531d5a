// The writer's encryption: AES-128-CBC under the key and initial vector that the reader derives
// from the same password and salt, for block headers and for entry data.
#pragma once
#include <cstdint>

#include "crypt/aes.h"
#include "crypt/password.h"
#include "pack/archive_writer.h"

// Sets up a CBC encryptor with the key and IV derived from password and salt (8 bytes).
void SetEncryptionKey(AesEncryptor& encryptor, const char* password, const uint8_t* salt,
                      bool handsOff);

class AesHeaderEncryptor : public HeaderEncryptor {
 public:
  // handsOff: the key derivation of archives whose cryptVersion is 36 or more.
  AesHeaderEncryptor(const char* password, bool handsOff);
  ~AesHeaderEncryptor() override;
  AesHeaderEncryptor(const AesHeaderEncryptor&) = delete;
  AesHeaderEncryptor& operator=(const AesHeaderEncryptor&) = delete;
  void Encrypt(const uint8_t salt[kSaltSize], uint8_t* data, size_t size) override;

 private:
  Password password_;
  bool handsOff_;
};
