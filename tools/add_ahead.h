// vop a on several cores: files up to kLargestPackedAhead bytes are read by the writer's thread
// ahead of their turn and packed on worker threads (PackAhead), so that compression runs on all
// cores while the archive is still written in order, byte for byte as one thread writes it.
// What is read ahead is bounded (kBytesAhead). Larger files, and files the system keeps sparse,
// are left to the streaming path at their turn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/pack_ahead.h"
#include "tools/source_tree.h"

class AddAhead {
 public:
  // What happened to one source read ahead.
  struct Read {
    bool taken = false;       // read and handed to a worker
    bool openFailed = false;  // could not be opened: left out at its turn
    int64_t lengthAtOpen = 0;
    int64_t lengthAfter = 0;  // its length once read (another when it changed meanwhile)
  };

  AddAhead(const std::vector<Source>& sources, int threads, PackAhead::PackerFactory factory);

  // Reads ahead from the sources after current until the window is full.
  void Fill(size_t current);
  const Read& State(size_t index) const { return reads_[index]; }
  // The packed entry of a source that was taken.
  PackedEntry Take(size_t index);

 private:
  const std::vector<Source>& sources_;
  std::vector<Read> reads_;
  size_t next_ = 0;
  size_t window_;
  uint64_t bytesAhead_ = 0;
  PackAhead pack_;
};

constexpr uint64_t kLargestPackedAhead = uint64_t(16) << 20;
// Bytes read ahead and not yet taken, at most (one file beyond it is read when none is).
constexpr uint64_t kBytesAhead = uint64_t(64) << 20;
