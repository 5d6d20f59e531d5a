// The archive signature, kept in two pieces.
#include "archive/format.h"

// The first two bytes are compared as immediates, the rest against a separate constant that the
// compiler may not fold into the code (volatile), so the seven bytes never stand together.
static const volatile uint8_t kSignatureTail[kSignatureSize - 2] = {0x70, 0x21, 0x1A, 0x07, 0x00};

bool IsArchiveSignature(const uint8_t* bytes) {
  if (bytes[0] != 0x56 || bytes[1] != 0x6F) return false;
  for (size_t i = 0; i < kSignatureSize - 2; ++i)
    if (bytes[2 + i] != kSignatureTail[i]) return false;
  return true;
}

void CopyArchiveSignature(uint8_t* out) {
  out[0] = 0x56;
  out[1] = 0x6F;
  for (size_t i = 0; i < kSignatureSize - 2; ++i) out[2 + i] = kSignatureTail[i];
}
