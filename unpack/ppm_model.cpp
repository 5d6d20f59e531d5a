// The PPM model: set-up and restart, the coding steps shared by decoder and encoder, the
// model update (inheritance of new symbols into the higher contexts, successor creation),
// rescaling, and the range decoder.
#include "unpack/ppm_model.h"

namespace {
constexpr uint16_t kInitialEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                        0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kEscapeExpansion[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
constexpr uint32_t kSingleScale = 1u << 14;
}  // namespace

PpmModel::PpmModel() {
  std::memset(charMask, 0, sizeof(charMask));
  dummySee = SeeContext{0, 7, 0};
}

// ---------------------------------------------------------------- set-up and restart

void PpmModel::startModel(int order) {
  escapeCount = 1;
  maxOrder = order;
  restartModel();
  singleColumnOf[0] = 0;
  singleColumnOf[1] = 2;
  for (int i = 2; i < 11; i++) singleColumnOf[i] = 4;
  for (int i = 11; i < 256; i++) singleColumnOf[i] = 6;
  int i = 0;
  for (; i < 3; i++) seeRowOf[i] = static_cast<uint8_t>(i);
  for (int value = 3, left = 1, step = 1; i < 256; i++) {
    seeRowOf[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      value++;
    }
  }
  for (int s = 0; s < 256; s++) symbolFlag[s] = s < 0x40 ? 0 : 8;
  dummySee.shift = 7;
}

void PpmModel::restartModel() {
  restarts++;
  std::memset(charMask, 0, sizeof(charMask));
  alloc.initAllocator();
  runLengthInit = -(maxOrder < 12 ? maxOrder : 12) - 1;
  // The root context and its 256 states come from an empty heap: these cannot fail (nor be
  // refused by a test).
  int64_t refuse = alloc.refuseAfter;
  alloc.refuseAfter = -1;
  uint32_t root = alloc.allocContext();
  context = topContext = root;
  setSuffix(root, 0);
  orderFall = maxOrder;
  setNumStats(root, 256);
  setFreqSum(root, 257);
  uint32_t s = alloc.allocUnits(128);
  alloc.refuseAfter = refuse;
  setStats(root, s);
  foundState = s;
  for (int i = 0; i < 256; i++, s += 6) {
    heap()[s] = static_cast<uint8_t>(i);
    heap()[s + 1] = 1;
    setSuccessor(s, 0);
  }
  runLength = runLengthInit;
  prevSuccess = 0;
  for (int i = 0; i < 128; i++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 64; m += 8)
        singleProb[i][k + m] = static_cast<uint16_t>(0x4000 - kInitialEscape[k] / (i + 2));
  for (int i = 0; i < 25; i++)
    for (int k = 0; k < 16; k++)
      seeContexts[i][k] = SeeContext{static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
}

uint32_t PpmModel::findState(uint32_t c, uint8_t sym) const {
  uint32_t n = numStats(c);
  if (n == 1) return symbol(oneState(c)) == sym ? oneState(c) : 0;
  uint32_t s = stats(c);
  for (uint32_t i = 0; i < n && i < 256; i++, s += 6)
    if (symbol(s) == sym) return s;
  return 0;
}

// ---------------------------------------------------------------- coding steps

uint16_t& PpmModel::singleProbability(uint32_t c) {
  lastSymbolFlag = symbolFlag[symbol(foundState)];
  uint32_t rs = oneState(c);
  uint32_t column = prevSuccess + singleColumnOf[(numStats(suffix(c)) - 1) & 0xFF] +
                    lastSymbolFlag + 2 * symbolFlag[symbol(rs)] + (runLength < 0 ? 32 : 0);
  return singleProb[(freq(rs) - 1) & 0x7F][column];
}

void PpmModel::singleHit(uint32_t c, uint16_t& p) {
  uint32_t rs = oneState(c);
  foundState = rs;
  if (freq(rs) < 128) setFreq(rs, freq(rs) + 1);
  range.lowCount = 0;
  range.highCount = p;
  range.scale = kSingleScale;
  p = static_cast<uint16_t>(p + 128 - ((p + 32) >> 7));
  prevSuccess = 1;
  runLength++;
}

void PpmModel::singleMiss(uint32_t c, uint16_t& p) {
  uint32_t rs = oneState(c);
  range.lowCount = p;
  range.highCount = kSingleScale;
  range.scale = kSingleScale;
  p = static_cast<uint16_t>(p - ((p + 32) >> 7));
  escapeInit = kEscapeExpansion[p >> 10];
  maskedCount = 1;
  charMask[symbol(rs)] = escapeCount;
  prevSuccess = 0;
  foundState = 0;
}

void PpmModel::firstHit(uint32_t c, uint32_t i, uint32_t below) {
  uint32_t p = stats(c) + 6 * i;
  uint32_t f = freq(p);
  range.scale = freqSum(c);
  range.lowCount = below;
  range.highCount = below + f;
  foundState = p;
  setFreq(p, f + 4);
  setFreqSum(c, freqSum(c) + 4);
  if (i == 0) {
    prevSuccess = 2 * f > range.scale ? 1 : 0;
    runLength += prevSuccess;
    if (f + 4 > kMaxFreq) rescale(c);
    return;
  }
  prevSuccess = 0;
  if (f + 4 > freq(p - 6)) {
    swapStates(p, p - 6);
    foundState = p - 6;
    if (f + 4 > kMaxFreq) rescale(c);
  }
}

void PpmModel::firstEscape(uint32_t c, uint32_t total) {
  prevSuccess = 0;
  lastSymbolFlag = symbolFlag[symbol(foundState)];
  range.scale = freqSum(c);
  range.lowCount = total;
  range.highCount = range.scale;
  uint32_t n = numStats(c);
  uint32_t s = stats(c);
  for (uint32_t i = 0; i < n; i++, s += 6) charMask[symbol(s)] = escapeCount;
  maskedCount = static_cast<int32_t>(n);
  foundState = 0;
}

PpmModel::SeeContext* PpmModel::maskedSee(uint32_t c, uint32_t& escapeFreq) {
  int32_t n = static_cast<int32_t>(numStats(c));
  if (n == 256) {
    escapeFreq = 1;
    return &dummySee;
  }
  int32_t d = n - maskedCount;
  int k = (static_cast<int32_t>(numStats(suffix(c))) - n > d ? 1 : 0) +
          (static_cast<int32_t>(freqSum(c)) < 11 * n ? 2 : 0) + (maskedCount > d ? 4 : 0) +
          lastSymbolFlag;
  SeeContext* e = &seeContexts[seeRowOf[(d - 1) & 0xFF]][k];
  uint32_t scale = e->sum >> e->shift;
  e->sum = static_cast<uint16_t>(e->sum - scale);
  escapeFreq = scale != 0 ? scale : 1;
  return e;
}

int PpmModel::collectUnmasked(uint32_t c, uint32_t* states, uint32_t& total) {
  int32_t want = static_cast<int32_t>(numStats(c)) - maskedCount;
  uint32_t n = numStats(c);
  uint32_t s = stats(c);
  int got = 0;
  total = 0;
  // Without branches: which symbols are masked follows no pattern a predictor could learn.
  // states[got] stays inside the array, as got < want <= numStats <= 256 in the loop.
  const uint8_t* h = heap();
  for (uint32_t i = 0; i < n && got < want; i++, s += 6) {
    uint32_t keep = charMask[h[s]] != escapeCount;
    states[got] = s;
    total += h[s + 1] & (0u - keep);
    got += static_cast<int>(keep);
  }
  return got;
}

void PpmModel::maskedHit(uint32_t c, SeeContext* see, uint32_t state) {
  if (see->shift < 7 && --see->count == 0) {
    see->sum = static_cast<uint16_t>(see->sum * 2);
    see->count = static_cast<uint8_t>(3 << see->shift);
    see->shift++;
  }
  foundState = state;
  setFreq(state, freq(state) + 4);
  setFreqSum(c, freqSum(c) + 4);
  if (freq(state) > kMaxFreq) rescale(c);
  escapeCount++;
  runLength = runLengthInit;
}

void PpmModel::maskedEscape(uint32_t c, SeeContext* see, const uint32_t* states, int count) {
  for (int i = 0; i < count; i++) charMask[symbol(states[i])] = escapeCount;
  see->sum = static_cast<uint16_t>(see->sum + range.scale);
  maskedCount = static_cast<int32_t>(numStats(c));
}

bool PpmModel::escapeToSuffix() {
  do {
    orderFall++;
    context = suffix(context);
    if (!contextUsable(context)) return false;
  } while (static_cast<int32_t>(numStats(context)) == maskedCount);
  return static_cast<int32_t>(numStats(context)) > maskedCount;
}

void PpmModel::finishSymbol() {
  uint32_t next = successor(foundState);
  if (orderFall == 0 && next > alloc.textPos) {
    context = topContext = next;
    return;
  }
  updateModel();
  if (escapeCount == 0) clearMask();
}

// ---------------------------------------------------------------- model update

void PpmModel::rescale(uint32_t c) {
  const uint32_t oldCount = numStats(c);
  const uint32_t first = stats(c);
  for (uint32_t p = foundState; p != first; p -= 6) swapStates(p, p - 6);
  setFreq(first, freq(first) + 4);
  setFreqSum(c, freqSum(c) + 4);
  int32_t esc = static_cast<int32_t>(freqSum(c)) - freq(first);
  uint32_t adder = orderFall != 0 ? 1 : 0;
  uint32_t f = (freq(first) + adder) >> 1;
  setFreq(first, f);
  uint32_t sum = f;
  for (uint32_t i = 1; i < oldCount; i++) {
    uint32_t p = first + 6 * i;
    esc -= freq(p);
    f = (freq(p) + adder) >> 1;
    setFreq(p, f);
    sum += f;
    if (f > freq(p - 6)) {
      uint8_t moving[6];
      std::memcpy(moving, heap() + p, 6);
      uint32_t q = p;
      do {
        std::memcpy(heap() + q, heap() + q - 6, 6);
        q -= 6;
      } while (q != first && f > freq(q - 6));
      std::memcpy(heap() + q, moving, 6);
    }
  }
  setFreqSum(c, sum);
  uint32_t count = oldCount;
  if (freq(first + 6 * (oldCount - 1)) == 0) {
    uint32_t zeros = 0;
    while (zeros < oldCount - 1 && freq(first + 6 * (oldCount - 1 - zeros)) == 0) zeros++;
    esc += static_cast<int32_t>(zeros);
    count = oldCount - zeros;
    setNumStats(c, count);
    if (count == 1) {
      uint8_t tmp[6];
      std::memcpy(tmp, heap() + first, 6);
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      alloc.freeUnits(first, (oldCount + 1) / 2);
      std::memcpy(heap() + oneState(c), tmp, 6);
      foundState = oneState(c);
      return;
    }
  }
  esc -= esc >> 1;
  setFreqSum(c, freqSum(c) + esc);
  if ((oldCount + 1) / 2 != (count + 1) / 2)
    setStats(c, alloc.shrinkUnits(first, (oldCount + 1) / 2, (count + 1) / 2));
  foundState = stats(c);
}

uint32_t PpmModel::createSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = context;
  const uint32_t up = successor(foundState);
  const uint8_t sym = symbol(foundState);
  uint32_t list[kMaxOrder];
  int n = 0;
  uint32_t p = 0;
  if (!skip) {
    list[n++] = foundState;
    if (suffix(pc) == 0) goto made;
  }
  if (p1 != 0) {
    p = p1;
    pc = suffix(pc);
    goto check;
  }
  do {
    pc = suffix(pc);
    if (numStats(pc) != 1) {
      p = findState(pc, sym);
      if (p == 0) return 0;
    } else {
      p = oneState(pc);
    }
  check:
    if (successor(p) != up) {
      pc = successor(p);
      break;
    }
    if (n == kMaxOrder) return 0;
    list[n++] = p;
  } while (suffix(pc) != 0);
made:
  if (n == 0) return pc;

  uint8_t newSymbol = heap()[up];
  uint32_t newSuccessor = up + 1;
  uint32_t newFreq;
  if (numStats(pc) != 1) {
    if (pc <= alloc.textPos || pc > alloc.heapEnd) return 0;
    uint32_t q = findState(pc, newSymbol);
    if (q == 0) return 0;
    uint32_t cf = freq(q) - 1;
    uint32_t s0 = freqSum(pc) - numStats(pc) - cf;
    if (2 * cf <= s0)
      newFreq = 1 + (5 * cf > s0 ? 1 : 0);
    else
      newFreq = 1 + (s0 != 0 ? (2 * cf + 3 * s0 - 1) / (2 * s0) : 0);
  } else {
    newFreq = freq(oneState(pc));
  }
  while (n > 0) {
    uint32_t c = alloc.allocContext();
    if (c == 0) return 0;
    setNumStats(c, 1);
    uint32_t s = oneState(c);
    heap()[s] = newSymbol;
    heap()[s + 1] = static_cast<uint8_t>(newFreq);
    setSuccessor(s, newSuccessor);
    setSuffix(c, pc);
    setSuccessor(list[--n], c);
    pc = c;
  }
  return pc;
}

void PpmModel::updateModel() {
  const uint8_t fsSymbol = symbol(foundState);
  const uint32_t fsFreq = freq(foundState);
  uint32_t fsSuccessor = successor(foundState);
  uint32_t p = 0;
  uint32_t pc = suffix(context);
  uint32_t ns, s0, succ;

  if (fsFreq < 31 && pc != 0) {
    if (numStats(pc) != 1) {
      p = findState(pc, fsSymbol);
      if (p == 0) goto restart;
      if (p != stats(pc) && freq(p) >= freq(p - 6)) {
        swapStates(p, p - 6);
        p -= 6;
      }
      if (freq(p) < 115) {
        setFreq(p, freq(p) + 2);
        setFreqSum(pc, freqSum(pc) + 2);
      }
    } else {
      p = oneState(pc);
      if (freq(p) < 32) setFreq(p, freq(p) + 1);
    }
  }
  if (orderFall == 0) {
    uint32_t made = createSuccessors(true, p);
    setSuccessor(foundState, made);
    context = topContext = made;
    if (made == 0) goto restart;
    return;
  }
  heap()[alloc.textPos++] = fsSymbol;
  succ = alloc.textPos;
  if (alloc.textPos >= alloc.unitsStart) goto restart;
  if (fsSuccessor != 0) {
    if (fsSuccessor <= alloc.textPos) {
      fsSuccessor = createSuccessors(false, p);
      if (fsSuccessor == 0) goto restart;
    }
    if (--orderFall == 0) {
      succ = fsSuccessor;
      if (topContext != context) alloc.textPos--;
    }
  } else {
    setSuccessor(foundState, succ);
    fsSuccessor = context;
  }

  ns = numStats(context);
  s0 = freqSum(context) - ns - (fsFreq - 1);
  for (pc = topContext; pc != context; pc = suffix(pc)) {
    uint32_t ns1 = numStats(pc);
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        uint32_t grown = alloc.expandUnits(stats(pc), ns1 / 2);
        if (grown == 0) goto restart;
        setStats(pc, grown);
      }
      uint32_t fsum = freqSum(pc);
      setFreqSum(pc, fsum + (2 * ns1 < ns ? 1 : 0) +
                         2 * ((4 * ns1 <= ns && fsum <= 8 * ns1) ? 1 : 0));
    } else {
      uint32_t a = alloc.allocUnits(1);
      if (a == 0) goto restart;
      std::memcpy(heap() + a, heap() + oneState(pc), 6);
      setStats(pc, a);
      uint32_t f = freq(a);
      f = f < 30 ? f + f : 120;
      setFreq(a, f);
      setFreqSum(pc, f + escapeInit + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2 * fsFreq * (freqSum(pc) + 6);
    uint32_t sf = s0 + freqSum(pc);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      setFreqSum(pc, freqSum(pc) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      setFreqSum(pc, freqSum(pc) + cf);
    }
    uint32_t s = stats(pc) + 6 * ns1;
    setSuccessor(s, succ);
    heap()[s] = fsSymbol;
    setFreq(s, cf);
    setNumStats(pc, ns1 + 1);
  }
  context = topContext = fsSuccessor;
  return;

restart:
  restartModel();
  escapeCount = 0;
}

// ---------------------------------------------------------------- range decoder

bool PpmModel::startBlock(ByteSource& source, uint8_t& escapeByte) {
  input = &source;
  uint32_t flags = source.readByte();
  bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset)
    megabytes = source.readByte();
  else if (!alloc.hasHeap())
    return false;
  if (flags & 0x40) escapeByte = source.readByte();
  low = code = 0;
  coderRange = 0xFFFFFFFFu;
  for (int i = 0; i < 4; i++) code = (code << 8) | source.readByte();
  if (reset) {
    int order = (flags & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      alloc.stopAllocator();
      context = 0;
      return false;
    }
    alloc.startAllocator(megabytes + 1);
    startModel(order);
  }
  return context != 0;
}

void PpmModel::normalize() {
  for (;;) {
    if ((low ^ (low + coderRange)) >= kTop) {
      if (coderRange >= kBottom) return;
      coderRange = (0u - low) & (kBottom - 1);
    }
    code = (code << 8) | input->readByte();
    coderRange <<= 8;
    low <<= 8;
  }
}

void PpmModel::decodeSingle(uint32_t c) {
  prefetchSuccessor(oneState(c));
  uint16_t& p = singleProbability(c);
  coderRange >>= 14;
  if (countBelow(p))
    singleHit(c, p);
  else
    singleMiss(c, p);
}

bool PpmModel::decodeFirst(uint32_t c) {
  range.scale = freqSum(c);
  if (!scaleRange() || !countBelow(range.scale)) return false;
  uint32_t s = stats(c);
  prefetchSuccessor(s);
  prefetchSuffixStates(c);
  uint32_t hi = freq(s);
  if (countBelow(hi)) {
    firstHit(c, 0, 0);
    return true;
  }
  if (foundState == 0) return false;
  uint32_t n = numStats(c);
  for (uint32_t i = 1; i < n; i++) {
    s += 6;
    uint32_t f = freq(s);
    hi += f;
    if (countBelow(hi)) {
      firstHit(c, i, hi - f);
      return true;
    }
  }
  firstEscape(c, hi);
  return true;
}

bool PpmModel::decodeMasked(uint32_t c) {
  uint32_t escapeFreq;
  SeeContext* see = maskedSee(c, escapeFreq);
  uint32_t states[256];
  uint32_t hi;
  int count = collectUnmasked(c, states, hi);
  if (count != static_cast<int32_t>(numStats(c)) - maskedCount || count == 0) return false;
  range.scale = escapeFreq + hi;
  if (!scaleRange() || !countBelow(range.scale)) return false;
  if (countBelow(hi)) {
    uint32_t sum = 0;
    int i = 0;
    for (;; i++) {
      sum += freq(states[i]);
      if (countBelow(sum)) break;
    }
    range.lowCount = sum - freq(states[i]);
    range.highCount = sum;
    maskedHit(c, see, states[i]);
  } else {
    range.lowCount = hi;
    range.highCount = range.scale;
    maskedEscape(c, see, states, count);
  }
  return true;
}

int PpmModel::decodeByte() {
  uint32_t c = context;
  if (input == nullptr || !contextUsable(c)) return -1;
  prefetchSuffix(c);
  if (numStats(c) != 1) {
    if (!decodeFirst(c)) return -1;
  } else {
    if (foundState == 0) return -1;
    decodeSingle(c);
  }
  applyRange();
  while (foundState == 0) {
    normalize();
    if (!escapeToSuffix()) return -1;
    if (!decodeMasked(context)) return -1;
    applyRange();
  }
  int s = symbol(foundState);
  finishSymbol();
  normalize();
  return s;
}
