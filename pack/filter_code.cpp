// Filter byte code: layout, padding and the CRC solution.
#include "pack/filter_code.h"

#include "crypt/crc32.h"
#include "pack/filter_assembler.h"
#include "pack/lz_bit_writer.h"

namespace {

constexpr int kFreeBytes = 4;

// Padding of n bits from instructions that change nothing (not even the flags), so that a
// program may also end by running into it: nop 6 bits, mov r0, r0 13, xchg r0, r0 15,
// mov [r0], [r0] 17. Every count of 6 bits or more but 7 to 11, 14 and 16 has one, so a
// padding of at most 19 bits reaches any byte boundary.
bool PaddingFor(int n, std::string& text) {
  static const struct {
    int bits;
    const char* text;
  } kPieces[] = {{17, "mov [r0], [r0]\n"}, {15, "xchg r0, r0\n"}, {13, "mov r0, r0\n"},
                 {6, "nop\n"}};
  if (n == 0) {
    text.clear();
    return true;
  }
  for (const auto& piece : kPieces) {
    if (piece.bits > n) continue;
    std::string rest;
    if (PaddingFor(n - piece.bits, rest)) {
      text = piece.text + rest;
      return true;
    }
  }
  return false;
}

uint32_t Crc(const std::vector<uint8_t>& b) {
  return ~Crc32Update(0xFFFFFFFFu, b.data(), b.size());
}

void SetCheckByte(std::vector<uint8_t>& code) {
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); i++) x ^= code[i];
  code[0] = x;
}

// Check byte placeholder, static data, instructions; the bits end at a byte boundary.
std::vector<uint8_t> Layout(const FilterAssembler& program, const std::vector<uint8_t>& statics) {
  LzBitWriter w;
  w.Put(0, 8);
  w.Put(statics.empty() ? 0 : 1, 1);
  if (!statics.empty()) {
    WriteFilterNumber(w, static_cast<uint32_t>(statics.size() - 1));
    for (uint8_t b : statics) w.Put(b, 8);
  }
  program.Encode(w);
  w.Align();
  std::vector<uint8_t> code = w.bytes;
  SetCheckByte(code);
  return code;
}

}  // namespace

std::vector<uint8_t> BuildFilterCode(const std::string& source,
                                     const std::vector<uint8_t>& staticData, std::string* error) {
  FilterAssembler a;
  if (!a.Assemble(source)) {
    if (error) *error = a.Error();
    return {};
  }
  // Bits left over in the last byte would be read as one more instruction: pad them.
  long used = 9 + a.BitCount() +
              (staticData.empty()
                   ? 0
                   : FilterNumberBits(static_cast<uint32_t>(staticData.size() - 1)) +
                         8 * staticData.size());
  std::string padding;
  for (long rest = (8 - used % 8) % 8;; rest += 8)
    if (PaddingFor(static_cast<int>(rest), padding)) break;
  FilterAssembler padded;
  padded.Assemble(source + "\n" + padding);
  return Layout(padded, staticData);
}

std::vector<uint8_t> BuildFilterCodeWithCrc(const std::string& source,
                                            const std::vector<uint8_t>& fixedStatic,
                                            uint32_t length, uint32_t crc, std::string* error) {
  auto fail = [error](const std::string& message) {
    if (error) *error = message;
    return std::vector<uint8_t>();
  };
  FilterAssembler a;
  if (!a.Assemble(source)) return fail(a.Error());
  const long codeBits = static_cast<long>(a.BitCount());

  // The most static bytes that leave room for a padding that fits.
  long staticSize = -1;
  std::string padding;
  for (long s = static_cast<long>(length); s >= 1; s--) {
    long rest = 8L * length - (8 + 1 + FilterNumberBits(static_cast<uint32_t>(s - 1)) + 8 * s +
                               codeBits);
    if (rest >= 0 && PaddingFor(static_cast<int>(rest), padding)) {
      staticSize = s;
      break;
    }
  }
  long freeBytes = staticSize - static_cast<long>(fixedStatic.size());
  if (staticSize < 0 || freeBytes < kFreeBytes)
    return fail("the program does not fit in " + std::to_string(length) + " bytes");
  FilterAssembler padded;
  if (!padded.Assemble(source + "\n" + padding)) return fail(padded.Error());
  std::vector<uint8_t> statics = fixedStatic;
  statics.resize(static_cast<size_t>(staticSize), 0);
  std::vector<uint8_t> code = Layout(padded, statics);
  if (code.size() != length) return fail("layout error");

  // Each free bit, flipped together with the same bit of the check byte, changes the CRC by a
  // fixed amount; a set of such flips that changes it by (crc ^ current) is the solution.
  const size_t firstFreeBit =
      8 + 1 + FilterNumberBits(static_cast<uint32_t>(staticSize - 1)) + 8 * fixedStatic.size();
  const size_t freeBits = 8 * static_cast<size_t>(freeBytes);
  const uint32_t base = Crc(code);
  struct Row {
    uint32_t delta = 0;
    std::vector<bool> flips;
  };
  // Gaussian elimination: slot b holds a row whose highest set bit is b.
  Row slots[32];
  auto reduce = [&slots, freeBits](Row& row) {
    for (int b = 31; b >= 0; b--) {
      if (!(row.delta >> b & 1)) continue;
      if (slots[b].delta == 0) return b;
      row.delta ^= slots[b].delta;
      for (size_t k = 0; k < freeBits; k++) row.flips[k] = row.flips[k] != slots[b].flips[k];
    }
    return -1;
  };
  for (size_t j = 0; j < freeBits; j++) {
    size_t bit = firstFreeBit + j;
    std::vector<uint8_t> flipped = code;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    flipped[bit / 8] ^= mask;
    flipped[0] ^= mask;
    Row row{Crc(flipped) ^ base, std::vector<bool>(freeBits, false)};
    row.flips[j] = true;
    int lead = reduce(row);
    if (lead >= 0) slots[lead] = row;
  }
  Row target{crc ^ base, std::vector<bool>(freeBits, false)};
  reduce(target);
  uint32_t want = target.delta;
  const std::vector<bool>& flips = target.flips;
  if (want != 0) return fail("the CRC cannot be reached with these free bits");
  for (size_t j = 0; j < freeBits; j++) {
    if (!flips[j]) continue;
    size_t bit = firstFreeBit + j;
    code[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
  SetCheckByte(code);
  if (Crc(code) != crc) return fail("CRC solution failed");
  return code;
}
