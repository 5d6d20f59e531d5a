// A stand-in header cipher for tests of the encrypted-header layout: a keystream XOR that depends
// on the password, the salt and the byte position within the header. Not a cipher; it only lets
// the salt, padding and chaining rules be tested before the real one is linked.
#pragma once
#include <cstring>
#include <string>

#include "archive/header_cipher.h"
#include "pack/archive_writer.h"

inline uint8_t ToyKeyByte(const std::string& password, const uint8_t* salt, size_t position) {
  unsigned sum = 0;
  for (unsigned char c : password) sum = sum * 31 + c;
  return static_cast<uint8_t>(sum + salt[position % 8] * 3 + position * 7 + 1);
}

class ToyHeaderCipher : public HeaderCipher {
 public:
  bool SetKey(const char* password, const uint8_t salt[8], bool handsOff) override {
    password_ = password;
    std::memcpy(salt_, salt, 8);
    position_ = 0;
    ++keys;
    lastHandsOff = handsOff;
    return !password_.empty();
  }
  void DecryptBlocks(uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) data[i] ^= ToyKeyByte(password_, salt_, position_++);
  }
  int keys = 0;
  bool lastHandsOff = false;

 private:
  std::string password_;
  uint8_t salt_[8] = {};
  size_t position_ = 0;
};

class ToyHeaderEncryptor : public HeaderEncryptor {
 public:
  explicit ToyHeaderEncryptor(std::string password) : password_(std::move(password)) {}
  void Encrypt(const uint8_t salt[8], uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) data[i] ^= ToyKeyByte(password_, salt, i);
  }

 private:
  std::string password_;
};
