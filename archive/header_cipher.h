// The seam between the header reader and the cipher of encrypted block headers. In an archive
// with encrypted headers every block after the main header is an 8-byte salt followed by the
// header in whole 16-byte cipher blocks (CBC, chaining across the blocks of one header). The
// reader only asks for a key per header and for blocks to be decrypted in place; which cipher
// does it is decided here, so a test can put in its own.
#pragma once
#include <cstddef>
#include <cstdint>

class HeaderCipher {
 public:
  virtual ~HeaderCipher() = default;
  // Derives the key and initial vector of one header from the password and its salt.
  // False when no key could be set (no cipher available, empty password).
  virtual bool SetKey(const char* password, const uint8_t salt[8], bool handsOff) = 0;
  // Decrypts size bytes (a multiple of 16) in place, continuing the chain.
  virtual void DecryptBlocks(uint8_t* data, size_t size) = 0;
};

// The program's own header cipher: AES-128 in CBC mode under the password-derived key.
HeaderCipher& DefaultHeaderCipher();
