// File times and timespec on POSIX.
#include "platform/file_time_posix.h"

namespace {

// FILETIME of the Unix epoch, in 100-ns units since 1601-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;

}  // namespace

// Parts below 100 ns are dropped: tv_sec 1 with tv_nsec 250 gives the epoch constant plus
// 10000002.
uint64_t ToFileTime(const timespec& ts) {
  return kUnixEpochFileTime + static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec) * 10000000 +
                                                    ts.tv_nsec / 100);
}

timespec ToTimespec(const uint64_t* fileTime) {
  timespec ts;
  if (fileTime == nullptr) {
    ts.tv_sec = 0;
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  int64_t units = static_cast<int64_t>(*fileTime - kUnixEpochFileTime);
  int64_t seconds = units / 10000000;
  int64_t rest = units % 10000000;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder; borrowing a
  // second keeps tv_nsec in range: -5 units give -1 s and 999999500 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}
