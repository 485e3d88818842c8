// Scoped lock over an engine mutex that exists only in a threaded engine:
// a null mutex pointer means the engine runs on one thread and needs none.
#pragma once

#include "engine/thread/ka_pthread.h"

class EngineLock {
 public:
  explicit EngineLock(ka::KaPthreadMutex* mutex) : mutex_(mutex) {
    if (mutex_) ka::pthread_mutex_lock(mutex_);
  }
  ~EngineLock() {
    if (mutex_) ka::pthread_mutex_unlock(mutex_);
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  ka::KaPthreadMutex* mutex_;
};
