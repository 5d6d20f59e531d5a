// Filter records and the filtered flush of the window.
//
// A record names a filter program (sent once as byte code, then reused by number), the window
// range it applies to and optional parameters, and queues a pending filter. When the window is
// flushed, each pending filter whose block has been decoded completely runs on the filter
// machine and its output is written instead of the block; a filter whose block is still being
// decoded holds the write position at the block's start until a later flush.
//
// Beyond what the format requires, the decoder bounds what a damaged or hostile stream can make
// it hold: the number of definitions, the byte code they keep, and the number of pending
// filters. A record that would pass a bound stops decoding, as a malformed record does. Filter
// output, too, is clipped to the file's size.
//
// No single run may take more than the machine's step budget, but nothing in the format bounds
// how often a program runs: the runs of a stream share an allowance that grows with the output
// (Unpacker::kFilterWorkPerByte). A run gets at most what is left of it, and a stream that has
// spent it is damaged. The block in hand counts as output already (as far as the machine's
// memory holds it), so that a large first block runs in full; it is not added up, so blocks
// whose output comes to nothing buy no further work: a stream's filters never take more than
// the allowance for its output plus one block.
#include <cstring>
#include <new>

#include "platform/heap.h"
#include "unpack/filter_bits.h"
#include "unpack/unpacker.h"

using namespace lz;

namespace {

// Record flags (the record's first byte).
constexpr uint8_t kNumberGiven = 0x80;
constexpr uint8_t kStartPast258 = 0x40;
constexpr uint8_t kLengthGiven = 0x20;
constexpr uint8_t kRegistersGiven = 0x10;
constexpr uint8_t kGlobalDataGiven = 0x08;

// Record bytes kept; the rest of a longer record is read and dropped (nothing in it is used).
constexpr uint32_t kRecordKept = 0x8000;
// Byte code and extra global data are shorter than this.
constexpr uint32_t kMaxCodeSize = 0x10000;
constexpr uint32_t kMaxGlobalDataSize = 0x10000;
// Static data is copied for a run only when it is 1..kMaxStaticCopy bytes long.
constexpr uint32_t kMaxStaticCopy = 0x1FFF;

// Hardening bounds.
constexpr uint32_t kMaxFilterDefinitions = 1024;
constexpr uint32_t kMaxFilterCodeBytes = 0x100000;
constexpr uint32_t kMaxPendingFilters = 8192;

FilterEntry* NewFilterEntry() { return new (HeapAllocate(sizeof(FilterEntry))) FilterEntry(); }

void DeleteFilterEntry(FilterEntry* entry) {
  if (entry == nullptr) return;
  entry->~FilterEntry();
  HeapRelease(entry);
}

}  // namespace

bool Unpacker::ReadFilterRecordLz() {
  uint32_t firstByte = input.ReadBits(8);
  uint32_t length = (firstByte & 7) + 1;
  if (length == 7) length = input.ReadBits(8) + 7;
  else if (length == 8) length = input.ReadBits(16);
  recordBytes_.Resize(length < kRecordKept ? length : kRecordKept);
  for (uint32_t i = 0; i < length; i++) {
    if (input.position >= inputEnd - 1 && !RefillInput() && i + 1 < length) return false;
    uint32_t b = input.ReadBits(8);
    if (i < kRecordKept) recordBytes_[i] = static_cast<uint8_t>(b);
  }
  return AddFilter(static_cast<uint8_t>(firstByte), recordBytes_.Data(), length);
}

bool Unpacker::AddFilter(uint8_t firstByte, const uint8_t* record, uint32_t size) {
  FilterBits in(record, size < kRecordKept ? size : kRecordKept);
  filterVm_.Init();

  uint32_t n = lastFilter_;
  if (firstByte & kNumberGiven) {
    n = in.ReadNumber();
    if (n == 0) ResetFilters();  // and defines filter 0 anew
    else n--;
  }
  const uint32_t defined = static_cast<uint32_t>(filterDefs_.Count());
  if (n > defined || n > lastLengths_.Count()) return false;
  const bool isNew = n == defined;

  // The pending list without its empty slots; the new filter goes after the others.
  size_t live = 0;
  for (size_t i = 0; i < pendingFilters_.Count(); i++)
    if (pendingFilters_[i] != nullptr) pendingFilters_[live++] = pendingFilters_[i];
  pendingFilters_.Resize(live);
  if (live >= kMaxPendingFilters || (isNew && defined >= kMaxFilterDefinitions)) return false;

  lastFilter_ = n;
  FilterEntry* def;
  if (isNew) {
    def = NewFilterEntry();
    filterDefs_.Push(def);
    lastLengths_.Push(0);  // a first use without a block length gets 0
  } else {
    def = filterDefs_[n];
    def->execCount++;
  }

  FilterEntry* p = NewFilterEntry();
  p->execCount = def->execCount;
  uint32_t offset = in.ReadNumber();
  if (firstByte & kStartPast258) offset += 258;
  p->blockStart = (offset + decodePos) & kWindowMask;
  p->blockLength = (firstByte & kLengthGiven) ? in.ReadNumber() : lastLengths_[n];
  p->nextWindow = writePos != decodePos && ((writePos - decodePos) & kWindowMask) <= offset;
  lastLengths_[n] = p->blockLength;

  FilterProgram& program = p->program;
  program.initRegs[3] = vm::kGlobalAddress;
  program.initRegs[4] = p->blockLength;
  program.initRegs[5] = p->execCount;
  if (firstByte & kRegistersGiven) {
    uint32_t mask = in.ReadBits(7);
    for (int i = 0; i < 7; i++)
      if (mask & (1u << i)) program.initRegs[i] = in.ReadNumber();
  }

  if (isNew) {
    uint32_t codeSize = in.ReadNumber();
    if (codeSize == 0 || codeSize >= kMaxCodeSize ||
        filterCodeBytes_ + codeSize > kMaxFilterCodeBytes) {
      // The half-made pending filter is dropped; the definition stays, without commands.
      DeleteFilterEntry(p);
      return false;
    }
    Array<uint8_t> code(codeSize);
    for (uint32_t i = 0; i < codeSize; i++) code[i] = static_cast<uint8_t>(in.ReadBits(8));
    filterVm_.Prepare(code.Data(), codeSize, def->program);
    filterCodeBytes_ += codeSize;
  }
  program.sharedCommands = def->program.commands.Data();
  program.commandCount = def->program.commandCount;
  uint32_t staticSize = static_cast<uint32_t>(def->program.staticData.Count());
  if (staticSize >= 1 && staticSize <= kMaxStaticCopy) {
    program.sharedStatic = def->program.staticData.Data();
    program.sharedStaticSize = staticSize;
  }

  program.globalData.Resize(vm::kFixedGlobalSize);
  uint8_t* global = program.globalData.Data();
  std::memset(global, 0, vm::kFixedGlobalSize);
  for (int i = 0; i < 7; i++) Store32(global + 4 * i, program.initRegs[i]);
  Store32(global + vm::kBlockLengthWord, p->blockLength);
  Store32(global + vm::kExecCountWord, p->execCount);
  pendingFilters_.Push(p);

  if (firstByte & kGlobalDataGiven) {
    uint32_t extra = in.ReadNumber();
    if (extra >= kMaxGlobalDataSize) return false;
    // Only the first bytes of the data area are ever copied into the machine.
    uint32_t kept = extra < vm::kDataAreaSize - vm::kFixedGlobalSize
                        ? extra
                        : vm::kDataAreaSize - vm::kFixedGlobalSize;
    program.globalData.Resize(vm::kFixedGlobalSize + kept);
    for (uint32_t i = 0; i < kept; i++)
      program.globalData[vm::kFixedGlobalSize + i] = static_cast<uint8_t>(in.ReadBits(8));
  }
  return true;
}

void Unpacker::ResetFilters() {
  for (size_t i = 0; i < filterDefs_.Count(); i++) DeleteFilterEntry(filterDefs_[i]);
  for (size_t i = 0; i < pendingFilters_.Count(); i++) DeleteFilterEntry(pendingFilters_[i]);
  filterDefs_.Clear();
  pendingFilters_.Clear();
  lastLengths_.Clear();
  lastFilter_ = 0;
  filterCodeBytes_ = 0;
}

bool Unpacker::RunFilterBlock(FilterEntry& filter, uint32_t length) {
  FilterProgram& program = filter.program;
  if (program.globalData.Count() == 0) return true;
  program.initRegs[6] = static_cast<uint32_t>(writtenCount);
  Store32(program.globalData.Data() + vm::kWrittenLowWord, static_cast<uint32_t>(writtenCount));
  Store32(program.globalData.Data() + vm::kWrittenHighWord,
              static_cast<uint32_t>(writtenCount >> 32));
  // The machine holds no more of a block than its memory.
  const uint64_t inHand = length < vm::kMemorySize ? length : vm::kMemorySize;
  const uint64_t allowance = kFilterWorkBase + kFilterWorkPerByte * (streamWritten_ + inHand);
  if (streamFilterWork_ < allowance) {
    const uint64_t left = allowance - streamFilterWork_;
    const int32_t budget = left < static_cast<uint64_t>(vm::kStepBudget)
                               ? static_cast<int32_t>(left)
                               : vm::kStepBudget;
    const uint64_t before = filterVm_.steps;
    filterVm_.Execute(program, budget);
    streamFilterWork_ += filterVm_.steps - before;
    if (streamFilterWork_ < allowance) return true;
  }
  streamDamaged_ = true;
  return false;
}

void Unpacker::FlushWindow() {
  uint32_t border = writePos;
  uint32_t avail = (decodePos - border) & kWindowMask;
  for (size_t i = 0; i < pendingFilters_.Count(); i++) {
    FilterEntry* p = pendingFilters_[i];
    if (p == nullptr) continue;
    if (p->nextWindow) {
      p->nextWindow = false;
      continue;
    }
    const uint32_t start = p->blockStart;
    const uint32_t length = p->blockLength;
    if (((start - border) & kWindowMask) >= avail) continue;  // not reached yet
    if (border != start) {
      WriteArea(border, start);
      border = start;
      avail = (decodePos - border) & kWindowMask;
    }
    if (length > avail) {
      // The block is still being decoded: write nothing of it, and skip no filter next time.
      for (size_t j = i; j < pendingFilters_.Count(); j++)
        if (pendingFilters_[j] != nullptr) pendingFilters_[j]->nextWindow = false;
      writePos = border;
      return;
    }
    const uint32_t end = (start + length) & kWindowMask;
    if (start < end || end == 0) {
      filterVm_.SetMemory(0, window + start, length);
    } else {
      filterVm_.SetMemory(0, window + start, kWindowSize - start);
      filterVm_.SetMemory(kWindowSize - start, window, end);
    }
    if (!RunFilterBlock(*p, length)) {
      writePos = border;
      return;
    }
    uint8_t* data = p->program.outputData;
    uint32_t size = p->program.outputSize;
    DeleteFilterEntry(p);
    pendingFilters_[i] = nullptr;
    // Filters queued for the same block and the previous one's output run on that output.
    while (i + 1 < pendingFilters_.Count()) {
      FilterEntry* q = pendingFilters_[i + 1];
      if (q == nullptr || q->blockStart != start || q->blockLength != size || q->nextWindow) break;
      filterVm_.SetMemory(0, data, size);
      if (!RunFilterBlock(*q, size)) {
        writePos = border;
        return;
      }
      data = q->program.outputData;
      size = q->program.outputSize;
      i++;
      DeleteFilterEntry(q);
      pendingFilters_[i] = nullptr;
    }
    // Clipped to the file's size like any output (the written count still grows by the whole
    // size): no stored file relies on bytes past its size, and a hostile stream could
    // otherwise write a quarter of a megabyte per pending filter.
    WriteOut(data, size);
    border = end;
    avail = (decodePos - border) & kWindowMask;
  }
  WriteArea(border, decodePos);
  writePos = decodePos;
}
