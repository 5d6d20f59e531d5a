// The PPM model: set-up and restart, the coding steps shared by decoder and encoder, the
// model update (inheritance of new symbols into the higher contexts, successor creation),
// rescaling, and the range decoder.
#include "unpack/ppm_model.h"

namespace {
// Starting escape estimates for the binary-context probabilities, one per low three bits of the
// column; RestartModel subtracts each, divided by the frequency row plus 2, from 0x4000, so higher
// rows start closer to the full 1 << 14 scale.
constexpr uint16_t kInitialEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                        0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by p >> 10 in SingleMiss; p stays below 0x4000 because a hit adds nothing once (p + 32)
// >> 7 reaches 128, so the index is 0..15. A low hit probability gives a larger escapeInit_, which
// UpdateModel uses when a binary context gains its second state.
constexpr uint8_t kEscapeExpansion[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
// Normalize shifts in a byte while the top bytes of low_ and low_ + coderRange_ agree, or while
// the range has fallen below kBottom.
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
// Binary contexts code against this fixed scale, which is why DecodeSingle shifts the range right
// by 14.
constexpr uint32_t kSingleScale = 1u << 14;
}  // namespace

PpmModel::PpmModel() {
  std::memset(charMask_, 0, sizeof(charMask_));
  dummySee_ = SeeContext{0, 7, 0};
}

// ---------------------------------------------------------------- set-up and restart

void PpmModel::StartModel(int order) {
  // A symbol counts as masked when its charMask_ entry equals escapeCount_, so the count must
  // differ from the cleared value 0; FinishSymbol clears the mask whenever the count is 0.
  escapeCount_ = 1;
  maxOrder = order;
  RestartModel();
  // Column offset by the suffix's state count minus one: one state gives 0, two give 2, three to
  // eleven give 4, more give 6.
  singleColumnOf_[0] = 0;
  singleColumnOf_[1] = 2;
  for (int i = 2; i < 11; i++) singleColumnOf_[i] = 4;
  for (int i = 11; i < 256; i++) singleColumnOf_[i] = 6;
  int i = 0;
  for (; i < 3; i++) seeRowOf_[i] = static_cast<uint8_t>(i);
  // Runs of growing length: 3 once, 4 twice, 5 three times and so on; the run of 24 ends exactly
  // at index 255, so every row stays inside the 25 SEE rows.
  for (int value = 3, left = 1, step = 1; i < 256; i++) {
    seeRowOf_[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      value++;
    }
  }
  // Adds 0 or 8 to the SEE column in MaskedSee, and 0, 8, 16 or 24 to the binary column through
  // lastSymbolFlag_ and twice the flag of the context's own symbol.
  for (int s = 0; s < 256; s++) symbolFlag_[s] = s < 0x40 ? 0 : 8;
  dummySee_.shift = 7;
}

void PpmModel::RestartModel() {
  restarts++;
  std::memset(charMask_, 0, sizeof(charMask_));
  alloc.InitAllocator();
  // Negative run start, e.g. order 6 gives -7; while runLength_ is negative the binary column
  // gains 32.
  runLengthInit_ = -(maxOrder < 12 ? maxOrder : 12) - 1;
  // The root context and its 256 states come from an empty heap: these cannot fail (nor be
  // refused by a test).
  int64_t refuse = alloc.refuseAfter;
  alloc.refuseAfter = -1;
  uint32_t root = alloc.AllocContext();
  // The root has suffix 0, which ends every suffix walk; its frequency sum 257 is the 256 states
  // of frequency 1 plus one.
  context = topContext = root;
  SetSuffix(root, 0);
  orderFall = maxOrder;
  SetNumStats(root, 256);
  SetFreqSum(root, 257);
  // Two six-byte states per unit, the same (n + 1) / 2 rule that Rescale and UpdateModel use for n
  // states.
  uint32_t s = alloc.AllocUnits(128);
  alloc.refuseAfter = refuse;
  SetStats(root, s);
  // Nonzero so that the first DecodeByte does not read as an escape, and SingleProbability has a
  // symbol to read.
  foundState = s;
  for (int i = 0; i < 256; i++, s += 6) {
    // State layout: byte 0 symbol, byte 1 frequency, the remaining four bytes the successor.
    Heap()[s] = static_cast<uint8_t>(i);
    Heap()[s + 1] = 1;
    SetSuccessor(s, 0);
  }
  runLength_ = runLengthInit_;
  prevSuccess_ = 0;
  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8)
        singleProb_[i][k + m] = static_cast<uint16_t>(0x4000 - kInitialEscape[k] / (i + 2));
  for (int i = 0; i < 25; i++)
    for (int k = 0; k < 16; k++)
      seeContexts_[i][k] = SeeContext{static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
}

// Returns 0 when the symbol is absent; the i < 256 bound caps a corrupt state count.
uint32_t PpmModel::FindState(uint32_t c, uint8_t sym) const {
  uint32_t n = NumStats(c);
  if (n == 1) return Symbol(OneState(c)) == sym ? OneState(c) : 0;
  uint32_t s = Stats(c);
  for (uint32_t i = 0; i < n && i < 256; i++, s += 6)
    if (Symbol(s) == sym) return s;
  return 0;
}

// ---------------------------------------------------------------- coding steps

uint16_t& PpmModel::SingleProbability(uint32_t c) {
  lastSymbolFlag_ = symbolFlag_[Symbol(foundState)];
  uint32_t rs = OneState(c);
  // The column is at most 1 + 6 + 8 + 16 + 32 = 63, within the 64 columns; the row is the
  // frequency minus one masked to 0..127, and SingleHit keeps frequency at or below 128.
  uint32_t column = prevSuccess_ + singleColumnOf_[(NumStats(Suffix(c)) - 1) & 0xFF] +
                    lastSymbolFlag_ + 2 * symbolFlag_[Symbol(rs)] + (runLength_ < 0 ? 32 : 0);
  return singleProb_[(Freq(rs) - 1) & 0x7F][column];
}

void PpmModel::SingleHit(uint32_t c, uint16_t& p) {
  uint32_t rs = OneState(c);
  foundState = rs;
  if (Freq(rs) < 128) SetFreq(rs, Freq(rs) + 1);
  // A hit is the interval [0, p) of the 1 << 14 scale; p then moves toward the scale by 128 minus
  // a 1/128 share of itself.
  range.lowCount = 0;
  range.highCount = p;
  range.scale = kSingleScale;
  p = static_cast<uint16_t>(p + 128 - ((p + 32) >> 7));
  prevSuccess_ = 1;
  runLength_++;
}

void PpmModel::SingleMiss(uint32_t c, uint16_t& p) {
  uint32_t rs = OneState(c);
  // An escape is [p, 1 << 14); p shrinks by about 1/128, the lone symbol is masked, and foundState
  // 0 tells DecodeByte to go on to the suffix.
  range.lowCount = p;
  range.highCount = kSingleScale;
  range.scale = kSingleScale;
  p = static_cast<uint16_t>(p - ((p + 32) >> 7));
  escapeInit_ = kEscapeExpansion[p >> 10];
  maskedCount = 1;
  charMask_[Symbol(rs)] = escapeCount_;
  prevSuccess_ = 0;
  foundState = 0;
}

void PpmModel::FirstHit(uint32_t c, uint32_t i, uint32_t below) {
  uint32_t p = Stats(c) + 6 * i;
  uint32_t f = Freq(p);
  // The interval is taken against the counts before the +4 update.
  range.scale = FreqSum(c);
  range.lowCount = below;
  range.highCount = below + f;
  foundState = p;
  SetFreq(p, f + 4);
  SetFreqSum(c, FreqSum(c) + 4);
  if (i == 0) {
    // A success is a first-state hit holding more than half the total.
    prevSuccess_ = 2 * f > range.scale ? 1 : 0;
    runLength_ += prevSuccess_;
    if (f + 4 > kMaxFreq) Rescale(c);
    return;
  }
  prevSuccess_ = 0;
  // Swapping with the predecessor keeps states roughly sorted by falling frequency, and foundState
  // follows the moved state.
  if (f + 4 > Freq(p - 6)) {
    SwapStates(p, p - 6);
    foundState = p - 6;
    if (f + 4 > kMaxFreq) Rescale(c);
  }
}

void PpmModel::FirstEscape(uint32_t c, uint32_t total) {
  prevSuccess_ = 0;
  lastSymbolFlag_ = symbolFlag_[Symbol(foundState)];
  range.scale = FreqSum(c);
  // The escape interval runs from the sum of all state frequencies up to FreqSum, and every state
  // of this context becomes masked.
  range.lowCount = total;
  range.highCount = range.scale;
  uint32_t n = NumStats(c);
  uint32_t s = Stats(c);
  for (uint32_t i = 0; i < n; i++, s += 6) charMask_[Symbol(s)] = escapeCount_;
  maskedCount = static_cast<int32_t>(n);
  foundState = 0;
}

PpmModel::SeeContext* PpmModel::MaskedSee(uint32_t c, uint32_t& escapeFreq) {
  int32_t n = static_cast<int32_t>(NumStats(c));
  // A context with all 256 symbols gets a fixed escape frequency of 1 and the shared dummy entry.
  if (n == 256) {
    escapeFreq = 1;
    return &dummySee_;
  }
  int32_t d = n - maskedCount;
  // k combines bits 1, 2 and 4 with lastSymbolFlag_ (0 or 8), staying within 0..15; the row comes
  // from the unmasked count d.
  int k = (static_cast<int32_t>(NumStats(Suffix(c))) - n > d ? 1 : 0) +
          (static_cast<int32_t>(FreqSum(c)) < 11 * n ? 2 : 0) + (maskedCount > d ? 4 : 0) +
          lastSymbolFlag_;
  SeeContext* e = &seeContexts_[seeRowOf_[(d - 1) & 0xFF]][k];
  // The estimate sum >> shift is taken out of the sum, e.g. sum 80, shift 3 gives 10 and leaves
  // 70; zero becomes 1 so the escape never has an empty interval.
  uint32_t scale = e->sum >> e->shift;
  e->sum = static_cast<uint16_t>(e->sum - scale);
  escapeFreq = scale != 0 ? scale : 1;
  return e;
}

int PpmModel::CollectUnmasked(uint32_t c, uint32_t* states, uint32_t& total) {
  int32_t want = static_cast<int32_t>(NumStats(c)) - maskedCount;
  uint32_t n = NumStats(c);
  uint32_t s = Stats(c);
  int got = 0;
  total = 0;
  // Without branches: which symbols are masked follows no pattern a predictor could learn.
  // states[got] stays inside the array, as got < want <= NumStats <= 256 in the loop.
  const uint8_t* h = Heap();
  for (uint32_t i = 0; i < n && got < want; i++, s += 6) {
    uint32_t keep = charMask_[h[s]] != escapeCount_;
    states[got] = s;
    // Masked states are written but overwritten next pass, since got advances only for kept ones;
    // their frequency is zeroed by the all-ones or all-zero mask.
    total += h[s + 1] & (0u - keep);
    got += static_cast<int>(keep);
  }
  return got;
}

void PpmModel::MaskedHit(uint32_t c, SeeContext* see, uint32_t state) {
  // Until shift reaches 7, each count run doubles the sum and raises the shift, so the estimate's
  // scale is unchanged while it adapts more slowly.
  if (see->shift < 7 && --see->count == 0) {
    see->sum = static_cast<uint16_t>(see->sum * 2);
    see->count = static_cast<uint8_t>(3 << see->shift);
    see->shift++;
  }
  foundState = state;
  SetFreq(state, Freq(state) + 4);
  SetFreqSum(c, FreqSum(c) + 4);
  if (Freq(state) > kMaxFreq) Rescale(c);
  // A new escape count unmasks every symbol at once for the next byte.
  escapeCount_++;
  runLength_ = runLengthInit_;
}

void PpmModel::MaskedEscape(uint32_t c, SeeContext* see, const uint32_t* states, int count) {
  for (int i = 0; i < count; i++) charMask_[Symbol(states[i])] = escapeCount_;
  // The whole scale is added back to the SEE sum after an escape; maskedCount then equals the
  // state count, as every state here is now masked.
  see->sum = static_cast<uint16_t>(see->sum + range.scale);
  maskedCount = static_cast<int32_t>(NumStats(c));
}

bool PpmModel::EscapeToSuffix() {
  do {
    orderFall++;
    context = Suffix(context);
    if (!ContextUsable(context)) return false;
  } while (static_cast<int32_t>(NumStats(context)) == maskedCount);
  return static_cast<int32_t>(NumStats(context)) > maskedCount;
}

void PpmModel::FinishSymbol() {
  uint32_t next = Successor(foundState);
  // A successor above textPos is a real context, so the model moves to it without an update.
  if (orderFall == 0 && next > alloc.textPos) {
    context = topContext = next;
    return;
  }
  UpdateModel();
  if (escapeCount_ == 0) ClearMask();
}

// ---------------------------------------------------------------- model update

void PpmModel::Rescale(uint32_t c) {
  const uint32_t oldCount = NumStats(c);
  const uint32_t first = Stats(c);
  // Moves the found state to the front by swapping, so the rest can be halved in sorted order.
  for (uint32_t p = foundState; p != first; p -= 6) SwapStates(p, p - 6);
  SetFreq(first, Freq(first) + 4);
  SetFreqSum(c, FreqSum(c) + 4);
  int32_t esc = static_cast<int32_t>(FreqSum(c)) - Freq(first);
  // Below the top order, halving rounds up so frequency 1 survives; at order fall 0 it rounds
  // down, and states reaching 0 are dropped below.
  uint32_t adder = orderFall != 0 ? 1 : 0;
  uint32_t f = (Freq(first) + adder) >> 1;
  SetFreq(first, f);
  uint32_t sum = f;
  for (uint32_t i = 1; i < oldCount; i++) {
    uint32_t p = first + 6 * i;
    // After the loop esc holds FreqSum minus every old frequency, the escape share.
    esc -= Freq(p);
    f = (Freq(p) + adder) >> 1;
    SetFreq(p, f);
    sum += f;
    if (f > Freq(p - 6)) {
      uint8_t moving[6];
      std::memcpy(moving, Heap() + p, 6);
      uint32_t q = p;
      do {
        std::memcpy(Heap() + q, Heap() + q - 6, 6);
        q -= 6;
      } while (q != first && f > Freq(q - 6));
      std::memcpy(Heap() + q, moving, 6);
    }
  }
  SetFreqSum(c, sum);
  uint32_t count = oldCount;
  if (Freq(first + 6 * (oldCount - 1)) == 0) {
    uint32_t zeros = 0;
    while (zeros < oldCount - 1 && Freq(first + 6 * (oldCount - 1 - zeros)) == 0) zeros++;
    esc += static_cast<int32_t>(zeros);
    count = oldCount - zeros;
    SetNumStats(c, count);
    if (count == 1) {
      uint8_t tmp[6];
      std::memcpy(tmp, Heap() + first, 6);
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      alloc.FreeUnits(first, (oldCount + 1) / 2);
      std::memcpy(Heap() + OneState(c), tmp, 6);
      foundState = OneState(c);
      return;
    }
  }
  esc -= esc >> 1;
  SetFreqSum(c, FreqSum(c) + esc);
  // Units change only with (n + 1) / 2, e.g. 5 to 4 states frees a unit but 4 to 3 does not.
  if ((oldCount + 1) / 2 != (count + 1) / 2)
    SetStats(c, alloc.ShrinkUnits(first, (oldCount + 1) / 2, (count + 1) / 2));
  foundState = Stats(c);
}

uint32_t PpmModel::CreateSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = context;
  // up points into the text area, just after the symbol; contexts still pointing there get real
  // successors.
  const uint32_t up = Successor(foundState);
  const uint8_t sym = Symbol(foundState);
  uint32_t list[kMaxOrder];
  int n = 0;
  uint32_t p = 0;
  if (!skip) {
    list[n++] = foundState;
    // skip leaves out foundState's own context; p1 is a suffix state the caller already found,
    // sparing a search.
    if (Suffix(pc) == 0) goto made;
  }
  if (p1 != 0) {
    p = p1;
    pc = Suffix(pc);
    goto check;
  }
  do {
    pc = Suffix(pc);
    if (NumStats(pc) != 1) {
      p = FindState(pc, sym);
      if (p == 0) return 0;
    } else {
      p = OneState(pc);
    }
  check:
    // The first state whose successor is no longer up names the context the new chain hangs from.
    if (Successor(p) != up) {
      pc = Successor(p);
      break;
    }
    if (n == kMaxOrder) return 0;
    list[n++] = p;
  } while (Suffix(pc) != 0);
made:
  if (n == 0) return pc;

  uint8_t newSymbol = Heap()[up];
  uint32_t newSuccessor = up + 1;
  uint32_t newFreq;
  if (NumStats(pc) != 1) {
    if (pc <= alloc.textPos || pc > alloc.heapEnd) return 0;
    uint32_t q = FindState(pc, newSymbol);
    if (q == 0) return 0;
    uint32_t cf = Freq(q) - 1;
    uint32_t s0 = FreqSum(pc) - NumStats(pc) - cf;
    // E.g. cf 3, s0 10: 6 <= 10, so newFreq = 1 + (15 > 10) = 2; cf 10, s0 4: newFreq = 1 + 31 / 8
    // = 4.
    if (2 * cf <= s0)
      newFreq = 1 + (5 * cf > s0 ? 1 : 0);
    else
      newFreq = 1 + (s0 != 0 ? (2 * cf + 3 * s0 - 1) / (2 * s0) : 0);
  } else {
    newFreq = Freq(OneState(pc));
  }
  // The chain is built from the shortest context outward, each new one-state context taking the
  // previous as suffix; any 0 return makes the caller restart.
  while (n > 0) {
    uint32_t c = alloc.AllocContext();
    if (c == 0) return 0;
    SetNumStats(c, 1);
    uint32_t s = OneState(c);
    Heap()[s] = newSymbol;
    Heap()[s + 1] = static_cast<uint8_t>(newFreq);
    SetSuccessor(s, newSuccessor);
    SetSuffix(c, pc);
    SetSuccessor(list[--n], c);
    pc = c;
  }
  return pc;
}

void PpmModel::UpdateModel() {
  const uint8_t fsSymbol = Symbol(foundState);
  const uint32_t fsFreq = Freq(foundState);
  uint32_t fsSuccessor = Successor(foundState);
  uint32_t p = 0;
  uint32_t pc = Suffix(context);
  uint32_t ns, s0, succ;

  // The symbol first gains frequency in the suffix context: +2 up to 115 with several states, +1
  // up to 32 with one.
  if (fsFreq < 31 && pc != 0) {
    if (NumStats(pc) != 1) {
      p = FindState(pc, fsSymbol);
      if (p == 0) goto restart;
      if (p != Stats(pc) && Freq(p) >= Freq(p - 6)) {
        SwapStates(p, p - 6);
        p -= 6;
      }
      if (Freq(p) < 115) {
        SetFreq(p, Freq(p) + 2);
        SetFreqSum(pc, FreqSum(pc) + 2);
      }
    } else {
      p = OneState(pc);
      if (Freq(p) < 32) SetFreq(p, Freq(p) + 1);
    }
  }
  if (orderFall == 0) {
    uint32_t made = CreateSuccessors(true, p);
    SetSuccessor(foundState, made);
    context = topContext = made;
    if (made == 0) goto restart;
    return;
  }
  // The symbol is appended to the text area; reaching the units area restarts the model.
  Heap()[alloc.textPos++] = fsSymbol;
  succ = alloc.textPos;
  if (alloc.textPos >= alloc.unitsStart) goto restart;
  if (fsSuccessor != 0) {
    // A successor inside the text is not yet a context and must be built.
    if (fsSuccessor <= alloc.textPos) {
      fsSuccessor = CreateSuccessors(false, p);
      if (fsSuccessor == 0) goto restart;
    }
    // When the order fall reaches 0 the successor is the next context; the text byte is taken back
    // unless the top context is the current one.
    if (--orderFall == 0) {
      succ = fsSuccessor;
      if (topContext != context) alloc.textPos--;
    }
  } else {
    SetSuccessor(foundState, succ);
    fsSuccessor = context;
  }

  ns = NumStats(context);
  s0 = FreqSum(context) - ns - (fsFreq - 1);
  // Adds the symbol to each higher context that escaped past it, from the top context down to the
  // current one.
  for (pc = topContext; pc != context; pc = Suffix(pc)) {
    uint32_t ns1 = NumStats(pc);
    if (ns1 != 1) {
      // An even count fills its units exactly, so the new state needs one more unit.
      if ((ns1 & 1) == 0) {
        uint32_t grown = alloc.ExpandUnits(Stats(pc), ns1 / 2);
        if (grown == 0) goto restart;
        SetStats(pc, grown);
      }
      uint32_t fsum = FreqSum(pc);
      SetFreqSum(pc, fsum + (2 * ns1 < ns ? 1 : 0) +
                         2 * ((4 * ns1 <= ns && fsum <= 8 * ns1) ? 1 : 0));
    } else {
      uint32_t a = alloc.AllocUnits(1);
      if (a == 0) goto restart;
      std::memcpy(Heap() + a, Heap() + OneState(pc), 6);
      SetStats(pc, a);
      uint32_t f = Freq(a);
      f = f < 30 ? f + f : 120;
      SetFreq(a, f);
      // A one-state context moves its state into its own unit, doubled to at most 120, with
      // escapeInit_ as the escape share.
      SetFreqSum(pc, f + escapeInit_ + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2 * fsFreq * (FreqSum(pc) + 6);
    uint32_t sf = s0 + FreqSum(pc);
    // The new frequency follows the found state's share, e.g. fsFreq 1, FreqSum 10, s0 20: cf 32,
    // sf 30, so cf = 2 and FreqSum grows by 3.
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetFreqSum(pc, FreqSum(pc) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetFreqSum(pc, FreqSum(pc) + cf);
    }
    uint32_t s = Stats(pc) + 6 * ns1;
    SetSuccessor(s, succ);
    Heap()[s] = fsSymbol;
    SetFreq(s, cf);
    SetNumStats(pc, ns1 + 1);
  }
  context = topContext = fsSuccessor;
  return;

restart:
  RestartModel();
  // escapeCount_ 0 makes FinishSymbol clear the mask.
  escapeCount_ = 0;
}

// ---------------------------------------------------------------- range decoder

bool PpmModel::StartBlock(ByteSource& source, uint8_t& escapeByte) {
  input_ = &source;
  uint32_t flags = source.ReadByte();
  // Bit 0x20 resets the model and is followed by the heap size in megabytes minus one; without it
  // an existing heap is required.
  bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset)
    megabytes = source.ReadByte();
  else if (!alloc.HasHeap())
    return false;
  if (flags & 0x40) escapeByte = source.ReadByte();
  low_ = code_ = 0;
  coderRange_ = 0xFFFFFFFFu;
  // The four code bytes are read even when the order below turns out to stop the model.
  for (int i = 0; i < 4; i++) code_ = (code_ << 8) | source.ReadByte();
  if (reset) {
    int order = (flags & 0x1F) + 1;
    // Orders above 16 are stretched, e.g. low bits 20 give order 21, then 16 + 5 * 3 = 31.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      alloc.StopAllocator();
      context = 0;
      return false;
    }
    alloc.StartAllocator(megabytes + 1);
    StartModel(order);
  }
  return context != 0;
}

void PpmModel::Normalize() {
  for (;;) {
    if ((low_ ^ (low_ + coderRange_)) >= kTop) {
      if (coderRange_ >= kBottom) return;
      // When the range has shrunk without the top bytes agreeing, it is cut to reach only the next
      // kBottom boundary, so no carry can occur.
      coderRange_ = (0u - low_) & (kBottom - 1);
    }
    code_ = (code_ << 8) | input_->ReadByte();
    coderRange_ <<= 8;
    low_ <<= 8;
  }
}

void PpmModel::DecodeSingle(uint32_t c) {
  PrefetchSuccessor(OneState(c));
  uint16_t& p = SingleProbability(c);
  // The shift divides the range by kSingleScale in place of ScaleRange.
  coderRange_ >>= 14;
  if (CountBelow(p))
    SingleHit(c, p);
  else
    SingleMiss(c, p);
}

bool PpmModel::DecodeFirst(uint32_t c) {
  range.scale = FreqSum(c);
  // A count at or beyond the scale can only come from corrupt input, and is refused.
  if (!ScaleRange() || !CountBelow(range.scale)) return false;
  uint32_t s = Stats(c);
  PrefetchSuccessor(s);
  PrefetchSuffixStates(c);
  uint32_t hi = Freq(s);
  if (CountBelow(hi)) {
    FirstHit(c, 0, 0);
    return true;
  }
  if (foundState == 0) return false;
  uint32_t n = NumStats(c);
  for (uint32_t i = 1; i < n; i++) {
    s += 6;
    uint32_t f = Freq(s);
    hi += f;
    if (CountBelow(hi)) {
      FirstHit(c, i, hi - f);
      return true;
    }
  }
  FirstEscape(c, hi);
  return true;
}

bool PpmModel::DecodeMasked(uint32_t c) {
  uint32_t escapeFreq;
  SeeContext* see = MaskedSee(c, escapeFreq);
  uint32_t states[256];
  uint32_t hi;
  int count = CollectUnmasked(c, states, hi);
  // A collected count that disagrees with the state count minus maskedCount, or no unmasked state,
  // is refused.
  if (count != static_cast<int32_t>(NumStats(c)) - maskedCount || count == 0) return false;
  range.scale = escapeFreq + hi;
  if (!ScaleRange() || !CountBelow(range.scale)) return false;
  if (CountBelow(hi)) {
    uint32_t sum = 0;
    int i = 0;
    for (;; i++) {
      sum += Freq(states[i]);
      if (CountBelow(sum)) break;
    }
    range.lowCount = sum - Freq(states[i]);
    range.highCount = sum;
    MaskedHit(c, see, states[i]);
  } else {
    range.lowCount = hi;
    range.highCount = range.scale;
    MaskedEscape(c, see, states, count);
  }
  return true;
}

int PpmModel::DecodeByte() {
  uint32_t c = context;
  // -1 marks corrupt input or a stopped model.
  if (input_ == nullptr || !ContextUsable(c)) return -1;
  PrefetchSuffix(c);
  if (NumStats(c) != 1) {
    if (!DecodeFirst(c)) return -1;
  } else {
    if (foundState == 0) return -1;
    DecodeSingle(c);
  }
  ApplyRange();
  // Each escape narrows to a suffix with its own masked decode until some context holds the
  // symbol.
  while (foundState == 0) {
    Normalize();
    if (!EscapeToSuffix()) return -1;
    if (!DecodeMasked(context)) return -1;
    ApplyRange();
  }
  int s = Symbol(foundState);
  // The model update must follow the decode so the next byte's context exists before it is read.
  FinishSymbol();
  Normalize();
  return s;
}
