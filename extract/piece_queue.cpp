/*
 * Moves a producer's bytes to a writer thread through a ring of pieceCount slots, each pieceSize
 * bytes of one pool. Push copies data into the slot after the queued ones and sets dataQueued_.
 * WriteLoop writes the head slot with the lock released, then sets spaceFreed_, which Push and
 * Drain wait on. A failed write leaves its piece at the head and halts both sides until Resume
 * drops it.
 */
#include "extract/piece_queue.h"

#include <cstring>

PieceQueue::PieceQueue(WritePieceFunction write, int pieceCount, int pieceSize)
    : write_(write), pieceCount_(pieceCount), pieceSize_(pieceSize) {
  pool_.Add(static_cast<size_t>(pieceCount) * static_cast<size_t>(pieceSize));
  pieces_.Add(static_cast<size_t>(pieceCount));
}

bool PieceQueue::Start() { return thread_.Start(RunWriter, this); }

void PieceQueue::RunWriter(void* self) { static_cast<PieceQueue*>(self)->WriteLoop(); }

void PieceQueue::WriteLoop() {
  mutex_.Lock();
  for (;;) {
    // The condition is checked again under the lock after every wake, so a Set that finds nothing
    // to do costs only one more loop.
    while (!stopping_ && (filled_ == 0 || failed_)) {
      mutex_.Unlock();
      dataQueued_.Wait();
      mutex_.Lock();
    }
    // Stopping wins over queued pieces, which are dropped unwritten.
    if (stopping_) break;
    Piece piece = pieces_[head_];
    const uint8_t* data = PieceData(head_);
    // The write runs unlocked: Push fills only slots outside [head_, head_ + filled_), so the head
    // slot is not overwritten meanwhile.
    mutex_.Unlock();
    int written = 0;
    uint32_t error = 0;
    bool ok = write_(piece.target, data, piece.count, &written, &error);
    mutex_.Lock();
    if (ok) {
      head_ = (head_ + 1) % pieceCount_;
      --filled_;
    } else {
      failed_ = true;
      // head_ and filled_ are left as they are, so the failed piece stays first and its data stays
      // valid for Failure until Resume.
      failure_ = {piece.target, data, piece.count, written, error};
    }
    spaceFreed_.Set();
  }
  mutex_.Unlock();
}

size_t PieceQueue::Push(void* target, const uint8_t* data, size_t count) {
  size_t taken = 0;
  while (taken < count) {
    mutex_.Lock();
    while (!failed_ && filled_ == pieceCount_) {
      mutex_.Unlock();
      spaceFreed_.Wait();
      mutex_.Lock();
    }
    if (failed_) {
      mutex_.Unlock();
      break;
    }
    // Example: pieceCount 3, head_ 2 and filled_ 2 give slot (2 + 2) % 3 = 1.
    int slot = (head_ + filled_) % pieceCount_;
    mutex_.Unlock();
    // The writer reads only queued pieces, so the free slot is the producer's to fill.
    size_t n = count - taken;
    // Each slot takes at most pieceSize_ bytes: 25 bytes with pieceSize 10 go as pieces of 10, 10
    // and 5.
    if (n > static_cast<size_t>(pieceSize_)) n = static_cast<size_t>(pieceSize_);
    std::memcpy(PieceData(slot), data + taken, n);
    mutex_.Lock();
    pieces_[slot] = {target, static_cast<int>(n)};
    ++filled_;
    mutex_.Unlock();
    dataQueued_.Set();
    taken += n;
  }
  return taken;
}

bool PieceQueue::Drain() {
  mutex_.Lock();
  while (!failed_ && filled_ > 0) {
    mutex_.Unlock();
    spaceFreed_.Wait();
    mutex_.Lock();
  }
  bool ok = !failed_;
  mutex_.Unlock();
  return ok;
}

bool PieceQueue::Failed() {
  mutex_.Lock();
  bool failed = failed_;
  mutex_.Unlock();
  return failed;
}

void PieceQueue::Resume() {
  mutex_.Lock();
  if (failed_) {
    failed_ = false;
    // Drops the failed piece, which the writer left at the head.
    head_ = (head_ + 1) % pieceCount_;
    --filled_;
  }
  mutex_.Unlock();
  dataQueued_.Set();
}

void PieceQueue::Stop() {
  // A queue whose thread is not running returns here with its state untouched.
  if (!thread_.Running()) return;
  mutex_.Lock();
  stopping_ = true;
  mutex_.Unlock();
  dataQueued_.Set();
  thread_.Join();
  // Reset after the join, when no writer touches them; failure_ keeps its last value.
  head_ = 0;
  filled_ = 0;
  failed_ = false;
  stopping_ = false;
}
