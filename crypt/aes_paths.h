// The table and the AES instruction implementations of CBC over whole blocks, for the
// dispatcher and for the tests that compare them. Decryption takes round keys 1..9 in the
// inverse-mixed form; iv is updated to the last ciphertext block.
// The portable path is defined in aes.cpp, the processor's in aes_x86.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

void AesCbcDecryptPortable(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                           size_t blocks);
void AesCbcEncryptPortable(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                           size_t blocks);

// x86 with the AES instructions only.
void AesCbcDecryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks);
void AesCbcEncryptNi(const uint8_t roundKeys[11][16], uint8_t iv[16], uint8_t* data,
                     size_t blocks);

// Fills the S-boxes and round tables if they are still empty.
void EnsureAesTables();
