// The few threading pieces extraction needs: a worker thread, a mutex and an auto-reset event.
// Not the C++ runtime's: the Windows installer is built without its thread support, and these
// map straight onto the system's calls (pthreads; CreateThread, critical sections and events,
// which Windows XP has, where condition variables came only with Vista).
#pragma once
#include <cstddef>

// The processors the system lets this process use; at least 1.
int ProcessorCount();

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  alignas(16) unsigned char storage_[64];
};

// Set wakes one Wait, now or later: a Set with nobody waiting is kept until the next Wait. One
// thread waits on an event; callers wait in a loop that tests their condition under a Mutex.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set();
  void Wait();

 private:
  alignas(16) unsigned char storage_[128];
};

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Join(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Runs body(context) on a new thread; false when the system cannot start one. The thread
  // takes no signals (POSIX): a break stays with the thread that acts on it.
  bool Start(void (*body)(void*), void* context);
  // Waits for the thread to end; nothing when none runs.
  void Join();
  bool Running() const { return running_; }

 private:
  void* handle_ = nullptr;
  bool running_ = false;
};
