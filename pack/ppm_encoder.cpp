/*
 * Encodes bytes into PPM blocks of the packed format: StartBlock writes a block header and resets
 * the range coder, and when asked also starts a fresh model. EncodeSymbol drives the shared
 * PpmModel with the known symbol and turns each sub-range it picks into coder output through Code
 * and Normalize. Encode, EndFile, AddFilter and EndBlock build on EncodeSymbol: they put the
 * escape byte and a code before control sequences, and EndFile and EndBlock then flush the coder.
 * Calls must follow the order BeginFile or StartBlock, then symbols, then a flush, because low_,
 * range_, escape_ and the model carry over from one call to the next.
 */
#include "pack/ppm_encoder.h"

#include <cstdlib>

namespace {
// When low_ and low_ + range_ differ at or above bit 24, the top byte is not settled yet; when
// range_ falls below kBottom, Normalize forces it down to a carry-less size.
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
enum EscapeCode : uint8_t {
  kNewBlock = 0,
  kLiteralEscape = 1,
  kEndOfFile = 2,
  kFilter = 3,
};
}  // namespace

// For example, 1 becomes 2, 12 stays 12, 20 becomes 16 + 4/3*3 = 19, and 100 is clamped to 64,
// which gives 16 + 48 = 64.
int PpmEncoder::CodedOrder(int order) {
  if (order < 2) return 2;
  if (order <= 16) return order;
  if (order > 64) order = 64;
  return 16 + (order - 16) / 3 * 3;
}

PpmEncoder::PpmEncoder(int order, int memoryMb)
    : order_(CodedOrder(order)), memory_(memoryMb < 1 ? 1 : memoryMb > 256 ? 256 : memoryMb) {}

void PpmEncoder::StartBlock(bool reset, int newEscape, std::vector<uint8_t>& out) {
  uint8_t flags = 0x80;
  if (reset) {
    // Orders up to 16 are stored as order-1, so 12 is stored as 11. Orders above 16 are stored as
    // 16 + steps of 3, minus 1, so 19 is stored as 16 and 64 as 31, which still fits the five bits
    // below flag 0x20.
    int field = order_ <= 16 ? order_ - 1 : 16 + (order_ - 16) / 3 - 1;
    flags |= 0x20 | static_cast<uint8_t>(field);
  }
  if (newEscape >= 0) flags |= 0x40;
  out.push_back(flags);
  // The memory is clamped to 1..256, so memory_ - 1 always fits the byte (0..255).
  if (reset) out.push_back(static_cast<uint8_t>(memory_ - 1));
  if (newEscape >= 0) {
    escape_ = static_cast<uint8_t>(newEscape);
    out.push_back(escape_);
  }
  if (reset) {
    // The allocator is sized before StartModel builds its first contexts in it.
    model_.alloc.StartAllocator(static_cast<uint32_t>(memory_));
    model_.StartModel(order_);
  }
  // Each block starts a new coder interval, and the decoder starts its own in the same way.
  low_ = 0;
  range_ = 0xFFFFFFFFu;
}

void PpmEncoder::WriteStopHeader(std::vector<uint8_t>& out) {
  // The order field is 0 and the memory byte is 0, and four zero bytes follow where a block's
  // coder bytes would begin.
  out.push_back(0x80 | 0x20);
  out.push_back(0);
  for (int i = 0; i < 4; i++) out.push_back(0);
}

void PpmEncoder::Code(std::vector<uint8_t>& out) {
  const PpmModel::SubRange& r = model_.range;
  // For example, with range_ 0xFFFFFFFF, scale 100, lowCount 10 and highCount 30, the unit becomes
  // 42949672, low_ grows by 429496720 and range_ becomes 858993440.
  range_ /= r.scale;
  low_ += range_ * r.lowCount;
  range_ *= r.highCount - r.lowCount;
}

void PpmEncoder::Normalize(std::vector<uint8_t>& out) {
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) return;
      // The interval is shrunk so that it ends at the next kBottom boundary, and no carry can ever
      // reach bytes that are already written.
      range_ = (0u - low_) & (kBottom - 1);
    }
    out.push_back(static_cast<uint8_t>(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

void PpmEncoder::FlushCoder(std::vector<uint8_t>& out) {
  // All four bytes of low_ are written, most significant first, so the decoder's reads for this
  // block end here.
  for (int i = 0; i < 4; i++) {
    out.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
}

// The decoder's step with the symbol known: the same model calls, the sub-range found by
// searching the context for the symbol.
void PpmEncoder::EncodeSymbol(uint8_t symbol, std::vector<uint8_t>& out) {
  PpmModel& m = model_;
  uint32_t c = m.context;
  m.PrefetchSuffix(c);
  if (m.NumStats(c) != 1) {
    uint32_t n = m.NumStats(c);
    uint32_t s = m.Stats(c);
    uint32_t below = 0;
    uint32_t i = 0;
    for (; i < n; i++, s += 6) {
      if (m.Symbol(s) == symbol) break;
      below += m.Freq(s);
    }
    // The symbol is not in this context: below now holds the total of every frequency, and the
    // escape takes the interval above it.
    if (i == n) {
      m.FirstEscape(c, below);
    } else {
      m.PrefetchSuccessor(s);
      m.FirstHit(c, i, below);
    }
  } else {
    // A context with one state codes only hit or miss against its binary probability p.
    m.PrefetchSuccessor(PpmModel::OneState(c));
    uint16_t& p = m.SingleProbability(c);
    if (m.Symbol(PpmModel::OneState(c)) == symbol)
      m.SingleHit(c, p);
    else
      m.SingleMiss(c, p);
  }
  Code(out);
  // This holds the states that no failed context has masked yet, and a context has at most 256
  // states.
  uint32_t states[256];
  while (m.foundState == 0) {
    Normalize(out);
    // The root holds every symbol, so a sound model always finds one.
    if (!m.EscapeToSuffix()) std::abort();
    c = m.context;
    uint32_t escapeFreq, hi;
    PpmModel::SeeContext* see = m.MaskedSee(c, escapeFreq);
    int count = m.CollectUnmasked(c, states, hi);
    // The escape frequency from the SEE context sits on top of the unmasked symbols' total hi.
    m.range.scale = escapeFreq + hi;
    uint32_t below = 0;
    int i = 0;
    for (; i < count; i++) {
      if (m.Symbol(states[i]) == symbol) break;
      below += m.Freq(states[i]);
    }
    if (i < count) {
      m.range.lowCount = below;
      m.range.highCount = below + m.Freq(states[i]);
      m.MaskedHit(c, see, states[i]);
    } else {
      // The escape takes the top part, [hi, scale), above every unmasked symbol.
      m.range.lowCount = hi;
      m.range.highCount = m.range.scale;
      m.MaskedEscape(c, see, states, count);
    }
    Code(out);
  }
  // The model is updated only after every escape and the final hit have been coded, in the same
  // order as the decoder.
  m.FinishSymbol();
  Normalize(out);
}

void PpmEncoder::BeginFile(bool solidContinue, std::vector<uint8_t>& out) {
  if (!solidContinue) NewStream();
  ContinueBlock(out);
}

void PpmEncoder::NewStream() {
  started_ = false;
  escape_ = 2;
}

void PpmEncoder::ContinueBlock(std::vector<uint8_t>& out) {
  StartBlock(!started_, -1, out);
  started_ = true;
}

void PpmEncoder::Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size; i++) {
    EncodeSymbol(data[i], out);
    // An escape byte in the data is followed by code 1, so the decoder reads it as data and not as
    // a sequence.
    if (data[i] == escape_) EncodeSymbol(kLiteralEscape, out);
  }
}

void PpmEncoder::EndFile(std::vector<uint8_t>& out) {
  // EndFile codes the escape byte and then code 2 before the final flush.
  EncodeSymbol(escape_, out);
  EncodeSymbol(kEndOfFile, out);
  FlushCoder(out);
}

void PpmEncoder::AddFilter(const FilterRecord& record, std::vector<uint8_t>& out) {
  uint8_t first = 0;
  std::vector<uint8_t> bytes = FilterRecordBytes(record, &first);
  EncodeSymbol(escape_, out);
  EncodeSymbol(kFilter, out);
  EncodeFramedRecord(first, bytes.data(), static_cast<uint32_t>(bytes.size()), out);
}

void PpmEncoder::EncodeFramedRecord(uint8_t first, const uint8_t* bytes, uint32_t size,
                                    std::vector<uint8_t>& out) {
  // The size goes into the low three bits of first. Sizes 1 to 6 are stored as size-1, 7 to 262 as
  // 6 plus one byte (size 10 gives 3), and any other size as 7 plus two bytes, high byte first
  // (size 300 gives 1 and 44).
  if (size >= 1 && size <= 6) {
    EncodeSymbol(static_cast<uint8_t>(first | (size - 1)), out);
  } else if (size >= 7 && size < 7 + 256) {
    EncodeSymbol(static_cast<uint8_t>(first | 6), out);
    EncodeSymbol(static_cast<uint8_t>(size - 7), out);
  } else {
    EncodeSymbol(static_cast<uint8_t>(first | 7), out);
    EncodeSymbol(static_cast<uint8_t>(size >> 8), out);
    EncodeSymbol(static_cast<uint8_t>(size), out);
  }
  for (uint32_t i = 0; i < size; i++) EncodeSymbol(bytes[i], out);
}

void PpmEncoder::EndBlock(std::vector<uint8_t>& out) {
  // Code 0 tells the decoder that a block header begins at the byte after the flushed coder.
  EncodeSymbol(escape_, out);
  EncodeSymbol(kNewBlock, out);
  FlushCoder(out);
}
