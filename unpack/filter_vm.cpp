// The filter machine: byte-code parsing, the set-up of a run, and the interpreter.
#include "unpack/filter_vm.h"

#include <cstring>

#include "platform/heap.h"
#include "unpack/filter_bits.h"
#include "unpack/standard_filters.h"

using namespace vm;

// Indexed by the FilterOpcode value. Each row gives the name, the operand count, whether a
// byte-mode bit follows the opcode, and whether op1 is a jump target. Prepare casts decoded
// numbers straight into this index: short opcodes give 0..7, and long ones give (v >> 10) - 24,
// which is 8..39 (bits 100000 give 8, jmp). stdfilter, entry 40, is only ever produced by Prepare
// itself.
const FilterOpcodeInfo kFilterOpcodes[kFilterOpcodeCount] = {
    {"mov", 2, true, false},    {"cmp", 2, true, false},   {"add", 2, true, false},
    {"sub", 2, true, false},    {"jz", 1, false, true},    {"jnz", 1, false, true},
    {"inc", 1, true, false},    {"dec", 1, true, false},   {"jmp", 1, false, true},
    {"xor", 2, true, false},    {"and", 2, true, false},   {"or", 2, true, false},
    {"test", 2, true, false},   {"js", 1, false, true},    {"jns", 1, false, true},
    {"jb", 1, false, true},     {"jbe", 1, false, true},   {"ja", 1, false, true},
    {"jae", 1, false, true},    {"push", 1, false, false}, {"pop", 1, false, false},
    {"call", 1, false, true},   {"ret", 0, false, false},  {"not", 1, true, false},
    {"shl", 2, true, false},    {"shr", 2, true, false},   {"sar", 2, true, false},
    {"neg", 1, true, false},    {"pusha", 0, false, false}, {"popa", 0, false, false},
    {"pushf", 0, false, false}, {"popf", 0, false, false}, {"movzx", 2, false, false},
    {"movsx", 2, false, false}, {"xchg", 2, true, false},  {"mul", 2, true, false},
    {"div", 2, true, false},    {"adc", 2, true, false},   {"sbb", 2, true, false},
    {"nop", 0, false, false},   {"stdfilter", 1, false, false},
};

// memory stays null until Init allocates it.
FilterVM::~FilterVM() { HeapRelease(memory); }

// Allocates and zeros the memory, spare bytes included, only once. Later runs reuse it with
// whatever earlier runs left there, apart from the areas that Execute rewrites.
void FilterVM::Init() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(HeapAllocate(kMemorySize + kSpareBytes));
  std::memset(memory, 0, kMemorySize + kSpareBytes);
}

void FilterVM::SetMemory(uint32_t pos, const uint8_t* data, uint32_t size) {
  // Copies nothing when pos is past the end, or when data already sits at pos. Otherwise it copies
  // up to the end of memory: with pos = kMemorySize - 10 and size 100, 10 bytes are copied.
  // memmove allows a source inside memory that overlaps the destination.
  if (pos >= kMemorySize || data == memory + pos) return;
  uint32_t n = size < kMemorySize - pos ? size : kMemorySize - pos;
  if (n > 0) std::memmove(memory + pos, data, n);
}

// ---- preparation -----------------------------------------------------------------------------

void FilterVM::ParseOperand(FilterBits& in, bool byteMode, FilterOperand& op) {
  // Prefix codes: 1 plus three bits names a register (0xA000 gives register 2). 00 starts an
  // immediate, which is 8 bits in byte mode (10 bits in all) or else a ReadNumber. 010, 0110 and
  // 0111 are memory operands.
  uint32_t v = in.Peek16();
  if (v & 0x8000) {
    op.kind = FilterOperand::Kind::kRegister;
    op.value = (v >> 12) & 7;
    op.cell = &regs[op.value];
    in.SkipBits(4);
  } else if ((v & 0xC000) == 0) {
    op.kind = FilterOperand::Kind::kImmediate;
    if (byteMode) {
      op.value = (v >> 6) & 0xFF;
      in.SkipBits(10);
    } else {
      in.SkipBits(2);
      op.value = in.ReadNumber();
    }
  } else {
    op.kind = FilterOperand::Kind::kMemory;
    if ((v & 0x2000) == 0) {  // 010: base register
      op.value = (v >> 10) & 7;
      // cell points at the register itself, so the address is read at run time, not now.
      op.cell = &regs[op.value];
      op.base = 0;
      in.SkipBits(6);
    } else if ((v & 0x1000) == 0) {  // 0110: base register and displacement
      op.value = (v >> 9) & 7;
      op.cell = &regs[op.value];
      in.SkipBits(7);
      op.base = in.ReadNumber();
    } else {  // 0111: an address alone
      // cell stays null here; Prepare later points it at value, which is 0, so the address is base
      // alone.
      op.value = 0;
      in.SkipBits(4);
      op.base = in.ReadNumber();
    }
  }
}

void FilterVM::Prepare(const uint8_t* code, uint32_t size, FilterProgram& program) {
  // FilterBits sees at most 0x8000 bytes. Bits past that read as zeros, while the loops below are
  // still bounded by size.
  const uint32_t readable = size < 0x8000 ? size : 0x8000;
  FilterBits in(code, readable);
  uint8_t check = 0;
  // The XOR of bytes 1..size-1 must equal byte 0, which is then skipped as the first 8 bits. Empty
  // or mismatching code yields a program of a single ret.
  for (uint32_t i = 1; i < size; i++) check ^= code[i];
  in.SkipBits(8);
  Array<FilterCommand>& commands = program.commands;
  commands.Clear();
  program.staticData.Clear();

  if (size > 0 && check == code[0]) {
    uint32_t end = size;
    StandardFilter type =
        recogniseStandardFilters ? StandardFilterType(code, size) : StandardFilter::kNone;
    if (type != StandardFilter::kNone) {
      FilterCommand c;
      c.opcode = FilterOpcode::kStdFilter;
      c.op1.kind = FilterOperand::Kind::kImmediate;
      c.op1.value = static_cast<uint32_t>(type);
      commands.Push(c);
      // Also stops the static-data loop, so a recognised filter gets no static data.
      end = 0;  // nothing more of the code is used
    }
    if (in.ReadBits(1)) {
      // A flag bit, then the byte count minus one, so ReadNumber's 0 means one byte. Reading stops
      // at the end of the code.
      uint32_t n = in.ReadNumber() + 1;
      for (uint32_t i = 0; i < n && in.position < end; i++)
        program.staticData.Push(static_cast<uint8_t>(in.ReadBits(8)));
    }
    while (in.position < end) {
      FilterCommand c;
      uint32_t v = in.Peek16();
      if (!(v & 0x8000)) {
        c.opcode = static_cast<FilterOpcode>(v >> 12);
        in.SkipBits(4);
      } else {
        c.opcode = static_cast<FilterOpcode>((v >> 10) - 24);
        in.SkipBits(6);
      }
      const FilterOpcodeInfo& info = kFilterOpcodes[static_cast<int>(c.opcode)];
      if (info.byteMode) c.byteMode = in.ReadBits(1) != 0;
      if (info.operands > 0) ParseOperand(in, c.byteMode, c.op1);
      if (info.operands > 1) ParseOperand(in, c.byteMode, c.op2);
      if (info.jump && c.op1.kind == FilterOperand::Kind::kImmediate) {
        // Targets below 256 are relative to this command, in four ranges.
        uint32_t t = c.op1.value;
        // Example ranges: t of 256 or more is absolute (t - 256). Otherwise 136..255 maps to
        // -128..-9, 16..135 to 8..127, 8..15 to -8..-1, and 0..7 stays as it is. The result is
        // added to this command's index, Count(): at index 20, t = 250 gives 250 - 264 + 20 = 6.
        if (t >= 256) {
          t -= 256;
        } else {
          if (t >= 136) t -= 264;
          else if (t >= 16) t -= 8;
          else if (t >= 8) t -= 16;
          t += static_cast<uint32_t>(commands.Count());
        }
        c.op1.value = t;
      }
      commands.Push(c);
    }
  }
  // Every program ends with a ret, including empty, mismatching and standard-filter programs.
  FilterCommand ret;
  ret.opcode = FilterOpcode::kRet;
  commands.Push(ret);
  // Operands without a register designate their own value cell (the array no longer moves).
  for (size_t i = 0; i < commands.Count(); i++) {
    FilterCommand& c = commands[i];
    if (c.op1.cell == nullptr) c.op1.cell = &c.op1.value;
    if (c.op2.cell == nullptr) c.op2.cell = &c.op2.value;
  }
  // Kept apart from commands because Execute may run sharedCommands instead.
  program.commandCount = static_cast<int32_t>(commands.Count());
}

// ---- a run -------------------------------------------------------------------------------------

bool FilterVM::Execute(FilterProgram& program, int32_t budget) {
  // Registers 0..6 come from initRegs; the stack register is set below.
  for (int i = 0; i < 7; i++) regs[i] = program.initRegs[i];
  // Global data goes to kGlobalAddress, cut to kDataAreaSize. Static data follows it directly, cut
  // to the room left, so global data of kDataAreaSize bytes leaves no static data.
  uint32_t global = program.globalData.Count() < kDataAreaSize
                        ? static_cast<uint32_t>(program.globalData.Count())
                        : kDataAreaSize;
  if (global > 0) std::memcpy(memory + kGlobalAddress, program.globalData.Data(), global);
  const uint8_t* staticData = program.sharedStatic != nullptr ? program.sharedStatic
                                                              : program.staticData.Data();
  uint32_t staticSize = program.sharedStatic != nullptr
                            ? program.sharedStaticSize
                            : static_cast<uint32_t>(program.staticData.Count());
  if (staticSize > kDataAreaSize - global) staticSize = kDataAreaSize - global;
  if (staticSize > 0) std::memcpy(memory + kGlobalAddress + global, staticData, staticSize);
  // The stack starts at the top of memory, so a ret with nothing pushed ends the run.
  regs[kStackRegister] = kMemorySize;
  flags = 0;

  FilterCommand* commands =
      program.sharedCommands != nullptr ? program.sharedCommands : program.commands.Data();
  bool finished = true;
  if (program.commandCount > 0) {
    const int32_t given = budget;
    finished = Run(commands, static_cast<uint32_t>(program.commandCount), budget);
    // Accumulates the steps used over all runs. The difference is taken in 64 bits because a
    // standard filter can drive budget far below zero: given 100 and left with -5, steps grows by
    // 105.
    steps += static_cast<uint64_t>(static_cast<int64_t>(given) - budget);
    // A program that ran out of steps does nothing from now on.
    if (!finished) commands[0].opcode = FilterOpcode::kRet;
  }

  // The output position and size are read back from the global area, which the program may have
  // rewritten. If they would reach or pass the end of memory, the output is empty: pos =
  // kMemorySize - 16 with size 16 gives nothing.
  uint32_t pos = Load32(memory + kGlobalAddress + kOutputPosWord) & kAddressMask;
  uint32_t size = Load32(memory + kGlobalAddress + kBlockLengthWord) & kAddressMask;
  if (pos + size >= kMemorySize) pos = size = 0;
  program.outputData = memory + pos;
  program.outputSize = size;
  return finished;
}

namespace {

// Where an operand reads and writes during one command: a 32-bit cell (a register or the
// command's own value) or bytes of machine memory (little-endian words).
struct Place {
  // Exactly one of cell and mem is set, as chosen by the place lambda in Run.
  uint32_t* cell;
  uint8_t* mem;
  uint32_t Get(bool byteMode) const {
    if (mem != nullptr) return byteMode ? *mem : Load32(mem);
    return byteMode ? (*cell & 0xFF) : *cell;
  }
  void Set(bool byteMode, uint32_t v) const {
    if (mem != nullptr) {
      if (byteMode) *mem = static_cast<uint8_t>(v);
      else Store32(mem, v);
    } else {
      *cell = byteMode ? (*cell & ~0xFFu) | (v & 0xFF) : v;
    }
  }
};

// The zero flag only for a zero result, else just the result's kSign bit; carry is cleared.
inline uint32_t ResultFlags(uint32_t r) { return r == 0 ? kZero : (r & kSign); }

}  // namespace

// Each command costs one step, but the budget is tested only on taken jumps, calls and rets. The
// run returns true on a ret with an empty stack or on a target outside the commands, and false
// when a jump exhausts the budget.
bool FilterVM::Run(FilterCommand* commands, uint32_t count, int32_t& budgetLeft) {
  uint8_t* const mem = memory;
  auto place = [mem](const FilterOperand& op) {
    if (op.kind == FilterOperand::Kind::kMemory)
      return Place{nullptr, mem + ((*op.cell + op.base) & kAddressMask)};
    return Place{op.cell, nullptr};
  };
  // The stack pointer is masked the same way, so a wrapped value still lands in memory.
  auto stackWord = [mem](uint32_t sp) { return mem + (sp & kAddressMask); };
  uint32_t* const r = regs;
  // A local copy: stores into machine memory could otherwise alias it.
  int32_t budget = budgetLeft;
  uint32_t ip = 0;
  for (;;) {
    FilterCommand& c = commands[ip];
    const Place a = place(c.op1);
    const Place b = place(c.op2);
    const bool bm = c.byteMode;
    uint32_t target;
    switch (c.opcode) {
      case FilterOpcode::kMov:
        a.Set(bm, b.Get(bm));
        break;
      case FilterOpcode::kCmp:
      case FilterOpcode::kSub: {
        uint32_t x = a.Get(bm);
        uint32_t res = x - b.Get(bm);
        // Carry means a borrow. In byte mode the values are the low bytes but the subtraction is
        // 32-bit: 1 - 2 gives 0xFFFFFFFF, which sets carry and sign, and then stores 0xFF.
        flags = res == 0 ? kZero : (res > x ? kCarry : 0) | (res & kSign);
        if (c.opcode == FilterOpcode::kSub) a.Set(bm, res);
        break;
      }
      case FilterOpcode::kAdd: {
        uint32_t x = a.Get(bm);
        uint32_t res = x + b.Get(bm);
        flags = res == 0 ? kZero : (res < x ? kCarry : 0) | (res & kSign);
        a.Set(bm, res);
        break;
      }
      case FilterOpcode::kInc:
      case FilterOpcode::kDec: {
        // Adding 0xFFFFFFFF decrements; inc and dec leave carry clear.
        uint32_t res = a.Get(bm) + (c.opcode == FilterOpcode::kInc ? 1 : 0xFFFFFFFFu);
        a.Set(bm, res);
        flags = ResultFlags(res);
        break;
      }
      case FilterOpcode::kXor:
      case FilterOpcode::kAnd:
      case FilterOpcode::kOr:
      case FilterOpcode::kTest: {
        uint32_t x = a.Get(bm), y = b.Get(bm);
        // test computes the and for the flags only.
        uint32_t res = c.opcode == FilterOpcode::kXor ? x ^ y
                       : c.opcode == FilterOpcode::kOr ? x | y
                                                       : x & y;
        flags = ResultFlags(res);
        if (c.opcode != FilterOpcode::kTest) a.Set(bm, res);
        break;
      }
      case FilterOpcode::kJz:
      case FilterOpcode::kJnz:
      case FilterOpcode::kJmp:
      case FilterOpcode::kJs:
      case FilterOpcode::kJns:
      case FilterOpcode::kJb:
      case FilterOpcode::kJbe:
      case FilterOpcode::kJa:
      case FilterOpcode::kJae: {
        bool taken;
        switch (c.opcode) {
          case FilterOpcode::kJz: taken = (flags & kZero) != 0; break;
          case FilterOpcode::kJnz: taken = (flags & kZero) == 0; break;
          case FilterOpcode::kJs: taken = (flags & kSign) != 0; break;
          case FilterOpcode::kJns: taken = (flags & kSign) == 0; break;
          case FilterOpcode::kJb: taken = (flags & kCarry) != 0; break;
          case FilterOpcode::kJbe: taken = (flags & (kCarry | kZero)) != 0; break;
          case FilterOpcode::kJa: taken = (flags & (kCarry | kZero)) == 0; break;
          case FilterOpcode::kJae: taken = (flags & kCarry) == 0; break;
          default: taken = true; break;
        }
        if (!taken) break;
        // Immediate targets are command indices made in Prepare; register or memory targets are
        // used as they are.
        target = a.Get(false);
        goto jump;
      }
      case FilterOpcode::kPush:
        r[kStackRegister] -= 4;
        Store32(stackWord(r[kStackRegister]), a.Get(false));
        break;
      case FilterOpcode::kPop:
        a.Set(false, Load32(stackWord(r[kStackRegister])));
        r[kStackRegister] += 4;
        break;
      case FilterOpcode::kCall:
        r[kStackRegister] -= 4;
        // The return address is the next command's index, not a byte address.
        Store32(stackWord(r[kStackRegister]), ip + 1);
        target = a.Get(false);
        goto jump;
      case FilterOpcode::kRet:
        if (r[kStackRegister] >= kMemorySize) {
          budgetLeft = budget;
          return true;
        }
        target = Load32(stackWord(r[kStackRegister]));
        r[kStackRegister] += 4;
        goto jump;
      case FilterOpcode::kNot:
        a.Set(bm, ~a.Get(bm));
        break;
      case FilterOpcode::kShl:
      case FilterOpcode::kShr:
      case FilterOpcode::kSar: {
        uint32_t x = a.Get(bm);
        uint32_t n = b.Get(bm);
        uint32_t res, carry;
        if (c.opcode == FilterOpcode::kShl) {
          res = x << (n & 31);
          // Counts are taken modulo 32. Carry is the last bit shifted out; with a count of 0, the
          // index (n - 1) & 31 is 31, so shl takes bit 0 of x and shr takes bit 31.
          carry = (x << ((n - 1) & 31)) & kSign ? kCarry : 0;
        } else {
          res = c.opcode == FilterOpcode::kShr
                    ? x >> (n & 31)
                    : static_cast<uint32_t>(static_cast<int32_t>(x) >> (n & 31));
          carry = (x >> ((n - 1) & 31)) & 1 ? kCarry : 0;
        }
        flags = carry | ResultFlags(res);
        a.Set(bm, res);
        break;
      }
      case FilterOpcode::kNeg: {
        uint32_t res = 0 - a.Get(bm);
        // Carry is set for every nonzero result.
        flags = res == 0 ? kZero : kCarry | (res & kSign);
        a.Set(bm, res);
        break;
      }
      case FilterOpcode::kPusha: {
        uint32_t sp = r[kStackRegister];
        // r[0] goes to sp - 4 and r[7] to sp - 32. popa reads them back in the mirrored order,
        // r[7] from sp.
        for (uint32_t i = 0; i < 8; i++) Store32(stackWord(sp - 4 - 4 * i), r[i]);
        r[kStackRegister] = sp - 32;
        break;
      }
      case FilterOpcode::kPopa: {
        uint32_t sp = r[kStackRegister];
        for (uint32_t i = 0; i < 8; i++) r[7 - i] = Load32(stackWord(sp + 4 * i));
        break;
      }
      case FilterOpcode::kPushf:
        r[kStackRegister] -= 4;
        Store32(stackWord(r[kStackRegister]), flags);
        break;
      case FilterOpcode::kPopf:
        flags = Load32(stackWord(r[kStackRegister]));
        r[kStackRegister] += 4;
        break;
      case FilterOpcode::kMovzx:
        // The source is always read as a byte, whatever byteMode says, and the destination is
        // written as a full word.
        a.Set(false, b.Get(true));
        break;
      case FilterOpcode::kMovsx:
        a.Set(false, static_cast<uint32_t>(static_cast<int8_t>(b.Get(true))));
        break;
      case FilterOpcode::kXchg: {
        uint32_t x = a.Get(bm);
        a.Set(bm, b.Get(bm));
        b.Set(bm, x);
        break;
      }
      case FilterOpcode::kMul:
        // Keeps the low 32 bits and leaves flags alone, as div does.
        a.Set(bm, a.Get(bm) * b.Get(bm));
        break;
      case FilterOpcode::kDiv: {
        uint32_t divisor = b.Get(bm);
        // A zero divisor leaves the destination unchanged.
        if (divisor != 0) a.Set(bm, a.Get(bm) / divisor);
        break;
      }
      case FilterOpcode::kAdc:
      case FilterOpcode::kSbb: {
        uint32_t x = a.Get(bm);
        uint32_t carry = flags & kCarry;
        uint32_t res = c.opcode == FilterOpcode::kAdc ? x + b.Get(bm) + carry
                                                      : x - b.Get(bm) - carry;
        bool carryOut = c.opcode == FilterOpcode::kAdc ? res < x : res > x;
        // res == x with a carry in also sets carry: x = 5, y = 0xFFFFFFFF, carry 1 gives 5.
        flags = res == 0 ? kZero : (carryOut || (res == x && carry) ? kCarry : 0) | (res & kSign);
        a.Set(bm, res);
        break;
      }
      case FilterOpcode::kNop:
        break;
      case FilterOpcode::kStdFilter:
        // The charge is r[4] as the routine left it, capped at kMemorySize, times
        // kNativeStepsPerByte.
        RunStandardFilter(static_cast<StandardFilter>(a.Get(false)), mem, r);
        // A native routine touches no more than the machine's memory.
        budget -= static_cast<int32_t>((r[4] < kMemorySize ? r[4] : kMemorySize) *
                                       kNativeStepsPerByte);
        break;
    }
    // An ordinary command, or a jump not taken.
    budget--;
    ip++;
    continue;
  jump:
    // A target outside the commands ends the run normally, including a ret to a pushed value that
    // is too large.
    if (target >= count) {
      budgetLeft = budget;
      return true;
    }
    // Decremented before the test, so a budget of 1 stops at the first taken jump; code without a
    // loop always runs to its end.
    if (--budget <= 0) {
      budgetLeft = budget;
      return false;
    }
    ip = target;
  }
}
