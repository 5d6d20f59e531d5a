// AES-128 in cipher-block chaining mode, in place. The decryptor reads encrypted file data and
// encrypted block headers; the encryptor is for the archive writer. The chaining value runs
// across calls until the next AesInit, so a stream can be processed in pieces of whole blocks.
#pragma once
#include <cstdint>

constexpr int32_t kAesModeDecrypt = 1;

class AesDecryptor {
 public:
  AesDecryptor();   // builds the process-wide tables on first use
  ~AesDecryptor();  // wipes keys and chaining value

  // Stores mode and iv and expands the key; for decryption round keys 1..9 are converted to
  // the inverse-mixed form, so decryption needs no InvMixColumns step.
  void AesInit(int32_t mode, const uint8_t key[16], const uint8_t iv[16]);

  // Decrypts size / 16 whole blocks in place; returns the bytes decrypted, 0 for a null buffer
  // or size <= 0. Bytes after the last whole block are left as they are.
  int32_t AesDecryptBlocks(uint8_t* buffer, int32_t size);

  int32_t mode = 0;
  uint8_t iv[16] = {};
  uint8_t roundKeys[11][16] = {};
  uint8_t derivedKey[16] = {};  // set by SetCryptKey
  uint8_t derivedIv[16] = {};
};

class AesEncryptor {
 public:
  AesEncryptor();
  ~AesEncryptor();

  void AesInit(const uint8_t key[16], const uint8_t iv[16]);

  // Encrypts size / 16 whole blocks in place; same return rule as AesDecryptBlocks.
  int32_t AesEncryptBlocks(uint8_t* buffer, int32_t size);

 private:
  uint8_t iv_[16] = {};
  uint8_t roundKeys_[11][16] = {};
};
