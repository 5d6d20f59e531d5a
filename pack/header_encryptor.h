// The writer's header encryption with the program's cipher: AES-128-CBC under the key and
// initial vector that the reader derives from the same password and salt.
#pragma once
#include <string>

#include "pack/archive_writer.h"

class AesHeaderEncryptor : public HeaderEncryptor {
 public:
  // handsOff: the key derivation of archives whose cryptVersion is 36 or more.
  AesHeaderEncryptor(std::string password, bool handsOff)
      : password_(std::move(password)), handsOff_(handsOff) {}
  void Encrypt(const uint8_t salt[kSaltSize], uint8_t* data, size_t size) override;

 private:
  std::string password_;
  bool handsOff_;
};
