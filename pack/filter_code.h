// Byte code for the filter machine, built from assembly: the check byte, the static data and the
// instructions. A program meant to be recognised as a standard filter must have that filter's
// length and CRC-32: the builder pads the program to the length and solves a few static-data
// bytes, which the program never reads, for the CRC (CRC-32 is linear in the message bits, so
// 32 free bits at a fixed place determine it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Byte code of source with the given static data (none when empty), its last instruction padded
// to a byte boundary with instructions that change nothing. Empty on an assembly error, which
// goes to error.
std::vector<uint8_t> BuildFilterCode(const std::string& source,
                                     const std::vector<uint8_t>& staticData,
                                     std::string* error = nullptr);

// Byte code of exactly length bytes whose CRC-32 is crc: source, padded at its end with
// instructions that change nothing, and static data that starts with fixedStatic
// and ends with at least 4 free bytes. Empty when it does not fit or the CRC cannot be reached.
std::vector<uint8_t> BuildFilterCodeWithCrc(const std::string& source,
                                            const std::vector<uint8_t>& fixedStatic,
                                            uint32_t length, uint32_t crc,
                                            std::string* error = nullptr);
