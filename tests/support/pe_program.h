// Small Windows program files for the tests of the resource rewriter: headers and the given
// sections, nothing that runs.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/pe_bytes.h"

struct TestSection {
  const char* name;
  uint32_t rva;
  PeBytes bytes;
};

// A PE32 (or PE32+) file with 0x200 file and 0x1000 section alignment, 0x400 bytes of headers
// and 16 data directories; the section named .rsrc is the resource directory. Offsets in the
// PE32 form: PE header 0x40, optional header 0x58, data directories 0xB8, sections 0x138.
PeBytes MakeProgram(bool pe32Plus, const std::vector<TestSection>& sections);

// `size` bytes of a pattern that differs with `seed`.
PeBytes Filled(size_t size, uint8_t seed);
