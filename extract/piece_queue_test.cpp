// The extraction writer's queue: bytes reach each target whole and in order whatever the piece
// size, the producer never gets more than the pool's pieces ahead of the writer, and a failed
// write stops both sides until the failed piece is dealt with.
#include "extract/piece_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

std::string Sample(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// The writer's side of a test: what reached each target, and the test's rules for failing.
struct Recorder {
  std::string out[2];
  std::atomic<int> piecesWritten{0};
  int failAtPiece = -1;      // the write of this piece (counted from 0) fails once
  int failedCalls = 0;
  std::atomic<int> pushesReturned{0};  // the bound test's producer counts its Push calls
  int bound = 0;                       // the most pieces the producer may be ahead, 0: unchecked
  std::atomic<bool> overBound{false};
  std::atomic<bool> gateOpen{true};    // the first write waits until it opens
};
Recorder* g_recorder = nullptr;

bool RecordPiece(void* target, const uint8_t* data, int count, int* written, uint32_t* error) {
  Recorder& r = *g_recorder;
  while (!r.gateOpen.load()) std::this_thread::yield();
  if (r.bound > 0 && r.pushesReturned.load() - r.piecesWritten.load() > r.bound)
    r.overBound = true;
  if (r.piecesWritten.load() == r.failAtPiece && r.failedCalls == 0) {
    ++r.failedCalls;
    // Part of the piece went out before the failure, as on a disk that fills mid-write.
    int part = count / 2;
    r.out[*static_cast<int*>(target)].append(reinterpret_cast<const char*>(data),
                                              static_cast<size_t>(part));
    *written = part;
    *error = 28;
    return false;
  }
  r.out[*static_cast<int*>(target)].append(reinterpret_cast<const char*>(data),
                                            static_cast<size_t>(count));
  ++r.piecesWritten;
  return true;
}

class PieceQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { g_recorder = &recorder_; }
  void TearDown() override { g_recorder = nullptr; }
  Recorder recorder_;
  int targets_[2] = {0, 1};
};

struct OrderCase {
  int pieceCount;
  int pieceSize;
  size_t chunk;  // the producer's write size
};

class PieceQueueOrderTest : public PieceQueueTest,
                            public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PieceQueueOrderTest, EveryTargetGetsItsBytesInOrder) {
  const OrderCase& c = GetParam();
  std::string data[2] = {Sample(30000, 1), Sample(17001, 2)};
  PieceQueue queue(RecordPiece, c.pieceCount, c.pieceSize);
  ASSERT_TRUE(queue.Start());
  size_t at[2] = {0, 0};
  // Writes alternate between the two targets, as files follow each other in one queue.
  for (int t = 0; at[0] < data[0].size() || at[1] < data[1].size(); t ^= 1) {
    size_t n = std::min(c.chunk, data[t].size() - at[t]);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data[t].data()) + at[t];
    ASSERT_EQ(queue.Push(&targets_[t], p, n), n);
    at[t] += n;
  }
  ASSERT_TRUE(queue.Drain());
  EXPECT_EQ(recorder_.out[0], data[0]);
  EXPECT_EQ(recorder_.out[1], data[1]);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PieceQueueOrderTest,
                         ::testing::Values(OrderCase{1, 5, 3},        // every piece waits
                                           OrderCase{1, 7, 4096},     // writes split in pieces
                                           OrderCase{8, 4096, 1000},  // pieces partly filled
                                           OrderCase{3, 1000, 65536}));

// The producer runs on its own thread; the first write waits until the producer is as far
// ahead as the pool allows, and every write checks that it got no further.
struct BoundRun {
  PieceQueue* queue;
  Recorder* recorder;
  int* target;
  std::string data;
  int pieceSize;
};

void ProduceOnePieceAtATime(void* raw) {
  BoundRun& run = *static_cast<BoundRun*>(raw);
  for (size_t at = 0; at < run.data.size(); at += static_cast<size_t>(run.pieceSize)) {
    if (run.recorder->pushesReturned.load() == run.recorder->bound)
      run.recorder->gateOpen = true;
    run.queue->Push(run.target, reinterpret_cast<const uint8_t*>(run.data.data()) + at,
                    static_cast<size_t>(run.pieceSize));
    ++run.recorder->pushesReturned;
  }
  run.recorder->gateOpen = true;
}

TEST_F(PieceQueueTest, TheProducerStaysWithinThePool) {
  const int kPieces = 3, kSize = 16;
  recorder_.bound = kPieces;
  recorder_.gateOpen = false;
  PieceQueue queue(RecordPiece, kPieces, kSize);
  ASSERT_TRUE(queue.Start());
  BoundRun run{&queue, &recorder_, &targets_[0], Sample(kSize * 200, 3), kSize};
  WorkerThread producer;
  ASSERT_TRUE(producer.Start(ProduceOnePieceAtATime, &run));
  producer.Join();
  ASSERT_TRUE(queue.Drain());
  EXPECT_FALSE(recorder_.overBound.load());
  EXPECT_EQ(recorder_.out[0], run.data);
}

TEST_F(PieceQueueTest, AFailedWriteStopsBothSidesUntilResumed) {
  const int kSize = 10;
  std::string data = Sample(kSize * 12, 4);
  recorder_.failAtPiece = 3;
  PieceQueue queue(RecordPiece, 2, kSize);
  ASSERT_TRUE(queue.Start());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  size_t taken = queue.Push(&targets_[0], bytes, data.size());
  // Taken: the three written pieces, the failed one and at most the one behind it.
  ASSERT_LT(taken, data.size());
  EXPECT_GE(taken, static_cast<size_t>(4 * kSize));
  EXPECT_LE(taken, static_cast<size_t>(5 * kSize));
  EXPECT_EQ(queue.Push(&targets_[0], bytes + taken, data.size() - taken), 0u);
  EXPECT_FALSE(queue.Drain());
  EXPECT_TRUE(queue.Failed());
  EXPECT_EQ(recorder_.piecesWritten.load(), 3);

  PieceFailure failure = queue.Failure();
  EXPECT_EQ(failure.target, &targets_[0]);
  EXPECT_EQ(failure.count, kSize);
  EXPECT_EQ(failure.written, kSize / 2);
  EXPECT_EQ(failure.error, 28u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(failure.data), kSize),
            data.substr(3 * kSize, kSize));
  // The caller finishes the failed piece, as a retry would, and the writer goes on.
  recorder_.out[0].append(data, 3 * kSize + kSize / 2, kSize - kSize / 2);
  queue.Resume();
  EXPECT_FALSE(queue.Failed());
  ASSERT_EQ(queue.Push(&targets_[0], bytes + taken, data.size() - taken), data.size() - taken);
  ASSERT_TRUE(queue.Drain());
  EXPECT_EQ(recorder_.out[0], data);
}

TEST_F(PieceQueueTest, StopDropsWhatIsQueuedAndALaterStopIsHarmless) {
  recorder_.gateOpen = false;
  PieceQueue queue(RecordPiece, 4, 8);
  ASSERT_TRUE(queue.Start());
  std::string data = Sample(32, 5);
  ASSERT_EQ(queue.Push(&targets_[0], reinterpret_cast<const uint8_t*>(data.data()), 32), 32u);
  recorder_.gateOpen = true;
  queue.Stop();
  queue.Stop();
  EXPECT_LE(recorder_.out[0].size(), 32u);
  EXPECT_EQ(recorder_.out[0], data.substr(0, recorder_.out[0].size()));
}

}  // namespace
