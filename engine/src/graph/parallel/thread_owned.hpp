#pragma once

#include <pthread.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace tessel::graph::parallel {

// The calling thread's own `T`, made (value-initialised) at the thread's first call and destroyed when the
// thread ends.
//
// A `thread_local` object with a destructor is not used for this: the C library registers its destructor on the
// thread's first use, allocating as it does, and ends the process when that allocation is refused. Here the only
// thread_local is a plain pointer, and the destructor is a POSIX thread key's, made once per type; setting the
// key may be refused as memory is, and then the call throws std::bad_alloc and nothing is kept.
template <typename T>
T& thread_owned() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    if (pthread_key_create(&made, [](void* owned) { delete static_cast<T*>(owned); }) != 0) {
      throw std::runtime_error("internal error: no thread key is left for a thread's own state");
    }
    return made;
  }();
  thread_local T* mine = nullptr;
  if (mine == nullptr) {
    auto made = std::make_unique<T>();
    if (pthread_setspecific(key, made.get()) != 0) throw std::bad_alloc();
    mine = made.release();
  }
  return *mine;
}

}  // namespace tessel::graph::parallel
