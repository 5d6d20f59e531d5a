// The filter-machine assembler: a line parser and the encoder of instructions and operands.
#include "pack/filter_assembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "pack/lz_bit_writer.h"
#include "unpack/filter_vm.h"

// Each number is a 2-bit tag and then its payload: tag 0 with 4 bits, tag 1 with 8 bits, tag 2
// with 16 bits, tag 3 with 32 bits. Values from 0xFFFFFF00 up take tag 1, four zero bits and then
// the low byte. For example, 0xFFFFFFFE is written as 1, 0, 0xFE: 14 bits instead of 34.
void WriteFilterNumber(LzBitWriter& w, uint32_t value) {
  if (value < 16) {
    w.Put(0, 2);
    w.Put(value, 4);
  } else if (value < 256) {
    w.Put(1, 2);
    w.Put(value, 8);
  } else if (value >= 0xFFFFFF00u) {
    w.Put(1, 2);
    w.Put(0, 4);
    w.Put(value & 0xFF, 8);
  } else if (value < 0x10000) {
    w.Put(2, 2);
    w.Put(value, 16);
  } else {
    w.Put(3, 2);
    w.Put(value, 32);
  }
}

// Has to stay in step with WriteFilterNumber: the tag's 2 bits plus 4, 8, 4+8, 16 or 32 payload
// bits.
int FilterNumberBits(uint32_t value) {
  if (value < 16) return 6;
  if (value < 256) return 10;
  if (value >= 0xFFFFFF00u) return 14;
  if (value < 0x10000) return 18;
  return 34;
}

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
  return s.substr(a, b - a);
}

// strtoull with base 0 takes 0x hex, a leading 0 as octal, and otherwise decimal. Text left over,
// or a value over 32 bits, is rejected. A '-' (spaces may follow it) negates modulo 2^32, so "-1"
// gives 0xFFFFFFFF.
bool ParseNumber(const std::string& text, uint32_t& value) {
  std::string t = Trim(text);
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t = Trim(t.substr(1));
  if (t.empty()) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(negative ? 0 - v : v);
  return true;
}

// Only r0 to r7 are accepted, spelled with exactly two characters.
bool ParseRegister(const std::string& text, int& reg) {
  std::string t = Trim(text);
  if (t.size() != 2 || t[0] != 'r' || t[1] < '0' || t[1] > '7') return false;
  reg = t[1] - '0';
  return true;
}

}  // namespace

// Returns false so that callers can write `return Fail(...)` or `parsed || Fail(...)`.
bool FilterAssembler::Fail(int line, const std::string& message) {
  error_ = "line " + std::to_string(line) + ": " + message;
  return false;
}

// Registers are tried before labels, so "r3" never becomes a label name.
bool FilterAssembler::ParseOperand(const std::string& text, Operand& op, int line) {
  std::string t = Trim(text);
  if (t.empty()) return Fail(line, "missing operand");
  if (ParseRegister(t, op.reg)) {
    op.kind = Operand::Kind::kRegister;
    return true;
  }
  if (t[0] == '#') {
    op.kind = Operand::Kind::kImmediate;
    return ParseNumber(t.substr(1), op.value) || Fail(line, "bad number " + t);
  }
  if (t[0] == '[') {
    if (t.back() != ']') return Fail(line, "bad memory operand " + t);
    std::string inner = Trim(t.substr(1, t.size() - 2));
    // The search starts at 1 so that a leading sign stays part of an address. "[-5]" has no
    // register head and becomes address 0xFFFFFFFB, while "[r2-4]" becomes r2 with displacement
    // 0xFFFFFFFC.
    size_t sign = inner.find_first_of("+-", 1);
    std::string head = Trim(inner.substr(0, sign));
    if (ParseRegister(head, op.reg)) {
      op.kind = Operand::Kind::kMemory;
      if (sign == std::string::npos) return true;
      if (!ParseNumber(inner.substr(sign + 1), op.value)) return Fail(line, "bad displacement");
      if (inner[sign] == '-') op.value = 0 - op.value;
      return true;
    }
    op.kind = Operand::Kind::kAddress;
    if (!inner.empty() && inner[0] == '#') inner = inner.substr(1);
    return ParseNumber(inner, op.value) || Fail(line, "bad address " + t);
  }
  if (t == "@end") {
    op.kind = Operand::Kind::kEnd;
    return true;
  }
  if (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_') {
    op.kind = Operand::Kind::kLabel;
    op.label = t;
    return true;
  }
  return Fail(line, "bad operand " + t);
}

// The loop runs while at <= size, so a last line without a newline is still read. A "name:" prefix
// labels the index of the next command, even when that command is on a later line. Labels are
// checked only after every line is read, so forward jumps resolve.
bool FilterAssembler::Assemble(const std::string& source) {
  commands_.clear();
  labels_.clear();
  error_.clear();
  size_t at = 0;
  int line = 0;
  while (at <= source.size()) {
    size_t eol = source.find('\n', at);
    if (eol == std::string::npos) eol = source.size();
    std::string text = source.substr(at, eol - at);
    at = eol + 1;
    line++;
    size_t comment = text.find(';');
    if (comment != std::string::npos) text.resize(comment);
    text = Trim(text);
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      labels_.emplace_back(Trim(text.substr(0, colon)), commands_.size());
      text = Trim(text.substr(colon + 1));
    }
    if (text.empty()) continue;

    size_t space = text.find_first_of(" \t");
    std::string mnemonic = text.substr(0, space);
    std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));
    Command c;
    c.line = line;
    // The ".b" suffix asks for byte mode; it is refused below for opcodes without one.
    if (mnemonic.size() > 2 && mnemonic.compare(mnemonic.size() - 2, 2, ".b") == 0) {
      c.byteMode = true;
      mnemonic.resize(mnemonic.size() - 2);
    }
    c.opcode = -1;
    // Opcodes from kStdFilter on cannot be written by mnemonic.
    for (int k = 0; k < static_cast<int>(FilterOpcode::kStdFilter); k++)
      if (mnemonic == kFilterOpcodes[k].mnemonic) c.opcode = k;
    if (c.opcode < 0) return Fail(line, "unknown mnemonic " + mnemonic);
    const FilterOpcodeInfo& info = kFilterOpcodes[c.opcode];
    if (c.byteMode && !info.byteMode) return Fail(line, mnemonic + " has no byte mode");
    std::vector<std::string> parts;
    // Only the first comma splits, so at most two operands are parsed.
    if (!rest.empty()) {
      size_t comma = rest.find(',');
      parts.push_back(rest.substr(0, comma));
      if (comma != std::string::npos) parts.push_back(rest.substr(comma + 1));
    }
    if (parts.size() != info.operands) return Fail(line, "wrong operand count for " + mnemonic);
    for (size_t k = 0; k < parts.size(); k++)
      if (!ParseOperand(parts[k], c.op[k], line)) return false;
    for (const Operand& op : c.op) {
      bool target = op.kind == Operand::Kind::kLabel || op.kind == Operand::Kind::kEnd;
      if (target && !info.jump) return Fail(line, "a label is an operand of jumps only");
    }
    commands_.push_back(c);
  }
  // Only the first operand is checked against the labels, because that is where the loop above
  // accepts a label.
  for (const Command& c : commands_) {
    if (c.op[0].kind != Operand::Kind::kLabel) continue;
    bool found = false;
    for (const auto& l : labels_) found = found || l.first == c.op[0].label;
    if (!found) return Fail(c.line, "unknown label " + c.op[0].label);
  }
  return true;
}

// Register: 1 and then 3 bits. Immediate: 00 and then a number, or one byte in byte mode. [reg]:
// 010 and reg. [reg+disp]: 0110, reg and a number. Address: 0111 and a number.
void FilterAssembler::EncodeOperand(LzBitWriter& w, const Command& c, int index,
                                    const Operand& op) const {
  switch (op.kind) {
    case Operand::Kind::kRegister:
      w.Put(8 | op.reg, 4);
      break;
    case Operand::Kind::kImmediate:
      w.Put(0, 2);
      if (c.byteMode) w.Put(op.value & 0xFF, 8);
      else WriteFilterNumber(w, op.value);
      break;
    case Operand::Kind::kMemory:
      if (op.value == 0) {
        w.Put(2, 3);
        w.Put(op.reg, 3);
      } else {
        w.Put(6, 4);
        w.Put(op.reg, 3);
        WriteFilterNumber(w, op.value);
      }
      break;
    case Operand::Kind::kAddress:
      w.Put(7, 4);
      WriteFilterNumber(w, op.value);
      break;
    case Operand::Kind::kLabel:
    case Operand::Kind::kEnd: {
      uint32_t v;
      if (op.kind == Operand::Kind::kEnd) {
        // A target before command 0.
        if (index <= 7) v = 8;                      // -8
        else if (index <= 127) v = 263 - index;     // -(index + 1)
        else v = 0xFFFFFFFFu;                       // absolute 0xFFFFFEFF
      } else {
        size_t target = 0;
        // With a name labelled twice, the last one wins.
        for (const auto& l : labels_)
          if (l.first == op.label) target = l.second;
        // Distances fall into disjoint code ranges: 0..7 is kept, -8..-1 maps to 8..15, 8..127 to
        // 16..135, -128..-9 to 136..255, and anything else is the absolute target plus 256. For
        // example, command 20 jumping to 5 gives rel -15 and v 249, and target 300 from command 10
        // gives v 556.
        long rel = static_cast<long>(target) - index;
        if (rel >= 0 && rel <= 7) v = static_cast<uint32_t>(rel);
        else if (rel >= -8 && rel < 0) v = static_cast<uint32_t>(rel + 16);
        else if (rel >= 8 && rel <= 127) v = static_cast<uint32_t>(rel + 8);
        else if (rel >= -128 && rel < -8) v = static_cast<uint32_t>(rel + 264);
        else v = static_cast<uint32_t>(target + 256);
      }
      w.Put(0, 2);
      WriteFilterNumber(w, v);
      break;
    }
    case Operand::Kind::kNone:
      break;
  }
}

void FilterAssembler::Encode(LzBitWriter& w) const {
  for (size_t i = 0; i < commands_.size(); i++) {
    const Command& c = commands_[i];
    // A 4-bit code starts with a 0 bit. Opcode 8 and above is biased by 24 into six bits starting
    // with 1 (8 becomes 100000), so the first bit tells a decoder the code's width.
    if (c.opcode < 8) w.Put(c.opcode, 4);
    else w.Put(c.opcode + 24, 6);
    // The byte-mode flag bit is written only for opcodes that have a byte mode, matching the check
    // in Assemble.
    if (kFilterOpcodes[c.opcode].byteMode) w.Put(c.byteMode ? 1 : 0, 1);
    for (int k = 0; k < kFilterOpcodes[c.opcode].operands; k++)
      EncodeOperand(w, c, static_cast<int>(i), c.op[k]);
  }
}

// Encodes into a scratch writer each time it is called: whole bytes times 8 plus the bits not yet
// flushed.
size_t FilterAssembler::BitCount() const {
  LzBitWriter w;
  Encode(w);
  return w.bytes.size() * 8 + w.PendingBits();
}
