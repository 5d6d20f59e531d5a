// File: the one wrapper of an operating-system file handle. Every byte the program reads or
// writes goes through it. It keeps both forms of its name (narrow ANSI and UTF-16) for
// messages, deletion and attributes, and routes read, write, seek and close failures to the
// error reporter, which ends the run; most callers therefore never test for I/O errors.
//
// Every open File is listed in a 256-slot table so that the fatal path can close them all and
// delete the outputs that were still being written (CloseAll).
#pragma once
#include <cstdint>
#include <exception>

#include "platform/time_value.h"
#include "platform/wide_char.h"

class File {
 public:
  static constexpr intptr_t kInvalidHandle = -1;  // INVALID_HANDLE_VALUE, or no descriptor

  File();
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const char* name, const WChar* wideName = nullptr, bool forUpdate = false,
            bool shareWrite = false);
  bool OpenOrReport(const char* name, const WChar* wideName = nullptr);
  bool Create(const char* name, const WChar* wideName = nullptr);
  bool CreateOrReport(const char* name, const WChar* wideName = nullptr);
  bool Close();
  bool Delete();

  int Read(void* buffer, int size);      // 0 at end of file; -1 only with reportErrors off
  int ReadOnce(void* buffer, int size);  // one raw read; -1 on failure
  void Write(const void* buffer, int size);
  // The two halves of Write, for a writer on another thread: one system call that reports
  // nothing (false on failure, with *written what it did write; safe on any thread), and the
  // failure's handling on the reporting thread: the retry question, the step back over the
  // failed call's bytes and the next tries, or the end of the run.
  bool WriteOnce(const void* buffer, int size, int* written);
  void RecoverWrite(const void* buffer, int size, int written);
  bool Seek(int64_t offset, int origin);     // origin: 0 start, 1 current, 2 end
  bool TrySeek(int64_t offset, int origin);
  int64_t Tell();
  int64_t Length();
  void Preallocate(int64_t size);
  // Preallocate where the system gains from it (see FileOsCalls::sizeAheadPays).
  void Reserve(int64_t size);
  bool Truncate();
  uint8_t GetByte();
  bool SetTimes(const TimeValue* modification, const TimeValue* creation,
                const TimeValue* access);
  // The three times as UTC FILETIMEs exactly as the system reported them (restoring a host
  // file's times after writing its stream).
  bool SetRawTimes(uint64_t creation, uint64_t access, uint64_t modification);
  bool SetAttributes(uint32_t attributes);
  bool IsDevice();
  // Where the file holds data from from on: the first stretch [*start, *end); before it lies a
  // hole that reads as zeros (sparse files). Without that knowledge, from and INT64_MAX.
  void DataRange(int64_t from, int64_t* start, int64_t* end);
  bool IsOpen() const;

  // Reads go through a buffer of kReadAheadSize bytes from now on: many small reads (block
  // headers) and seeks inside what was read then cost no system call. Large reads still go
  // straight to the caller's buffer.
  void EnableReadAhead();
  static constexpr int kReadAheadSize = 65536;

  // Closes every listed file, deleting those created here; used by the fatal path.
  static bool CloseAll();
  // Called first by CloseAll (null: nothing): stops a writer on another thread, so that no
  // write races the closing.
  static void SetBeforeCloseAll(void (*stopWriters)());

  const char* Name() const { return name_; }
  const WChar* WideName() const { return wideName_; }

  bool createdHere = false;
  bool reportErrors = true;
  bool shareWrite = false;
  uint32_t closeCount = 0;

 private:
  void StoreNames(const char* name, const WChar* wideName);
  void Register();
  void Unregister();
  int ReadBuffered(void* buffer, int size);
  // Forgets the buffered bytes, putting the system's position where the caller's is.
  bool DropReadAhead();

  intptr_t handle_;  // HANDLE on Windows, a descriptor on POSIX; kInvalidHandle when closed

  // The read-ahead buffer (null unless enabled). While aheadValid_, it holds aheadFill_ bytes
  // of the file from aheadStart_, the caller's position is aheadStart_ + aheadPos_ and the
  // system's position is aheadStart_ + aheadFill_.
  uint8_t* ahead_ = nullptr;
  bool aheadValid_ = false;
  int64_t aheadStart_ = 0;
  int aheadFill_ = 0;
  int aheadPos_ = 0;
  char name_[kNameUnits];
  WChar wideName_[kNameUnits];
};

// Restores the position of a file when it goes out of scope, unless the file was closed (or
// closed and reopened) in between.
class SavedPosition {
 public:
  explicit SavedPosition(File& file)
      : file_(file), position_(file.Tell()), closeCount_(file.closeCount) {}
  ~SavedPosition() noexcept(false) {
    // A fatal error already unwinding leaves the position alone.
    if (std::uncaught_exceptions() == 0 && file_.closeCount == closeCount_)
      file_.Seek(position_, 0);
  }
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;

 private:
  File& file_;
  int64_t position_;
  uint32_t closeCount_;
};
