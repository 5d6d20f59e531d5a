// Test support: runs filter byte code on one block directly on a FilterVM, with the registers
// and global words a filter record would give it, and returns the output range.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/filter_programs.h"
#include "unpack/filter_vm.h"

struct FilterRunResult {
  std::vector<uint8_t> output;
  uint32_t outputPos = 0;
};

// A machine whose memory starts as a fixed pattern, so that two machines given the same runs
// hold the same bytes.
inline void InitTestMachine(FilterVM& vm, bool recognise) {
  vm.Init();
  for (uint32_t i = 0; i < vm::kMemorySize + vm::kSpareBytes; i++)
    vm.memory[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  vm.recogniseStandardFilters = recognise;
}

inline FilterRunResult RunFilterCode(FilterVM& vm, const std::vector<uint8_t>& code,
                                     const std::vector<uint8_t>& block,
                                     const FilterRegisters& regs, uint64_t written = 0,
                                     uint32_t execCount = 0) {
  FilterProgram def;
  vm.Prepare(code.data(), static_cast<uint32_t>(code.size()), def);
  FilterProgram p;
  p.sharedCommands = def.commands.Data();
  p.commandCount = def.commandCount;
  if (def.staticData.Count() >= 1 && def.staticData.Count() <= 0x1FFF) {
    p.sharedStatic = def.staticData.Data();
    p.sharedStaticSize = static_cast<uint32_t>(def.staticData.Count());
  }
  uint32_t n = static_cast<uint32_t>(block.size());
  p.initRegs[3] = vm::kGlobalAddress;
  p.initRegs[4] = n;
  p.initRegs[5] = execCount;
  for (int i = 0; i < 7; i++)
    if (regs.mask & (1 << i)) p.initRegs[i] = regs.values[i];
  p.initRegs[6] = static_cast<uint32_t>(written);
  p.globalData.Resize(vm::kFixedGlobalSize);
  uint8_t* g = p.globalData.Data();
  std::memset(g, 0, vm::kFixedGlobalSize);
  for (int i = 0; i < 7; i++) Store32(g + 4 * i, p.initRegs[i]);
  Store32(g + vm::kBlockLengthWord, n);
  Store32(g + vm::kWrittenLowWord, static_cast<uint32_t>(written));
  Store32(g + vm::kWrittenHighWord, static_cast<uint32_t>(written >> 32));
  Store32(g + vm::kExecCountWord, execCount);
  vm.SetMemory(0, block.data(), n);
  vm.Execute(p);
  FilterRunResult r;
  r.output.assign(p.outputData, p.outputData + p.outputSize);
  r.outputPos = static_cast<uint32_t>(p.outputData - vm.memory);
  return r;
}
