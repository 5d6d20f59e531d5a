// FilterAssembler: turns filter-machine assembly text into byte-code instructions. Used to build
// our own programs for the standard filters and, in tests, programs for every instruction.
//
// Syntax, one instruction per line, ';' starts a comment:
//     label:  mnemonic[.b] operand, operand
// mnemonics are those of the instruction set (mov, cmp, ... nop); ".b" selects byte mode.
// Operands: r0..r7, #number (decimal or 0x hex, may be negative), [rN], [rN+number],
// [rN-number], [number] or [#number]. Jumps and call take a label, "@end" (any target past the
// last command, which ends the run) or #number (the raw field, as the decoder reads it).
//
// Jump targets are command indices, so every encoding is known in one pass: a target within
// -128..127 commands is sent relative (short forms for -8..7), others absolute. "@end" is sent
// as a target before command 0 where that is short (the decoder compares targets unsigned).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LzBitWriter;

// Writes a number in the variable-length form of records and byte code (4, 8, 16 or 32 bits,
// or 8 bits for 0xFFFFFF00..0xFFFFFFFF).
void WriteFilterNumber(LzBitWriter& w, uint32_t value);
// Bits WriteFilterNumber takes for value.
int FilterNumberBits(uint32_t value);

class FilterAssembler {
 public:
  // Parses source; false with Error() set on a syntax error or an unknown label.
  bool Assemble(const std::string& source);
  const std::string& Error() const { return error_; }
  // The instructions' bits, appended to w.
  void Encode(LzBitWriter& w) const;
  size_t BitCount() const;
  size_t CommandCount() const { return commands_.size(); }

 private:
  struct Operand {
    enum class Kind { kNone, kRegister, kImmediate, kMemory, kAddress, kLabel, kEnd } kind =
        Kind::kNone;
    int reg = -1;
    uint32_t value = 0;
    std::string label;
  };
  struct Command {
    int opcode = 0;
    bool byteMode = false;
    Operand op[2];
    int line = 0;
  };

  bool ParseOperand(const std::string& text, Operand& op, int line);
  void EncodeOperand(LzBitWriter& w, const Command& c, int index, const Operand& op) const;
  bool Fail(int line, const std::string& message);

  std::vector<Command> commands_;
  std::vector<std::pair<std::string, size_t>> labels_;
  std::string error_;
};
