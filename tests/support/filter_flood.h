// Test support: a filter flood, the LZ stream of a hostile archive that makes little data cost
// much filter work. One program counts down from 12,000,000 (two steps a turn: 24 million
// steps, just inside one run's budget) and changes nothing; it is defined on a one-byte block
// and used again on `uses` more one-byte blocks, each a literal 'a'. Undefended, every use is a
// full run of the machine for one byte of output.
#pragma once
#include <cstdint>
#include <vector>

#include "pack/filter_code.h"
#include "pack/filter_record.h"
#include "tests/support/lz_test_stream.h"

// The mov, 12 million turns and the command that pads the byte code to whole bytes.
constexpr uint64_t kFloodStepsPerRun = 24000002;

inline const std::vector<uint8_t>& FloodProgram() {
  static const std::vector<uint8_t> code = BuildFilterCode(
      "        mov   r0, #12000000\n"
      "loop:   dec   r0\n"
      "        jnz   loop\n",
      {});
  return code;
}

// The stream of one file: uses + 1 blocks of one byte, then the end of the file.
inline std::vector<uint8_t> FilterFloodStream(uint32_t uses) {
  LzTestStream s;
  s.Tables(LzTestStream::FullTables());
  for (uint32_t i = 0; i <= uses; i++) {
    FilterRecord r;
    r.code = i == 0 ? &FloodProgram() : nullptr;
    r.blockLength = 1;
    s.Sym(lz::kFilterRecord);
    WriteFilterRecord(s.w, r);
    s.Sym('a');
  }
  s.EndOfFile(true);
  return s.Finish();
}
