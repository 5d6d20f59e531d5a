// UnpackStream: the two-way seam between the decoder and the data pipeline of one entry. The
// decoder pulls packed bytes and pushes decoded bytes through it and knows nothing else about
// archives, volumes, decryption or checksums; the pipeline (DataIO) derives from it.
#pragma once
#include <cstddef>
#include <cstdint>

class UnpackStream {
 public:
  virtual ~UnpackStream() = default;
  // Stores up to size packed bytes (size is a multiple of 16); returns the count stored, 0 once
  // the entry's packed data is exhausted, -1 on failure.
  virtual int ReadPacked(uint8_t* buffer, int size) = 0;
  // Passes decoded bytes on; size 0 is allowed.
  virtual void WriteUnpacked(const uint8_t* data, size_t size) = 0;
};
