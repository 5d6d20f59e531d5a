// File: the logic over the platform's file calls (file_os.h): the open-file table, name
// storage, error reporting and the retry and fallback rules of reads, writes and seeks.
#include "platform/file.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/failure_hook.h"
#include "platform/file_os.h"
#include "platform/file_system.h"
#include "platform/heap.h"

namespace {

constexpr int kTableSlots = 256;
// Fixed table of open files for CloseAll; an empty slot is null.
File* g_openFiles[kTableSlots];
// Read by Close, which keeps a file whose close failed in its slot while this count is above zero.
int g_closeAllDepth = 0;  // > 0 while CloseAll runs
void (*g_beforeCloseAll)() = nullptr;

// A pipe or device that rejects a large read request is read in pieces of this size.
constexpr int kDeviceReadPiece = 20000;

}  // namespace

File::File() : handle_(kInvalidHandle) {
  name_[0] = 0;
  wideName_[0] = 0;
}

File::~File() {
  if (handle_ != kInvalidHandle) {
    // Switching off reporting makes Close and Delete return their result instead of calling
    // FailClose.
    reportErrors = false;  // a destructor must not end the process
    if (createdHere)
      Delete();
    else
      Close();
  }
  // A handle whose close failed during CloseAll keeps its slot; never leave it dangling.
  Unregister();
  // ahead_ is null unless read-ahead was enabled.
  HeapRelease(ahead_);
}

void File::EnableReadAhead() {
  if (ahead_ == nullptr) ahead_ = static_cast<uint8_t*>(HeapAllocate(kReadAheadSize));
}

bool File::DropReadAhead() {
  if (!aheadValid_) return true;
  aheadValid_ = false;
  if (aheadPos_ == aheadFill_) return true;
  // The system stands at aheadStart_ + aheadFill_, while the caller stands at aheadStart_ +
  // aheadPos_. For example, with a start of 1000, a fill of 65536 and a position of 10, the system
  // is moved back to 1010. When the buffer is used up, the two positions are the same and no seek
  // is made.
  return FileOs().seek(handle_, aheadStart_ + aheadPos_, 0);
}

int File::ReadBuffered(void* buffer, int size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int total = 0;
  while (size > 0) {
    if (aheadValid_ && aheadPos_ < aheadFill_) {
      int n = aheadFill_ - aheadPos_;
      if (n > size) n = size;
      std::memcpy(out, ahead_ + aheadPos_, static_cast<size_t>(n));
      aheadPos_ += n;
      out += n;
      total += n;
      size -= n;
      continue;
    }
    // The buffer is used up, so the system's position is the caller's.
    int64_t start = aheadValid_ ? aheadStart_ + aheadFill_ : -1;
    // A read of at least a whole buffer goes straight to the caller's memory. This is right
    // because the system position already equals the caller's.
    if (size >= kReadAheadSize) {
      aheadValid_ = false;
      int n = ReadOnce(out, size);
      // Bytes already copied from the buffer are returned even when the read fails; -1 comes back
      // only when nothing was delivered.
      if (n < 0) return total > 0 ? total : -1;
      return total + n;
    }
    if (start < 0 && !FileOs().tell(handle_, &start)) return total > 0 ? total : -1;
    int n = ReadOnce(ahead_, kReadAheadSize);
    if (n < 0) {
      aheadValid_ = false;
      return total > 0 ? total : -1;
    }
    aheadValid_ = true;
    aheadStart_ = start;
    aheadFill_ = n;
    aheadPos_ = 0;
    // At the end of the file the buffer is valid but empty, and the bytes gathered so far are
    // returned.
    if (n == 0) break;
  }
  return total;
}

void File::Register() {
  for (File*& slot : g_openFiles) {
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
  // All slots taken: the file works normally but CloseAll will not see it.
}

void File::Unregister() {
  for (File*& slot : g_openFiles) {
    if (slot == this) {
      slot = nullptr;
      return;
    }
  }
}

void File::StoreNames(const char* name, const WChar* wideName) {
  if (wideName != nullptr) {
    WideCopyN(wideName_, wideName, kNameUnits - 1);
    wideName_[kNameUnits - 1] = 0;
  } else {
    wideName_[0] = 0;
  }
  if (name != nullptr && name[0] != 0) {
    std::strncpy(name_, name, kNameUnits - 1);
    name_[kNameUnits - 1] = 0;
  } else if (wideName_[0] != 0) {
    // With no narrow name, the narrow form is converted from the wide one; a failed conversion
    // leaves it empty.
    if (!WideToAnsi(wideName_, name_, kNameUnits)) name_[0] = 0;
    name_[kNameUnits - 1] = 0;
  } else {
    name_[0] = 0;
  }
}

bool File::Open(const char* name, const WChar* wideName, bool forUpdate, bool shareWrite) {
  // While links are guarded, a file is never opened for writing through a linked folder.
  if (forUpdate && CrossesLink(name, wideName)) return false;
  intptr_t handle =
      FileOs().open(name, wideName, forUpdate, shareWrite || this->shareWrite);
  // An opened file is closed, never deleted, by the destructor and by CloseAll.
  createdHere = false;
  if (handle == kInvalidHandle) return false;
  handle_ = handle;
  StoreNames(name, wideName);
  Register();
  return true;
}

bool File::OpenOrReport(const char* name, const WChar* wideName) {
  if (Open(name, wideName, false, false)) return true;
  Failures().openFailed(name);
  return false;
}

bool File::Create(const char* name, const WChar* wideName) {
  // createdHere is set before the attempt, so a file made here is deleted, not just closed, on the
  // fatal path.
  createdHere = true;
  StoreNames(name, wideName);
  bool guarded = LinksGuarded();
  // Replacing was decided before this call; a link is replaced, not written through. Where the
  // create call itself refuses a link, one is looked for only after a refusal.
  auto removeLink = [&] {
    uint32_t attributes = GetAttributes(name, wideName);
    if (attributes == kInvalidAttributes || !(attributes & kAttributeLink)) return false;
    RemoveLink(name, wideName);
    return true;
  };
  // Where create refuses links (POSIX), the first create fails on a link, the link is removed and
  // create is tried once more. Where create follows links, the link is removed before the only
  // attempt.
  bool refusesLinks = FileOs().createRefusesLinks;
  if (guarded) {
    if (CrossesLink(name, wideName)) return false;
    if (!refusesLinks) removeLink();
  }
  handle_ = FileOs().create(name, wideName, guarded);
  if (handle_ == kInvalidHandle && guarded && refusesLinks && removeLink())
    handle_ = FileOs().create(name, wideName, guarded);
  if (handle_ == kInvalidHandle) return false;
  Register();
  return true;
}

bool File::CreateOrReport(const char* name, const WChar* wideName) {
  if (Create(name, wideName)) return true;
  Failures().createFailed(name);
  return false;
}

bool File::Close() {
  ++closeCount;
  aheadValid_ = false;
  if (handle_ == kInvalidHandle) return true;
  bool closed = FileOs().close(handle_);
  // During CloseAll a handle that would not close keeps its slot, so CloseAll can tell.
  if (closed || g_closeAllDepth == 0) Unregister();
  handle_ = kInvalidHandle;
  // The handle is cleared before FailClose, so unwinding or the destructor never closes it twice.
  if (!closed && reportErrors) FailClose(name_);
  return closed;
}

bool File::Delete() {
  // The handle is closed before deletion by name; the result is that of the deletion alone.
  if (handle_ != kInvalidHandle) Close();
  return DeleteByName(name_, wideName_);
}

int File::Read(void* buffer, int size) {
  int read = ahead_ != nullptr ? ReadBuffered(buffer, size) : ReadOnce(buffer, size);
  // With reportErrors on, a failed read ends the run here, so callers only see -1 when reporting
  // is off.
  if (read == -1 && reportErrors) FailRead(name_);
  return read;
}

int File::ReadOnce(void* buffer, int size) {
  int done = 0;
  if (FileOs().read(handle_, buffer, size, &done)) return done;
  // A device that rejects a large request gets one more try with 20000 bytes, and the caller
  // receives fewer bytes than it asked for.
  if (IsDevice() && size > kDeviceReadPiece) return ReadOnce(buffer, kDeviceReadPiece);
  return -1;
}

void File::Write(const void* buffer, int size) {
  if (size == 0) return;
  // After buffered reads, the system position must be moved back to the caller's before writing,
  // or the bytes would land after the read-ahead.
  if (!DropReadAhead() && reportErrors) FailSeek(name_);
  int written = 0;
  // A short but successful write is not an error.
  if (!WriteOnce(buffer, size, &written)) RecoverWrite(buffer, size, written);
}

bool File::WriteOnce(const void* buffer, int size, int* written) {
  *written = 0;
  return FileOs().write(handle_, buffer, size, written);
}

void File::RecoverWrite(const void* buffer, int size, int written) {
  for (;;) {
    // With reporting off, a failed write is dropped without a retry or an end to the run.
    if (!reportErrors) return;
    if (!Failures().askWriteRetry(name_)) FailWrite(name_);
    // Step back over what the failed call did write, so nothing is written twice.
    if (written > 0 && written < size) Seek(Tell() - written, 0);
    if (WriteOnce(buffer, size, &written)) return;
  }
}

bool File::TrySeek(int64_t offset, int origin) {
  if (handle_ == kInvalidHandle) return true;
  // A negative offset from the current position or the end is turned into an absolute one. For
  // example, -10 from the end of a 100-byte file becomes 90 from the start.
  if (offset < 0 && origin != 0) {
    offset += origin == 1 ? Tell() : Length();
    origin = 0;
  }
  if (aheadValid_) {
    // A relative move must be measured from the caller's position, not the system's, which stands
    // at the buffer's end.
    if (origin == 1) {
      offset += aheadStart_ + aheadPos_;
      origin = 0;
    }
    // A target inside the buffer, including its end, only moves aheadPos_. For example, with a
    // start of 4096 and a fill of 65536, a seek to 5000 sets aheadPos_ to 904.
    if (origin == 0 && offset >= aheadStart_ && offset <= aheadStart_ + aheadFill_) {
      aheadPos_ = static_cast<int>(offset - aheadStart_);
      return true;
    }
    aheadValid_ = false;
  }
  return FileOs().seek(handle_, offset, origin);
}

bool File::Seek(int64_t offset, int origin) {
  if (TrySeek(offset, origin)) return true;
  if (reportErrors) FailSeek(name_);
  return false;
}

int64_t File::Tell() {
  if (aheadValid_) return aheadStart_ + aheadPos_;
  int64_t position = 0;
  if (FileOs().tell(handle_, &position)) return position;
  if (reportErrors) FailSeek(name_);
  return -1;
}

int64_t File::Length() {
  // SavedPosition restores the caller's position when Length returns.
  SavedPosition saved(*this);
  Seek(0, 2);
  return Tell();
}

void File::Preallocate(int64_t size) {
  // Moving past the end and truncating there sets the length; if the move fails, the file is left
  // as it was.
  if (TrySeek(size, 0)) {
    Truncate();
    Seek(0, 0);
  }
}

void File::Reserve(int64_t size) {
  if (FileOs().sizeAheadPays) Preallocate(size);
}

bool File::Truncate() { return DropReadAhead() && FileOs().setEnd(handle_); }

uint8_t File::GetByte() {
  uint8_t byte = 0;
  // At the end of the file, or on an unreported failure, the byte stays 0.
  Read(&byte, 1);
  return byte;
}

bool File::SetTimes(const TimeValue* modification, const TimeValue* creation,
                    const TimeValue* access) {
  uint64_t m = 0, c = 0, a = 0;
  bool hasM = modification != nullptr && modification->IsPresent();
  bool hasC = creation != nullptr && creation->IsPresent();
  bool hasA = access != nullptr && access->IsPresent();
  if (hasM) m = modification->ToFileTime();
  if (hasC) c = creation->ToFileTime();
  if (hasA) a = access->ToFileTime();
  // A time that is absent is passed as null, which leaves that time unchanged.
  return FileOs().setTimes(handle_, hasC ? &c : nullptr, hasA ? &a : nullptr,
                           hasM ? &m : nullptr);
}

bool File::SetRawTimes(uint64_t creation, uint64_t access, uint64_t modification) {
  return FileOs().setTimes(handle_, &creation, &access, &modification);
}

bool File::SetAttributes(uint32_t attributes) {
  return SetAttributesByName(name_, wideName_, attributes);
}

bool File::IsDevice() { return handle_ != kInvalidHandle && FileOs().isDevice(handle_); }

void File::DataRange(int64_t from, int64_t* start, int64_t* end) {
  FileOs().dataRange(handle_, from, start, end);
}

bool File::IsOpen() const { return handle_ != kInvalidHandle; }

void File::SetBeforeCloseAll(void (*stopWriters)()) { g_beforeCloseAll = stopWriters; }

bool File::CloseAll() {
  // The hook runs before any close, so a writer thread is stopped before its handle goes away.
  if (g_beforeCloseAll != nullptr) g_beforeCloseAll();
  ++g_closeAllDepth;
  bool all = true;
  for (File*& slot : g_openFiles) {
    File* file = slot;
    if (file == nullptr) continue;
    // A failure here is returned, not reported, so the fatal path does not loop back into itself.
    file->reportErrors = false;  // nothing here may report or end the process again
    bool done = file->createdHere ? file->Delete() : file->Close();
    // A file whose close or delete failed keeps its slot and makes the result false.
    if (done)
      slot = nullptr;
    else
      all = false;
  }
  --g_closeAllDepth;
  return all;
}
