// Our programs for the seven standard filters. Each is written in the filter machine's assembly
// and built to the length and CRC-32 by which decoders recognise that filter, so a decoder runs
// its native routine; a decoder that does not recognise it interprets the program and gets the
// same output for every record this module describes.
//
// Some programs take helper values (bounds and addresses) in registers the native routine does
// not read; RecordRegisters gives the full register set a record must carry for a block.
#pragma once
#include <cstdint>
#include <vector>

#include "unpack/standard_filters.h"

// The byte code of our program for type (built once, then cached).
const std::vector<uint8_t>& StandardFilterCode(StandardFilter type);

// The assembly listing of our program for type.
const char* StandardFilterSource(StandardFilter type);

struct FilterRegisters {
  uint8_t mask = 0;      // bit i: the record sets Ri
  uint32_t values[7] = {};
};

// The registers a record sets for a block of blockLength bytes. channels: R0 of Delta and Audio;
// lineBytes and firstTriple: R0 - 3 (bytes per image line) and R1 of RgbImage.
FilterRegisters RecordRegisters(StandardFilter type, uint32_t blockLength, uint32_t channels,
                                uint32_t lineBytes = 0, uint32_t firstTriple = 0);
