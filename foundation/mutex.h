// SPDX-License-Identifier: MIT
// Mutex, MutexLock and CondVar: std::mutex and std::condition_variable with
// Clang's thread-safety attributes, which libstdc++'s types do not carry, so
// that a clang build with -Wthread-safety proves every member marked
// GUARDED_BY(mutex) is touched only with that mutex held. Other compilers
// see plain types. Any thread may use them.
#ifndef IIWGSTRIP_FOUNDATION_MUTEX_H_
#define IIWGSTRIP_FOUNDATION_MUTEX_H_

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define IIWGSTRIP_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define IIWGSTRIP_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) IIWGSTRIP_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY IIWGSTRIP_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) IIWGSTRIP_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) IIWGSTRIP_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) IIWGSTRIP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) IIWGSTRIP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) IIWGSTRIP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) IIWGSTRIP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds `mutex` for its lifetime.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

// Gives `mutex`, held, back for its lifetime: slow work in the middle of a
// locked stretch, the mutex held again however the work ends. To clang the
// destructor of a scope releases whatever its constructor did, hence RELEASE
// where it locks.
class SCOPED_CAPABILITY MutexUnlock {
 public:
  explicit MutexUnlock(Mutex* mutex) RELEASE(mutex) : mutex_(mutex) { mutex_->Unlock(); }
  ~MutexUnlock() RELEASE() { mutex_->Lock(); }
  MutexUnlock(const MutexUnlock&) = delete;
  MutexUnlock& operator=(const MutexUnlock&) = delete;

 private:
  Mutex* const mutex_;
};

// A condition of the state a mutex guards. Wait gives the mutex back while it
// sleeps and holds it again when it returns; it may return without a Signal,
// so callers wait in a loop on their condition. Every Wait on one CondVar
// names the same mutex.
class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();  // still held: the caller's
  }
  void Signal() { condition_.notify_one(); }
  void SignalAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

#endif  // IIWGSTRIP_FOUNDATION_MUTEX_H_
