/*
 * Runs a pool of worker threads that take queued entries in submission order, pack each with the
 * thread's own packer and file the result under its key, where Take waits for it. One mutex guards
 * the queue, the results, the stopping flag and the pending count. jobReady_ wakes workers for new
 * jobs or shutdown, and resultReady_ wakes takers.
 */
#include "pack/pack_ahead.h"

#include <utility>

#include "crypt/aes_paths.h"
#include "crypt/crc32.h"
#include "pack/file_entry.h"

PackAhead::PackAhead(int threads, PackerFactory factory) : factory_(std::move(factory)) {
  // Tables that fill themselves on first use are filled here, before a worker could race on
  // them.
  InitCrc32Table();
  EnsureAesTables();
  // A count below one is raised to one, so a submitted entry always has a worker and Take cannot
  // wait forever.
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

PackAhead::~PackAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  jobReady_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PackAhead::Submit(size_t key, std::vector<uint8_t> data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(Job{key, std::move(data)});
    ++pending_;
  }
  jobReady_.notify_one();
}

PackedEntry PackAhead::Take(size_t key) {
  std::unique_lock<std::mutex> lock(mutex_);
  resultReady_.wait(lock, [&] { return results_.count(key) != 0; });
  Result result = std::move(results_[key]);
  results_.erase(key);
  --pending_;
  lock.unlock();
  if (result.failure) std::rethrow_exception(result.failure);
  return std::move(result.entry);
}

void PackAhead::Work() {
  std::unique_ptr<EntryPacker> packer;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobReady_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Result result;
    try {
      if (!packer) packer = factory_();
      result.entry = PackLikeFile(*packer, job.data);
    } catch (...) {
      result.failure = std::current_exception();
      // After a failure the packer is dropped, so the worker's next job makes a fresh one from the
      // factory.
      packer.reset();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      results_[job.key] = std::move(result);
    }
    // All takers are woken because each waits for its own key, and one woken for another key would
    // go back to sleep.
    resultReady_.notify_all();
  }
}
