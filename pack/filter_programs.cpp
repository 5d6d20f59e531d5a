// The listings of our standard-filter programs and the registers their records carry.
//
// Every listing does what its native routine does, step for step, on machine memory: the same
// size limits, the same output range in the global words (position at 0x3C020, size at
// 0x3C01C) and the same bytes. Registers on entry: R3 = 0x3C000, R4 = block length, R6 = bytes
// written before the block, R7 = 0x40000, and what RecordRegisters adds. A listing ends by a
// jump to "@end" (past the last command) or by running into the final ret.
#include "pack/filter_programs.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "pack/filter_code.h"
#include "unpack/filter_vm.h"

namespace {

// x86 CALL (0xE8) operands, relative to the next instruction in the file, become absolute. The
// byte code carries the file offset of the block's start in R6.
const char kE8Call[] = R"(
        cmp   r4, r3            ; blocks of 0x3C000 bytes or more stay as they are
        jae   @end
        mov   r2, r4
        sub   r2, #4            ; opcodes are looked for while four bytes follow them
        sub   r1, r1
next:   cmp   r1, r2            ; signed, so that blocks of four bytes or less end at once
        jns   @end
        mov   r3, [r1]
        inc   r1
        cmp.b r3, #0xE8
        jnz   next
operand:
        mov   r5, r1
        add   r5, r6            ; file offset of the operand
        cmp.b [r1+3], #0
        jz    near              ; 0 <= a < 0x1000000: a - offset
        cmp.b [r1+3], #0x80
        jb    skip              ; 0x1000000 <= a < 0x80000000: unchanged
        add   r5, [r1]
        js    skip              ; a < 0, a + offset < 0: unchanged
        inc.b [r1+3]            ; a < 0 <= a + offset: a + 0x1000000
        jmp   skip
near:   sub   [r1], r5
skip:   add   r1, #4
        jmp   next
)";

// The same for CALL (0xE8) and JMP (0xE9).
const char kE8E9CallJump[] = R"(
        cmp   r4, r3
        jae   @end
        mov   r2, r4
        sub   r2, #4
        sub   r1, r1
next:   cmp   r1, r2
        jns   @end
        mov   r3, [r1]
        inc   r1
        or.b  r3, #1            ; 0xE8 and 0xE9 alike
        cmp.b r3, #0xE9
        jnz   next
        mov   r5, r1
        add   r5, r6
        cmp.b [r1+3], #0
        jz    near
        cmp.b [r1+3], #0x80
        jb    skip
        add   r5, [r1]
        js    skip
        inc.b [r1+3]
        jmp   skip
near:   sub   [r1], r5
skip:   add   r1, #4
        jmp   next
)";

// IA-64 branch targets: in bundles whose template has branch slots, a slot whose opcode field is
// 5 has its 20-bit target made relative to the bundle number (R6 / 16 for the block's first).
const char kIa64Branch[] = R"(
        cmp   r4, r3            ; blocks of 0x3C000 bytes or more stay as they are
        jae   @end
        shr   r6, #4            ; bundle number of the block's first bundle
        sub   r4, #21           ; bundles are looked at while p + 21 < n
        sub   r0, r0            ; p
bundle: cmp   r0, r4
        jns   @end
        movzx r3, [r0]
        and   r3, #0x1F
        sub   r3, #16
        js    nextb             ; templates below 16 have no branch slots
        shr   r3, #1
        mov   r5, r3
        add   r3, r5
        add   r3, r5            ; 3 * ((template - 16) / 2)
        mov   r5, #0x104E34     ; branch slots by template pair: 4 6 0 7 4 0 4 0, 3 bits each
        shr   r5, r3
        and   r5, #7
        jz    nextb
        mov   r2, r0
        add   r2, #2            ; slot 0: target at bit 18, opcode at bit 42 (24 bits on)
        mov   r7, #2            ; both fields' shift within their words
slot:   test  r5, #1
        jz    nexts
        mov   r1, [r2+3]
        shr   r1, r7
        and   r1, #15
        cmp   r1, #5
        jnz   nexts
        mov   r1, [r2]
        shr   r1, r7
        mov   r3, r1
        sub   r3, r6
        xor   r3, r1            ; the bits of the 20-bit target that change
        and   r3, #0xFFFFF
        shl   r3, r7
        xor   [r2], r3
nexts:  add   r2, #5            ; the next slot's fields are 41 bits on
        inc   r7
        shr   r5, #1
        jnz   slot
nextb:  add   r0, #16
        inc   r6
        jmp   bundle
)";

// Byte differences, channel after channel. The record carries R1 = n (the first channel's first
// output byte), R2 = 2n (the output's end), R3 = 0x3C020 (the position word) and R5 = n + the
// channels that have bytes, or n when there is nothing to do (a block of 0x1E000 bytes or more).
const char kDelta[] = R"(
        mov   [r3], r4          ; output position n
        sub   r3, r3            ; input byte
chan:   cmp   r1, r5
        jz    @end
        mov   r4, r1
        sub   r6, r6            ; previous byte of the channel
byte:   sub.b r6, [r3]
        inc   r3
        mov.b [r4], r6
        add   r4, r0
        cmp   r4, r2
        jb    byte
        inc   r1
        jmp   chan
)";

// 24-bit pixels, channel after channel, each byte predicted from its left, upper and upper-left
// neighbours (whichever is closest to left + upper - upper-left), then the green byte of each
// triple from R1 on added to the two others. R0 - 3 is the distance to the byte above. The
// record carries R2 = 2n (the output's end), R3 = 0x3C020 (the position word) and R5 = n + 3
// (the end of the channels' first bytes); for a block of 0x1E000 bytes or more R5 = n and
// R1 = -1, which leave nothing to do. The global words after the position word hold the
// values the loops need (they are not read after the run).
const char kRgbImage[] = R"(
        mov   [r3], r4          ; output position n
        mov   r7, r3
        mov   [r7+4], r4        ; the channel's first output byte
        mov   [r7+8], r2        ; 2n
        mov   [r7+12], r5       ; n + 3
        mov   [r7+16], r1       ; offset of the first triple
        sub   r0, #3
        mov   [r7+20], r0       ; distance to the byte above
        sub   r3, r3            ; input byte
chan:   mov   r2, [r7+4]        ; output byte
        cmp   r2, [r7+12]
        jae   green0
        mov   r1, r2
        sub   r1, [r7+20]       ; the byte above it
        sub   r5, r5            ; previous byte of the channel
pixel:  cmp   r2, [r7+8]
        jae   chanend
        cmp   r1, [r7+12]       ; neighbours above only from the fourth byte on (signed)
        js    store
        movzx r6, [r1]          ; above
        movzx r0, [r1-3]        ; above-left
        sub   r6, r0            ; distance of left + above - aboveleft from left
        sub   r0, r5
        neg   r0                ; from above
        mov   r4, r6
        add   r4, r0            ; from above-left
        test  r6, r6
        jns   pa
        neg   r6
pa:     test  r0, r0
        jns   pb
        neg   r0
pb:     test  r4, r4
        jns   pc
        neg   r4
pc:     cmp   r6, r0
        ja    notleft
        cmp   r6, r4
        jbe   store             ; left
notleft: cmp  r0, r4
        ja    aboveleft
        movzx r5, [r1]          ; above
        jmp   store
aboveleft:
        movzx r5, [r1-3]
store:  sub.b r5, [r3]
        inc   r3
        mov.b [r2], r5
        add   r2, #3
        add   r1, #3
        jmp   pixel
chanend: inc  [r7+4]
        jmp   chan
green0: mov   r1, [r7+16]
        test  r1, r1
        js    @end              ; a negative offset: no green step
        add   r1, [r7+12]
        sub   r1, #3
        mov   r2, [r7+8]
        sub   r2, #2            ; triples while i < n - 2 (signed)
green:  cmp   r1, r2
        jns   @end
        mov.b r0, [r1+1]
        add.b [r1], r0
        add.b [r1+2], r0
        add   r1, #3
        jmp   green
)";

// Sample bytes predicted per channel from the last byte and the last three changes D1..D3 with
// weights K1..K3, which move every 32 bytes towards the smallest sum of errors. The record
// carries R5 = n + the channels that have bytes (n for a block of 0x1E000 bytes or more).
// Channel state from 0x3C040 (the program's own static data, which it does not read): four
// 16-byte groups k = 0..3 of (sum for D - Dk, Kk, sum for D + Dk, Dk), with D0 = 0, so that
// group 0 sums |D| twice and its second sum never wins a tie; then the byte count, the last
// byte, the output's end, the channel's first output byte and R5.
const char kAudio[] = R"(
        mov   [r3+0x20], r4     ; output position n
        add   r3, #0x40
        mov   r6, r4
        add   r6, r4
        mov   [r3+72], r6       ; 2n
        mov   [r3+76], r4
        mov   [r3+80], r5
        sub   r2, r2            ; input byte
chan:   mov   r1, [r3+76]       ; output byte
        cmp   r1, [r3+80]
        jae   @end
        mov   r4, r3
        mov   r6, #18
clear:  mov   [r4], #0
        add   r4, #4
        dec   r6
        jnz   clear
pixel:  cmp   r1, [r3+72]
        jae   nextchan
        mov   r5, [r3+68]
        shl   r5, #3            ; 8 * last byte
        mov   r4, r3
pred:   mov   r6, [r4+4]
        mul   r6, [r4+12]
        add   r5, r6            ; + Kk * Dk
        add   r4, #16
        test  r4, #0x80         ; 0x3C080: past the last group
        jz    pred
        shr   r5, #3            ; the prediction
        sub.b r5, [r2]
        mov.b [r1], r5
        movzx r5, r5
        mov   r6, r5
        sub   r6, [r3+68]
        movsx r6, r6            ; the change, as a signed byte
        mov   [r3+68], r5
        push  r6
        movsx r5, [r2]
        inc   r2
        shl   r5, #3            ; D: the input byte, signed, times 8
        mov   r4, r3
sums:   mov   r6, r5
        sub   r6, [r4+12]
        call  abs
        add   [r4], r6
        mov   r6, r5
        add   r6, [r4+12]
        call  abs
        add   [r4+8], r6
        add   r4, #16
        test  r4, #0x80
        jz    sums
        pop   r6
        mov   r5, [r3+44]
        mov   [r3+60], r5       ; D3 = D2
        mov   r5, r6
        sub   r5, [r3+28]
        mov   [r3+44], r5       ; D2 = change - D1
        mov   [r3+28], r6       ; D1 = change
        test  [r3+64], #31
        jnz   counted           ; the weights move every 32 bytes
        mov   r6, r3            ; where the least sum is
        mov   r5, [r3]
        mov   r4, r3
least:  cmp   [r4], r5
        jae   cleared
        mov   r5, [r4]
        mov   r6, r4
cleared: mov  [r4], #0
        add   r4, #8
        test  r4, #0x80
        jz    least
        mov   r4, r6
        and   r4, #8
        sub   r4, #4
        sar   r4, #2            ; -1 for D - Dk, +1 for D + Dk
        and   r6, #-16
        add   r4, [r6+4]
        mov   r5, r4
        add   r5, #17
        cmp   r5, #33
        ja    counted           ; Kk stays within -17..16
        mov   [r6+4], r4
counted: inc  [r3+64]
        add   r1, r0
        jmp   pixel
nextchan: inc [r3+76]
        jmp   chan
abs:    test  r6, r6
        jns   absdone
        neg   r6
absdone: ret
)";

// Letters escaped with byte 2: 2, x stands for x - 32 and 2, 2 for 2. The record carries
// R1 = n (the first output byte), R2 = 0x1DFFF, R3 = 0x3C01C (the size word) and R5 = n - 1.
const char kUpperCase[] = R"(
        cmp   r5, r2            ; n = 0, or n >= 0x1E000: nothing to do
        jae   @end
next:   mov.b r5, [r0]
        inc   r0
        cmp.b r5, #2
        jnz   store
        mov.b r5, [r0]
        inc   r0
        cmp.b r5, #2
        jz    store
        sub.b r5, #32
store:  mov.b [r1], r5
        inc   r1
        cmp   r0, r4
        jb    next
        sub   r1, r4
        mov   [r3], r1          ; output size
        mov   [r3+4], r4        ; output position n
)";

struct Program {
  StandardFilter type;
  const char* source;
};
const Program kPrograms[] = {
    {StandardFilter::kE8Call, kE8Call},
    {StandardFilter::kE8E9CallJump, kE8E9CallJump},
    {StandardFilter::kIa64Branch, kIa64Branch},
    {StandardFilter::kDelta, kDelta},
    {StandardFilter::kRgbImage, kRgbImage},
    {StandardFilter::kAudio, kAudio},
    {StandardFilter::kUpperCase, kUpperCase},
};

}  // namespace

const char* StandardFilterSource(StandardFilter type) {
  for (const Program& p : kPrograms)
    if (p.type == type) return p.source;
  return nullptr;
}

const std::vector<uint8_t>& StandardFilterCode(StandardFilter type) {
  // Built on first use; packers on several threads may ask at once.
  static std::mutex building;
  static std::vector<uint8_t> codes[8];
  std::lock_guard<std::mutex> lock(building);
  int t = static_cast<int>(type);
  if (codes[t].empty()) {
    const StandardFilterInfo& info = StandardFilterDetails(type);
    std::string error;
    codes[t] = BuildFilterCodeWithCrc(StandardFilterSource(type), {}, info.codeLength,
                                      info.codeCrc, &error);
    // The listings are part of the program: a failure here is a build defect.
    if (codes[t].empty()) std::abort();
  }
  return codes[t];
}

FilterRegisters RecordRegisters(StandardFilter type, uint32_t blockLength, uint32_t channels,
                                uint32_t lineBytes, uint32_t firstTriple) {
  FilterRegisters r;
  const uint32_t n = blockLength;
  // Channels beyond the block's length have no bytes.
  const uint32_t used = static_cast<int32_t>(channels) <= 0 ? 0 : channels < n ? channels : n;
  // Blocks at or past the size limit are left to the native routine's rule: nothing but the
  // output position is set.
  const bool inRange = n < StandardFilterDetails(type).sizeLimit;
  auto set = [&r](int i, uint32_t v) {
    r.mask |= static_cast<uint8_t>(1 << i);
    r.values[i] = v;
  };
  switch (type) {
    case StandardFilter::kDelta:
      set(0, channels);
      set(1, n);
      set(2, 2 * n);
      set(3, vm::kGlobalAddress + vm::kOutputPosWord);
      set(5, n + (inRange ? used : 0));
      break;
    case StandardFilter::kAudio:
      set(0, channels);
      set(5, n + (inRange ? used : 0));
      break;
    case StandardFilter::kRgbImage:
      set(0, lineBytes + 3);
      set(1, inRange ? firstTriple : 0xFFFFFFFFu);
      set(2, 2 * n);
      set(3, vm::kGlobalAddress + vm::kOutputPosWord);
      set(5, inRange ? n + 3 : n);
      break;
    case StandardFilter::kUpperCase:
      set(1, n);
      set(2, StandardFilterDetails(type).sizeLimit - 1);
      set(3, vm::kGlobalAddress + vm::kBlockLengthWord);
      set(5, n - 1);
      break;
    default:
      break;
  }
  return r;
}
