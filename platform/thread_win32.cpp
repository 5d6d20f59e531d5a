/*
 * Implements the thread.h types on Win32. Mutex builds a critical section inside its storage
 * bytes. Event keeps an auto-reset event handle in the first bytes of its storage.
 * WorkerThread::Start passes body and context to CreateThread in a process-heap block that the new
 * thread frees once body returns, and Join waits for the thread and closes its handle.
 */
#include <windows.h>

#include "platform/thread.h"

namespace {
struct StartInfo {
  void (*body)(void*);
  void* context;
};

DWORD WINAPI RunBody(void* raw) {
  StartInfo* info = static_cast<StartInfo*>(raw);
  info->body(info->context);
  // The thread frees the block itself; Start frees it only when CreateThread fails.
  HeapFree(GetProcessHeap(), 0, info);
  return 0;
}

// Reads the storage bytes as the event's HANDLE.
HANDLE& EventHandle(unsigned char* storage) { return *reinterpret_cast<HANDLE*>(storage); }
}  // namespace

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

Mutex::Mutex() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof storage_, "mutex storage");
  InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}
Mutex::~Mutex() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void Mutex::Lock() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void Mutex::Unlock() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

// An auto-reset event is exactly the kept, one-waiter wake-up the header describes.
Event::Event() { EventHandle(storage_) = CreateEventA(nullptr, FALSE, FALSE, nullptr); }
Event::~Event() { CloseHandle(EventHandle(storage_)); }
void Event::Set() { SetEvent(EventHandle(storage_)); }
// Waits with no timeout; the auto-reset event clears itself as the wait returns.
void Event::Wait() { WaitForSingleObject(EventHandle(storage_), INFINITE); }

bool WorkerThread::Start(void (*body)(void*), void* context) {
  if (running_) return false;
  StartInfo* info = static_cast<StartInfo*>(HeapAlloc(GetProcessHeap(), 0, sizeof(StartInfo)));
  if (info == nullptr) return false;
  info->body = body;
  info->context = context;
  HANDLE thread = CreateThread(nullptr, 0, RunBody, info, 0, nullptr);
  if (thread == nullptr) {
    HeapFree(GetProcessHeap(), 0, info);
    return false;
  }
  handle_ = thread;
  running_ = true;
  return true;
}

void WorkerThread::Join() {
  if (!running_) return;
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  // Clearing both fields lets Start run a new thread.
  handle_ = nullptr;
  running_ = false;
}
