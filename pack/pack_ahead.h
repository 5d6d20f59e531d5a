// PackAhead: packs whole entries held in memory on worker threads, ahead of the writer, which
// takes the results in its own order. Each worker has its own EntryPacker made by the factory,
// so the packed bytes of an entry are what one packer would make of it alone, whichever thread
// does the work and whatever ran before: an archive comes out the same for any number of
// threads. Only for entries that are independent of each other (not solid); encryption draws a
// fresh salt per entry in any case.
//
// An exception thrown while packing (the fatal path of a failed allocation) is handed to the
// thread that takes that entry.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/entry_packer.h"

class PackAhead {
 public:
  using PackerFactory = std::function<std::unique_ptr<EntryPacker>()>;

  PackAhead(int threads, PackerFactory factory);
  // Stops the workers after the entries they are packing; results not taken are dropped.
  ~PackAhead();
  PackAhead(const PackAhead&) = delete;
  PackAhead& operator=(const PackAhead&) = delete;

  // Queues the data of entry key (keys are the caller's, each used once).
  void Submit(size_t key, std::vector<uint8_t> data);
  // Waits for entry key's packed form. The key must have been submitted.
  PackedEntry Take(size_t key);
  // Entries submitted and not yet taken.
  size_t Pending() const { return pending_; }

 private:
  struct Job {
    size_t key;
    std::vector<uint8_t> data;
  };
  struct Result {
    PackedEntry entry;
    std::exception_ptr failure;
  };
  void Work();

  PackerFactory factory_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable resultReady_;
  std::deque<Job> jobs_;
  std::map<size_t, Result> results_;
  bool stopping_ = false;
  size_t pending_ = 0;
  std::vector<std::thread> workers_;
};
