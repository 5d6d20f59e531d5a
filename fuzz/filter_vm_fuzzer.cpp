// libFuzzer target of the filter machine: byte code parsed and run, or a standard filter's
// native routine, on fuzzed registers and memory. The first 33 bytes choose what runs:
//   byte 0        bits 0..2: 0 runs the byte code, 1..7 the routine of that standard filter;
//                 bit 3: recognise standard filters in the byte code
//   bytes 1..28   R0..R6 (little-endian)
//   bytes 29..30  byte-code length (the code follows; the rest of the input is the block)
//   bytes 31..32  run count - 1 (at most 4): memory and immediate cells carry over
// The machine must stay inside its memory whatever the input, and each run must end (the step
// budget); the output range must lie inside the memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/filter_vm.h"
#include "unpack/little_endian.h"
#include "unpack/standard_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 33) return 0;
  static FilterVM* machine = [] {
    FilterVM* vm = new FilterVM;
    vm->Init();
    return vm;
  }();
  FilterVM& vm = *machine;
  const int mode = data[0] & 7;
  vm.recogniseStandardFilters = (data[0] & 8) != 0;
  uint32_t regs[8] = {};
  for (int i = 0; i < 7; i++) regs[i] = Load32(data + 1 + 4 * i);
  size_t codeSize = data[29] | (data[30] << 8);
  int runs = 1 + ((data[31] | (data[32] << 8)) & 3);
  const uint8_t* rest = data + 33;
  size_t left = size - 33;
  if (codeSize > left) codeSize = left;
  const uint8_t* block = rest + codeSize;
  size_t blockSize = left - codeSize;

  if (mode != 0) {
    vm.SetMemory(0, block, static_cast<uint32_t>(blockSize));
    regs[7] = vm::kMemorySize;
    RunStandardFilter(static_cast<StandardFilter>(mode), vm.memory, regs);
    return 0;
  }
  if (codeSize == 0) return 0;
  FilterProgram def;
  vm.Prepare(rest, static_cast<uint32_t>(codeSize), def);
  for (int run = 0; run < runs; run++) {
    FilterProgram p;
    p.sharedCommands = def.commands.Data();
    p.commandCount = def.commandCount;
    p.sharedStatic = def.staticData.Data();
    p.sharedStaticSize = static_cast<uint32_t>(def.staticData.Count());
    for (int i = 0; i < 7; i++) p.initRegs[i] = regs[i];
    p.globalData.Resize(vm::kFixedGlobalSize);
    std::memset(p.globalData.Data(), 0, vm::kFixedGlobalSize);
    Store32(p.globalData.Data() + vm::kBlockLengthWord, static_cast<uint32_t>(blockSize));
    vm.SetMemory(0, block, static_cast<uint32_t>(blockSize));
    vm.Execute(p);
    if (p.outputData < vm.memory || p.outputData + p.outputSize > vm.memory + vm::kMemorySize)
      std::abort();
  }
  return 0;
}
