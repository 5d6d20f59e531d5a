// The filter machine: every instruction's result and flags (word and byte mode), jumps and their
// targets, the stack and its wrap-around, address masking and the spare bytes, the step budget,
// byte-code parsing (check byte, static data, relative targets) and the output range.
#include "unpack/filter_vm.h"

#include <gtest/gtest.h>

#include <string>

#include "pack/filter_code.h"
#include "unpack/filter_bits.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Code(const std::string& source, const Bytes& statics = {}) {
  std::string error;
  Bytes code = BuildFilterCode(source, statics, &error);
  EXPECT_FALSE(code.empty()) << error;
  return code;
}

// One definition on one machine: runs it with the given R0..R2 and keeps the machine's state.
struct Machine {
  FilterVM vm;
  FilterProgram def;
  FilterProgram run;
  explicit Machine(const std::string& source, const Bytes& statics = {}) {
    vm.Init();
    Bytes code = Code(source, statics);
    vm.Prepare(code.data(), static_cast<uint32_t>(code.size()), def);
  }
  void Execute(uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t blockLength = 16) {
    run.sharedCommands = def.commands.Data();
    run.commandCount = def.commandCount;
    run.sharedStatic = def.staticData.Data();
    run.sharedStaticSize = static_cast<uint32_t>(def.staticData.Count());
    uint32_t regs[7] = {r0, r1, r2, vm::kGlobalAddress, blockLength, 0, 0};
    for (int i = 0; i < 7; i++) run.initRegs[i] = regs[i];
    run.globalData.Resize(vm::kFixedGlobalSize);
    std::memset(run.globalData.Data(), 0, vm::kFixedGlobalSize);
    Store32(run.globalData.Data() + vm::kBlockLengthWord, blockLength);
    vm.Execute(run);
  }
  uint32_t Word(uint32_t address) const { return Load32(vm.memory + address); }
};

struct FlagCase {
  const char* source;
  uint32_t r0, r1;
  uint32_t result;  // r0 afterwards
  uint32_t flags;
};

constexpr uint32_t C = vm::kCarry, Z = vm::kZero, S = vm::kSign;

TEST(FilterVmTest, ArithmeticResultsAndFlags) {
  const FlagCase cases[] = {
      {"cmp r0, r1", 5, 5, 5, Z},
      {"cmp r0, r1", 5, 6, 5, C | S},
      {"cmp r0, r1", 6, 5, 6, 0},
      {"cmp r0, r1", 0x80000000, 1, 0x80000000, 0},
      {"sub r0, r1", 0, 1, 0xFFFFFFFF, C | S},
      {"sub r0, r1", 7, 7, 0, Z},
      {"add r0, r1", 0xFFFFFFFF, 1, 0, Z},  // a carry out to zero gives Z alone
      {"add r0, r1", 0xFFFFFFFF, 2, 1, C},
      {"add r0, r1", 0x7FFFFFFF, 1, 0x80000000, S},
      {"inc r0", 0xFFFFFFFF, 0, 0, Z},
      {"inc r0", 0x7FFFFFFF, 0, 0x80000000, S},
      {"dec r0", 0, 0, 0xFFFFFFFF, S},
      {"dec r0", 1, 0, 0, Z},
      {"xor r0, r1", 0xF0F0F0F0, 0xF0F0F0F0, 0, Z},
      {"and r0, r1", 0x80000001, 0x80000000, 0x80000000, S},
      {"or r0, r1", 0, 0, 0, Z},
      {"test r0, r1", 3, 4, 3, Z},
      {"neg r0", 0, 0, 0, Z},
      {"neg r0", 1, 0, 0xFFFFFFFF, C | S},
      {"neg r0", 0x80000000, 0, 0x80000000, C | S},
      {"shl r0, r1", 0x80000001, 1, 2, C},
      {"shl r0, r1", 1, 31, 0x80000000, S},
      {"shl r0, r1", 3, 32, 3, C},  // counts are taken modulo 32; carry from a << 31
      {"shl r0, r1", 2, 0, 2, 0},
      {"shr r0, r1", 3, 1, 1, C},
      {"shr r0, r1", 2, 2, 0, C | Z},  // the carry is the last bit shifted out
      {"sar r0, r1", 0x80000000, 4, 0xF8000000, S},
      {"sar r0, r1", 0x80000010, 5, 0xFC000000, C | S},
      {"mul r0, r1", 0x10001, 0x10001, 0x20001, 0},
      {"div r0, r1", 100, 7, 14, 0},
      {"div r0, r1", 100, 0, 100, 0},  // division by zero leaves the destination
      {"not r0", 0x0F, 0, 0xFFFFFFF0, 0},
      {"movzx r0, r1", 0, 0x1234F0, 0xF0, 0},
      {"movsx r0, r1", 0, 0x1234F0, 0xFFFFFFF0, 0},
      {"xchg r0, r1", 1, 2, 2, 0},
      // Byte mode: byte operands, the low byte stored, the flags of the 32-bit result.
      {"add.b r0, r1", 0x123456FF, 1, 0x12345600, 0},
      {"sub.b r0, r1", 0xAB000000, 1, 0xAB0000FF, C | S},
      {"mov.b r0, r1", 0x11223344, 0xAABBCCDD, 0x112233DD, 0},
      {"inc.b r0", 0x000000FF, 0, 0, 0},
      {"cmp.b r0, r1", 0x100, 0x200, 0x100, Z},
      {"mul.b r0, r1", 0x1010, 0x11, 0x1010, 0},
      {"not.b r0", 0x1200, 0, 0x12FF, 0},
      {"shl.b r0, r1", 0x81, 1, 0x02, 0},
      {"xchg.b r0, r1", 0x1111, 0x2222, 0x1122, 0},
  };
  for (const FlagCase& c : cases) {
    Machine m(c.source);
    m.Execute(c.r0, c.r1);
    EXPECT_EQ(m.vm.regs[0], c.result) << c.source << " " << std::hex << c.r0 << ", " << c.r1;
    EXPECT_EQ(m.vm.flags, c.flags) << c.source << " " << std::hex << c.r0 << ", " << c.r1;
  }
}

TEST(FilterVmTest, CarryChainAndUnchangedFlags) {
  // adc and sbb add the carry in; when the result equals a with a carry in, the carry stays.
  const FlagCase cases[] = {
      {"cmp r2, #1\nadc r0, r1", 5, 6, 12, 0},
      {"cmp r2, #1\nadc r0, r1", 5, 0xFFFFFFFF, 5, C},
      {"cmp r2, #1\nadc r0, r1", 0xFFFFFFFF, 0, 0, Z},
      {"cmp r2, #1\nsbb r0, r1", 5, 2, 2, 0},
      {"cmp r2, #1\nsbb r0, r1", 5, 0xFFFFFFFF, 5, C},
      {"cmp r2, #1\nsbb r0, r1", 0, 0, 0xFFFFFFFF, C | S},
      // not, mul, div, mov and xchg leave the flags as they were
      {"cmp r2, #1\nnot r0", 0, 0, 0xFFFFFFFF, C | S},
      {"cmp r2, #1\nmul r0, r1", 3, 3, 9, C | S},
      {"cmp r2, #1\nmov r0, r1", 3, 0, 0, C | S},
  };
  for (const FlagCase& c : cases) {
    Machine m(c.source);
    m.Execute(c.r0, c.r1, 0);
    EXPECT_EQ(m.vm.regs[0], c.result) << c.source;
    EXPECT_EQ(m.vm.flags, c.flags) << c.source;
  }
}

TEST(FilterVmTest, ConditionalJumpsFollowTheirFlags) {
  // r1 = 1 when the jump is taken. The flags come from cmp r0, #1.
  struct Case {
    const char* jump;
    uint32_t r0;
    bool taken;
  } cases[] = {
      {"jz", 1, true},   {"jz", 2, false},  {"jnz", 2, true},  {"jnz", 1, false},
      {"js", 0, true},   {"js", 2, false},  {"jns", 1, true},  {"jns", 0, false},
      {"jb", 0, true},   {"jb", 1, false},  {"jbe", 1, true},  {"jbe", 0, true},
      {"jbe", 2, false}, {"ja", 2, true},   {"ja", 1, false},  {"ja", 0, false},
      {"jae", 1, true},  {"jae", 2, true},  {"jae", 0, false}, {"jmp", 0, true},
  };
  for (const Case& c : cases) {
    Machine m(std::string("cmp r0, #1\n") + c.jump + " taken\nmov r1, #0\njmp @end\n" +
              "taken: mov r1, #1\n");
    m.Execute(c.r0, 7);
    EXPECT_EQ(m.vm.regs[1], c.taken ? 1u : 0u) << c.jump << " " << c.r0;
  }
}

TEST(FilterVmTest, JumpTargetsAndTheEndOfTheProgram) {
  // Targets sent relative in all four ranges and absolute, as the assembler chooses them.
  std::string far;
  for (int i = 0; i < 200; i++) far += "inc r2\n";
  Machine m("jmp a\n" + far + "a: inc r0\n jmp b\nb: jmp c\n" + far + "c: jmp @end\n");
  ASSERT_GT(m.def.commandCount, 400);
  m.Execute();
  EXPECT_EQ(m.vm.regs[0], 1u);
  EXPECT_EQ(m.vm.regs[2], 0u);

  // A jump to exactly the command count (one past the final ret) ends the run; so does a
  // register target far past it.
  Machine first("mov r1, #5\njmp #260\nmov r1, #6\n");
  const int count = first.def.commandCount;  // 3, the padding and ret
  Machine to("mov r1, #5\njmp #" + std::to_string(256 + count) + "\nmov r1, #6\n");
  ASSERT_EQ(to.def.commandCount, count);
  to.Execute();
  EXPECT_EQ(to.vm.regs[1], 5u);
  Machine reg("mov r1, #0xFFFFFFF0\njmp r1\nmov r1, #6\n");
  reg.Execute();
  EXPECT_EQ(reg.vm.regs[1], 0xFFFFFFF0u);
}

TEST(FilterVmTest, RawRelativeTargetsAreRewritten) {
  // The byte code's field v: 0..7 forward, 8..15 back 8..1, 16..135 forward 8..127,
  // 136..255 back 128..9, from 256 absolute.
  const struct {
    uint32_t field;
    uint32_t target;  // from command 200
  } cases[] = {{0, 200}, {7, 207}, {8, 192}, {15, 199}, {16, 208}, {135, 327},
               {136, 72}, {255, 191}, {256, 0}, {300, 44}};
  std::string pad;
  for (int i = 0; i < 200; i++) pad += "nop\n";
  for (const auto& c : cases) {
    Machine m(pad + "jmp #" + std::to_string(c.field) + "\n");
    EXPECT_EQ(m.def.commands[200].op1.value, c.target) << c.field;
  }
}

TEST(FilterVmTest, CallRetAndTheStack) {
  // call pushes the index after itself; ret with nothing pushed ends the run.
  Machine m(
      "call f\n"
      "mov r1, [r7-4]\n"  // the word call left below the stack pointer
      "jmp @end\n"
      "f: mov r2, [r7]\n"
      "inc r0\n"
      "ret\n");
  m.Execute();
  EXPECT_EQ(m.vm.regs[0], 1u);
  EXPECT_EQ(m.vm.regs[2], 1u);  // return index
  EXPECT_EQ(m.vm.regs[1], 1u);
  EXPECT_EQ(m.vm.regs[7], vm::kMemorySize);

  // pusha stores R0..R7 downwards and popa loads them back, R7 first; push and pop wrap.
  Machine p(
      "mov r7, #4\n"
      "pusha\n"
      "mov r6, r7\n"  // 4 - 32, modulo 2^32
      "mov r0, #0\n"
      "popa\n"
      "mov r5, [#0x3FFFC]\n"  // R1 went to R7 - 8, wrapped into the top of memory
      "mov r7, #0\n"
      "push r1\n"
      "mov r4, r7\n"
      "pop r3\n"
      "jmp @end\n");
  p.Execute(0x11, 0x22);
  EXPECT_EQ(p.vm.regs[0], 0x11u);
  EXPECT_EQ(p.vm.regs[5], 0x22u);
  EXPECT_EQ(p.vm.regs[6], 0u);  // restored by popa
  EXPECT_EQ(p.vm.regs[4], 0xFFFFFFFCu);
  EXPECT_EQ(p.vm.regs[3], 0x22u);
  EXPECT_EQ(p.vm.regs[7], 0u);
  EXPECT_EQ(p.Word(0x3FFFC), 0x22u);

  // pushf and popf move the whole flags word.
  Machine f("cmp r0, #1\npushf\npop r1\npush r2\npopf\n");
  f.Execute(0, 0, 0x12345678);
  EXPECT_EQ(f.vm.regs[1], C | S);
  EXPECT_EQ(f.vm.flags, 0x12345678u);
}

TEST(FilterVmTest, AddressesAreMaskedAndWordsUseTheSpareBytes) {
  Machine m(
      "mov [#0x40010], r0\n"    // masked: address 0x10
      "mov [#0x3FFFE], r1\n"    // bytes 0x3FFFE, 0x3FFFF and two spare bytes
      "mov r2, [#0x3FFFE]\n"
      "mov [r3+0x4000C], r0\n"  // 0x3C000 + 0x4000C, masked: 0x3C00C
      "movzx r4, [#0x7FFFF]\n");
  m.Execute(0xAABBCCDD, 0x11223344);
  EXPECT_EQ(m.Word(0x10), 0xAABBCCDDu);
  EXPECT_EQ(m.vm.regs[2], 0x11223344u);
  EXPECT_EQ(m.vm.memory[0x3FFFF], 0x33);
  EXPECT_EQ(m.vm.memory[0x40000], 0x22);  // a spare byte, not address 0
  EXPECT_EQ(m.Word(0), 0u);
  EXPECT_EQ(m.Word(0x3C00C), 0xAABBCCDDu);
  EXPECT_EQ(m.vm.regs[4], 0x33u);
}

TEST(FilterVmTest, ImmediatesAreWritableCellsThatPersist) {
  // xchg swaps the immediate's own cell with r0: each run sees what the previous one left.
  Machine m("xchg #0, r0\n");
  m.Execute(10);
  EXPECT_EQ(m.vm.regs[0], 0u);
  m.Execute(20);
  EXPECT_EQ(m.vm.regs[0], 10u);
  m.Execute(30);
  EXPECT_EQ(m.vm.regs[0], 20u);
}

TEST(FilterVmTest, MemoryPersistsFromRunToRun) {
  Machine m("mov r1, [#0x1000]\nmov [#0x1000], r0\n");
  m.Execute(5);
  m.Execute(6);
  EXPECT_EQ(m.vm.regs[1], 5u);
}

TEST(FilterVmTest, StepBudgetEndsARunawayProgramForGood) {
  // An endless loop fails at the budget; the definition's first command becomes ret, so the
  // next run does nothing (it would otherwise change the output size).
  Machine m("mov [r3+0x1C], #3\nloop: inc r0\njmp loop\n");
  m.Execute(0, 0, 0, 10);
  EXPECT_GT(m.vm.regs[0], 10000000u);
  EXPECT_LT(m.vm.regs[0], static_cast<uint32_t>(vm::kStepBudget));
  EXPECT_EQ(m.run.outputSize, 3u);
  EXPECT_EQ(m.def.commands[0].opcode, FilterOpcode::kRet);
  m.Execute(0, 0, 0, 10);
  EXPECT_EQ(m.vm.regs[0], 0u);
  EXPECT_EQ(m.run.outputSize, 10u);

  // A long straight run between jumps counts too: it ends at the next taken jump.
  std::string body;
  for (int i = 0; i < 20000; i++) body += "inc r1\n";
  Machine s("loop: " + body + "inc r0\njmp loop\n");
  s.Execute();
  EXPECT_GT(s.vm.regs[1], 20000u);
  EXPECT_LE(s.vm.regs[1], static_cast<uint32_t>(vm::kStepBudget) + 20000);
  EXPECT_EQ(s.def.commands[0].opcode, FilterOpcode::kRet);
}

TEST(FilterVmTest, OutputRangeFromTheGlobalWords) {
  const struct {
    uint32_t pos, size;
    uint32_t outPos, outSize;
  } cases[] = {{0, 16, 0, 16},
               {0x100, 0x20, 0x100, 0x20},
               {0x3FFFE, 1, 0x3FFFE, 1},
               {0x3FFFF, 1, 0, 0},        // reaches 0x40000: empty
               {0x40100, 0x40010, 0x100, 0x10}};  // both masked first
  for (const auto& c : cases) {
    Machine m("mov [r3+0x20], r0\nmov [r3+0x1C], r1\n");
    m.Execute(c.pos, c.size);
    EXPECT_EQ(static_cast<uint32_t>(m.run.outputData - m.vm.memory), c.outPos) << c.pos;
    EXPECT_EQ(m.run.outputSize, c.outSize) << c.pos;
  }
}

TEST(FilterVmTest, ByteCodeParsing) {
  // A check byte that is not the XOR of the other bytes gives a program of ret alone.
  Bytes code = Code("mov r0, #5\n");
  FilterVM vm;
  vm.Init();
  FilterProgram good, bad;
  vm.Prepare(code.data(), static_cast<uint32_t>(code.size()), good);
  EXPECT_GT(good.commandCount, 1);
  code[0] ^= 1;
  vm.Prepare(code.data(), static_cast<uint32_t>(code.size()), bad);
  EXPECT_EQ(bad.commandCount, 1);
  EXPECT_EQ(bad.commands[0].opcode, FilterOpcode::kRet);

  // Static data is copied after the global data; operands of every form.
  Machine m("mov r1, [#0x3C040]\nmov r2, [r3+0x41]\nmov.b [r3+0x50], #0x99\n",
            {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m.def.staticData.Count(), 6u);
  m.Execute();
  EXPECT_EQ(m.vm.regs[1], 0x04030201u);
  EXPECT_EQ(m.vm.regs[2], 0x05040302u);
  EXPECT_EQ(m.vm.memory[0x3C050], 0x99);

  // Byte code that stops inside an instruction reads zero bits for the rest of it.
  Bytes cut = {0, 0x80};  // static flag 1, then nothing: a count of 0 + 1 bytes
  cut[0] = cut[1];
  vm.Prepare(cut.data(), 2, good);
  EXPECT_GE(good.commandCount, 1);
}

TEST(FilterVmTest, SetMemoryClipsToTheMachine) {
  FilterVM vm;
  vm.Init();
  Bytes data(100, 0xAB);
  vm.SetMemory(0x3FFF0, data.data(), 100);
  EXPECT_EQ(vm.memory[0x3FFFF], 0xAB);
  EXPECT_EQ(vm.memory[0x40000], 0);  // the spare bytes are not part of it
  vm.SetMemory(0x40000, data.data(), 100);
  EXPECT_EQ(vm.memory[0x40000], 0);
}

TEST(FilterBitsTest, NumbersAndReadsPastTheEnd) {
  // 4-bit, 8-bit, negative 8-bit, 16-bit and 32-bit forms, then zeros past the end.
  const uint8_t bytes[] = {0x15, 0x1F, 0x40, 0x3E, 0x6A, 0xF3, 0xC1, 0x23, 0x45, 0x67, 0x80};
  FilterBits in(bytes, sizeof(bytes));
  EXPECT_EQ(in.ReadNumber(), 5u);           // 00 0101
  EXPECT_EQ(in.ReadNumber(), 0x1Fu);        // 01 0001 1111
  EXPECT_EQ(in.ReadNumber(), 0xFFFFFF0Fu);  // 01 0000 0000 1111
  EXPECT_EQ(in.ReadNumber(), 0x6AF3u);      // 10 + 16 bits
  EXPECT_EQ(in.ReadNumber(), 0x048D159Eu);  // 11 + 32 bits
  for (int i = 0; i < 100; i++) EXPECT_EQ(in.ReadNumber(), 0u);
}

}  // namespace
