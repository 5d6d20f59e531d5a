/*
 * Implements the thread.h types on pthreads. Mutex and Event build their pthread objects inside
 * the class's fixed byte storage, each size checked by a static_assert. Event pairs a mutex, a
 * condition and a set flag, so a Set made before any Wait is kept and the next Wait consumes it.
 * WorkerThread::Start hands body and context to the new thread in a heap block, and Join waits for
 * the thread and frees its pthread_t; Start must be followed by Join before it will start another
 * thread.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <new>

#include "platform/thread.h"

namespace {
struct EventState {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool set;
};
}  // namespace

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

Mutex::Mutex() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof storage_, "mutex storage");
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), nullptr);
}
Mutex::~Mutex() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void Mutex::Lock() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void Mutex::Unlock() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

Event::Event() {
  static_assert(sizeof(EventState) <= sizeof storage_, "event storage");
  // Placement new puts the EventState in the storage bytes.
  EventState* e = new (storage_) EventState;
  pthread_mutex_init(&e->mutex, nullptr);
  pthread_cond_init(&e->cond, nullptr);
  e->set = false;
}

Event::~Event() {
  EventState* e = reinterpret_cast<EventState*>(storage_);
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
}

void Event::Set() {
  EventState* e = reinterpret_cast<EventState*>(storage_);
  pthread_mutex_lock(&e->mutex);
  e->set = true;
  pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
}

void Event::Wait() {
  EventState* e = reinterpret_cast<EventState*>(storage_);
  pthread_mutex_lock(&e->mutex);
  while (!e->set) pthread_cond_wait(&e->cond, &e->mutex);
  e->set = false;
  pthread_mutex_unlock(&e->mutex);
}

namespace {
struct StartInfo {
  void (*body)(void*);
  void* context;
};

void* RunBody(void* raw) {
  // Copies the start data and frees it before body runs, so body never needs the heap block.
  StartInfo info = *static_cast<StartInfo*>(raw);
  delete static_cast<StartInfo*>(raw);
  info.body(info.context);
  return nullptr;
}
}  // namespace

bool WorkerThread::Start(void (*body)(void*), void* context) {
  // A second Start while a thread runs returns false and starts nothing.
  if (running_) return false;
  pthread_t* thread = new pthread_t;
  StartInfo* info = new StartInfo{body, context};
  // The new thread inherits the signal mask: every signal blocked while it starts.
  sigset_t all, saved;
  sigfillset(&all);
  // The new thread inherits every signal blocked; the caller's own mask is restored right after
  // creation.
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  int failed = pthread_create(thread, nullptr, RunBody, info);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // On failure both blocks are freed and running_ stays false.
  if (failed != 0) {
    delete info;
    delete thread;
    return false;
  }
  handle_ = thread;
  running_ = true;
  return true;
}

void WorkerThread::Join() {
  if (!running_) return;
  pthread_t* thread = static_cast<pthread_t*>(handle_);
  pthread_join(*thread, nullptr);
  delete thread;
  handle_ = nullptr;
  running_ = false;
}
