#include "extract/output_writer.h"

#include <cstdlib>

#include "extract/piece_queue.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/thread.h"

namespace {

// The writer whose queue runs now; the fatal path stops it before closing the files.
OutputWriter* g_active = nullptr;
PieceQueue* g_activeQueue = nullptr;

bool WritePiece(void* target, const uint8_t* data, int count, int* written, uint32_t* error) {
  if (static_cast<File*>(target)->WriteOnce(data, count, written)) return true;
  *error = GetLastSystemError();
  return false;
}

int EnvironmentNumber(const char* name) {
  char text[32];
  if (!GetEnvironmentValue(name, text, sizeof text)) return 0;
  return std::atoi(text);
}

}  // namespace

OutputWriter::~OutputWriter() {
  if (g_active == this) {
    File::SetBeforeCloseAll(nullptr);
    g_active = nullptr;
    g_activeQueue = nullptr;
  }
  delete queue_;
}

void OutputWriter::StopActive() {
  if (g_activeQueue != nullptr) g_activeQueue->Stop();
  // Whatever still writes after a fatal stop does so on its own thread.
  g_activeQueue = nullptr;
}

void OutputWriter::Decide() {
  if (decided_) return;
  decided_ = true;
  int threads = EnvironmentNumber("KELVOX_EXTRACT_THREADS");
  if (threads == 0) threads = ProcessorCount() >= 2 ? 2 : 1;
  wanted_ = threads >= 2;
  pieceSize_ = EnvironmentNumber("KELVOX_EXTRACT_PIECE");
  if (pieceSize_ > 0) queuedFileSize_ = 0;
}

bool OutputWriter::TwoStages() {
  Decide();
  if (queue_ != nullptr) return queue_ == g_activeQueue;
  if (!wanted_ || g_active != nullptr) return false;
  wanted_ = false;  // one try: a system that gives no thread gets one thread
  PieceQueue* queue = pieceSize_ > 0 ? new PieceQueue(WritePiece, 1, pieceSize_)
                                     : new PieceQueue(WritePiece, kPieceCount, kPieceSize);
  if (!queue->Start()) {
    delete queue;
    return false;
  }
  queue_ = queue;
  g_active = this;
  g_activeQueue = queue;
  File::SetBeforeCloseAll(StopActive);
  return true;
}

void OutputWriter::BeginFile(int64_t size) {
  Decide();
  queueThisFile_ = size >= queuedFileSize_;
}

void OutputWriter::Write(File& file, const uint8_t* data, size_t count) {
  if (count == 0) return;
  if (!queueThisFile_ || !TwoStages()) {
    file.Write(data, static_cast<int>(count));
    return;
  }
  for (;;) {
    size_t taken = queue_->Push(&file, data, count);
    data += taken;
    count -= taken;
    if (count == 0) return;
    HandleFailure();
  }
}

void OutputWriter::Flush() {
  if (queue_ == nullptr || queue_ != g_activeQueue) return;
  while (!queue_->Drain()) HandleFailure();
}

void OutputWriter::CheckFailure() {
  if (queue_ != nullptr && queue_ == g_activeQueue && queue_->Failed()) HandleFailure();
}

// Here, on the decoding thread, the failed write meets the same handling as in File::Write.
void OutputWriter::HandleFailure() {
  PieceFailure failure = queue_->Failure();
  SetLastSystemError(failure.error);
  static_cast<File*>(failure.target)->RecoverWrite(failure.data, failure.count, failure.written);
  queue_->Resume();
}
