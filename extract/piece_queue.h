// PieceQueue: a bounded queue of copied data pieces that a worker thread writes out in order.
// The producer's bytes are copied into a fixed pool of pieceCount pieces of pieceSize bytes:
// that pool is all the memory the queue ever holds, and a producer that finds every piece full
// waits for the writer.
//
// The first write that fails stops the writer with the piece still queued; the producer learns
// of it at its next Push or Drain, deals with the piece (Failure) and lets the writer go on
// (Resume). The pieces behind the failed one stay queued, in order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/array.h"
#include "platform/thread.h"

// Writes count bytes of a piece to target; false on failure, with *written what the failing
// call did write and *error the system's error value (both read on the writing thread).
using WritePieceFunction = bool (*)(void* target, const uint8_t* data, int count, int* written,
                                    uint32_t* error);

struct PieceFailure {
  void* target;
  const uint8_t* data;  // the piece, valid until Resume
  int count;
  int written;
  uint32_t error;
};

class PieceQueue {
 public:
  PieceQueue(WritePieceFunction write, int pieceCount, int pieceSize);
  ~PieceQueue() { Stop(); }
  PieceQueue(const PieceQueue&) = delete;
  PieceQueue& operator=(const PieceQueue&) = delete;

  // Starts the writing thread; false when the system gives none.
  bool Start();
  // Queues count bytes for target, in pieces; returns how many bytes it took: fewer than count
  // only when a write failed, and then nothing more is taken until Resume.
  size_t Push(void* target, const uint8_t* data, size_t count);
  // Waits until every queued piece is written; false when a write failed.
  bool Drain();
  // Whether a write failed and waits for Resume.
  bool Failed();
  PieceFailure Failure() const { return failure_; }
  // The failed piece was dealt with: it is dropped and the writer goes on with the next.
  void Resume();
  // Ends the writing thread once its current write is done; what is still queued is dropped.
  void Stop();

 private:
  struct Piece {
    void* target;
    int count;
  };
  static void RunWriter(void* self);
  void WriteLoop();
  uint8_t* PieceData(int index) { return pool_.Data() + static_cast<size_t>(index) * pieceSize_; }

  WritePieceFunction write_;
  int pieceCount_;
  int pieceSize_;
  Array<uint8_t> pool_;
  Array<Piece> pieces_;
  WorkerThread thread_;

  // Guarded by mutex_: pieces [head_, head_ + filled_) (modulo pieceCount_) are queued, the
  // first of them possibly being written.
  Mutex mutex_;
  int head_ = 0;
  int filled_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  PieceFailure failure_ = {};
  Event dataQueued_;  // the writer waits on it
  Event spaceFreed_;  // the producer waits on it
};
