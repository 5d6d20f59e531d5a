/*
 * Builds minimal PE32 or PE32+ files for the resource-rewriter tests: 0x400 zeroed header bytes
 * are filled in, then each section's bytes are appended and padded to the next 0x200 boundary.
 * Filled gives byte patterns to use as section contents.
 */
#include "tests/support/pe_program.h"

#include <algorithm>
#include <cstring>

PeBytes MakeProgram(bool plus, const std::vector<TestSection>& sections) {
  const uint32_t optionalSize = plus ? 240 : 224, fileAlign = 0x200, memAlign = 0x1000;
  PeBytes f(0x400, 0);
  f[0] = 'M';
  f[1] = 'Z';
  Put32(&f[0x3C], 0x40);
  std::memcpy(&f[0x40], "PE\0\0", 4);
  Put16(&f[0x44], plus ? 0x8664 : 0x14C);
  Put16(&f[0x46], static_cast<uint32_t>(sections.size()));
  Put16(&f[0x54], optionalSize);
  uint8_t* o = &f[0x58];
  Put16(o, plus ? 0x20B : 0x10B);
  Put32(o + 32, memAlign);
  Put32(o + 36, fileAlign);
  Put32(o + 60, 0x400);
  size_t dirs = plus ? 108 : 92;
  // NumberOfRvaAndSizes; directory k follows at dirs + 4 + 8k, so +16 below is directory 2, the
  // resource one.
  Put32(o + dirs, 16);
  uint32_t end = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const TestSection& s = sections[i];
    // Headers start at 0x138 (PE32) or 0x148, so only 17 fit before 0x400.
    uint8_t* h = &f[0x58 + optionalSize + 40 * i];
    std::memcpy(h, s.name, std::strlen(s.name));
    Put32(h + 8, static_cast<uint32_t>(s.bytes.size()));
    Put32(h + 12, s.rva);
    Put32(h + 16, static_cast<uint32_t>(AlignUp(s.bytes.size(), fileAlign)));
    // Raw data goes at the file's current end, always a 0x200 multiple since headers end at 0x400
    // and each section is padded.
    Put32(h + 20, static_cast<uint32_t>(f.size()));
    Put32(h + 36, 0x40000040);
    f.insert(f.end(), s.bytes.begin(), s.bytes.end());
    f.resize(AlignUp(f.size(), fileAlign), 0);
    o = &f[0x58];  // the buffer may have moved
    if (std::strcmp(s.name, ".rsrc") == 0) {
      Put32(o + dirs + 4 + 16, s.rva);
      Put32(o + dirs + 4 + 20, static_cast<uint32_t>(s.bytes.size()));
    }
    end = std::max(end, static_cast<uint32_t>(s.rva + s.bytes.size()));
  }
  // SizeOfImage: for example, rva 0x1000 with 0x300 bytes gives 0x1300, aligned up to 0x2000.
  Put32(&f[0x58 + 56], static_cast<uint32_t>(AlignUp(end, memAlign)));
  return f;
}

PeBytes Filled(size_t size, uint8_t seed) {
  PeBytes b(size);
  // Byte i is seed + 7i mod 256, so seed 1 gives 1, 8, 15, and the pattern repeats every 256
  // bytes.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}
