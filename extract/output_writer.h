// OutputWriter: where extraction's decoded bytes go into their files. With two processors or
// more the files are written on a second thread through a bounded PieceQueue, so that decoding
// goes on while the system writes; with one, each write goes straight to its file on the
// decoding thread, as File::Write.
//
// Everything the user sees stays on the decoding thread and in the one-thread order: the
// writer only writes. Its first failure waits in the queue until the decoding thread's next
// Write or Flush, which asks the retry question or ends the run there, as File::Write would
// have; callers Flush before every step that must follow the writes (the file's close, its CRC
// check, a prompt for the next volume).
//
// KELVOX_EXTRACT_THREADS=1 keeps one thread, =2 forces two stages even on one processor;
// KELVOX_EXTRACT_PIECE=N (a test hook) makes the queue one piece of N bytes, so that every
// piece waits for the writer, and sends every file through it.
#pragma once
#include <cstddef>
#include <cstdint>

class File;
class PieceQueue;

class OutputWriter {
 public:
  // The queue's bound: kPieceCount pieces of kPieceSize bytes (2 MiB) in flight at most.
  static constexpr int kPieceCount = 8;
  static constexpr int kPieceSize = 256 * 1024;
  static constexpr int64_t kQueuedFileSize = 1024 * 1024;

  OutputWriter() = default;
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // The next file's data follows, size bytes as declared: a file smaller than
  // kQueuedFileSize is written on the decoding thread, where handing it over would cost more
  // than it overlaps.
  void BeginFile(int64_t size);
  void Write(File& file, const uint8_t* data, size_t count);
  // Returns once every byte given so far is in its file, a failed write dealt with.
  void Flush();
  // Deals with a write that has already failed, if any: called before reading on, so that a
  // failure known by then is reported before what the reading may report.
  void CheckFailure();

 private:
  // Reads the choices of the environment and the processor count, once.
  void Decide();
  // Starts the writer on first use, when two stages are wanted and the system gives a thread.
  bool TwoStages();
  void HandleFailure();
  static void StopActive();

  PieceQueue* queue_ = nullptr;  // the running queue, or null: writes go straight to the file
  bool decided_ = false;
  bool wanted_ = false;  // two stages wanted and not yet tried
  int pieceSize_ = 0;    // the test hook's, else 0
  bool queueThisFile_ = true;
  int64_t queuedFileSize_ = kQueuedFileSize;  // 0 with the test hook: every file is queued
};
