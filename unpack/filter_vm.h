// FilterVM: the small machine that runs filter programs on blocks of decoded output.
//
// Memory is 0x40000 bytes plus 4 spare bytes: every address is masked with 0x3FFFF before use,
// and a 32-bit access at one of the last three addresses reaches into the spare bytes instead of
// wrapping. The memory is allocated once and never cleared, so what one run leaves there is
// seen by the next. R0..R7 are 32-bit registers (R7 the stack pointer); the flags word holds
// carry (bit 0), zero (bit 1) and sign (bit 31).
//
// A block is copied to address 0 before a run; the area at 0x3C000 holds the fixed global
// words (initial R0..R6, block length, written count, run count), then the record's extra
// global data and the program's static data, together at most 0x2000 bytes. After the run the
// output is the range whose position and size the program left at 0x3C020 and 0x3C01C.
//
// Byte code is parsed once per definition into FilterCommands whose operands already point at
// the 32-bit cell they designate (a register, or the operand's own value cell for immediates);
// only memory operands compute an address as they run. Byte code recognised as a standard
// filter becomes the single command `stdfilter`, which runs the native routine.
#pragma once
#include <cstdint>

#include "platform/array.h"
#include "unpack/little_endian.h"

class FilterBits;

namespace vm {

constexpr uint32_t kMemorySize = 0x40000;
constexpr uint32_t kAddressMask = kMemorySize - 1;
constexpr uint32_t kSpareBytes = 4;
constexpr uint32_t kGlobalAddress = 0x3C000;
constexpr uint32_t kFixedGlobalSize = 0x40;
// Global and static data together, from kGlobalAddress.
constexpr uint32_t kDataAreaSize = 0x2000;
// Words of the fixed global area, as offsets from kGlobalAddress.
constexpr uint32_t kBlockLengthWord = 0x1C;  // before the run: block length; after: output size
constexpr uint32_t kOutputPosWord = 0x20;
constexpr uint32_t kWrittenLowWord = 0x24;
constexpr uint32_t kWrittenHighWord = 0x28;
constexpr uint32_t kExecCountWord = 0x2C;
// Registers set for every run besides the record's own: R3 the global area, R4 the block
// length, R5 the run count, R6 the low bits of the written count; R7 is the stack pointer.
constexpr int kStackRegister = 7;
// Taken jumps (and commands) one run may perform.
constexpr int32_t kStepBudget = 25000000;
// What a standard filter's native routine costs, in steps per block byte.
constexpr uint32_t kNativeStepsPerByte = 1;

constexpr uint32_t kCarry = 1;
constexpr uint32_t kZero = 2;
constexpr uint32_t kSign = 0x80000000u;

}  // namespace vm

// The instruction set; the values are the opcodes of the byte code.
enum class FilterOpcode : uint8_t {
  kMov, kCmp, kAdd, kSub, kJz, kJnz, kInc, kDec, kJmp, kXor, kAnd, kOr, kTest, kJs, kJns, kJb,
  kJbe, kJa, kJae, kPush, kPop, kCall, kRet, kNot, kShl, kShr, kSar, kNeg, kPusha, kPopa,
  kPushf, kPopf, kMovzx, kMovsx, kXchg, kMul, kDiv, kAdc, kSbb, kNop,
  kStdFilter,  // produced only by prepare, for recognised byte code
};
constexpr int kFilterOpcodeCount = 41;

struct FilterOperand {
  enum class Kind : uint8_t { kNone, kRegister, kImmediate, kMemory };
  Kind kind = Kind::kNone;
  uint32_t value = 0;  // register number, or the immediate (its own cell)
  uint32_t base = 0;   // displacement of a memory operand
  // The designated cell: a register, the operand's own value, or a memory operand's base
  // register (its own value, 0, without one).
  uint32_t* cell = nullptr;
};

struct FilterCommand {
  FilterOpcode opcode = FilterOpcode::kRet;
  bool byteMode = false;
  FilterOperand op1;
  FilterOperand op2;
};

// Per-opcode facts of the byte code: operand count, byte mode possible, a jump whose immediate
// target is rewritten at preparation.
struct FilterOpcodeInfo {
  const char* mnemonic;
  uint8_t operands;
  bool byteMode;
  bool jump;
};
extern const FilterOpcodeInfo kFilterOpcodes[kFilterOpcodeCount];

struct FilterProgram {
  Array<FilterCommand> commands;            // definitions: the prepared program
  FilterCommand* sharedCommands = nullptr;  // pending filters: the definition's commands
  int32_t commandCount = 0;
  Array<uint8_t> globalData;                // copied to kGlobalAddress before a run
  // Constant data from the byte code. A definition owns it; a pending filter points at its
  // definition's (it never changes after preparation).
  Array<uint8_t> staticData;
  const uint8_t* sharedStatic = nullptr;
  uint32_t sharedStaticSize = 0;
  uint32_t initRegs[7] = {};
  uint8_t* outputData = nullptr;            // inside machine memory, after a run
  uint32_t outputSize = 0;
};

class FilterVM {
 public:
  FilterVM() = default;
  ~FilterVM();
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates the memory (zeroed, so runs that read what nothing wrote are repeatable).
  void Init();
  bool Ready() const { return memory != nullptr; }

  // Parses size bytes of byte code into program's commands and static data.
  void Prepare(const uint8_t* code, uint32_t size, FilterProgram& program);
  // Sets the registers and the data area, runs the program with at most budget steps, and takes
  // its output range. False when the run ran out of steps: the program does nothing from then on.
  bool Execute(FilterProgram& program, int32_t budget = vm::kStepBudget);
  // Moves size bytes to memory + pos (clipped to the memory; the ranges may overlap).
  void SetMemory(uint32_t pos, const uint8_t* data, uint32_t size);

  uint8_t* memory = nullptr;
  uint32_t regs[8] = {};
  uint32_t flags = 0;
  // Steps of every run so far; a native routine counts kNativeStepsPerByte per block byte. The
  // owner reads it to bound the work of a whole stream, which no single run's budget does.
  uint64_t steps = 0;
  // Off: standard filters are interpreted like any byte code (tests and benchmarks of our
  // programs).
  bool recogniseStandardFilters = true;

 private:
  // Runs count commands; false when the step budget ran out. budgetLeft ends as what is left
  // (below zero when commands without a jump took the last steps).
  bool Run(FilterCommand* commands, uint32_t count, int32_t& budgetLeft);
  void ParseOperand(FilterBits& in, bool byteMode, FilterOperand& op);
};
