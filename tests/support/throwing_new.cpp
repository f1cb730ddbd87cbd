// A preload library for tests of the process entries: it replaces the global operator new so that an allocation
// fails the way it does when memory runs out, without exhausting anything. Configured by the environment:
//   THROWING_NEW_FROM_BYTES=N      every request of N bytes or more throws std::bad_alloc (the nothrow forms
//                                  return null); unset, nothing fails
//   THROWING_NEW_OFF_MAIN_THREAD=1 only requests made on threads other than the process's first one fail
// Requests below the bound, and all requests of the first thread under the second setting, go to malloc.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

struct Settings {
  bool armed = false;
  std::size_t from_bytes = 0;
  bool off_main_thread = false;
};

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    if (const char* bytes = std::getenv("THROWING_NEW_FROM_BYTES")) {
      s.armed = true;
      s.from_bytes = std::strtoull(bytes, nullptr, 10);
    }
    const char* off_main = std::getenv("THROWING_NEW_OFF_MAIN_THREAD");
    s.off_main_thread = off_main != nullptr && off_main[0] == '1';
    return s;
  }();
  return read;
}

bool refused(std::size_t size) {
  const Settings& s = settings();
  if (!s.armed || size < s.from_bytes) return false;
  if (s.off_main_thread && ::syscall(SYS_gettid) == ::getpid()) return false;
  return true;
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (refused(size)) return nullptr;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* memory = nullptr;
  return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* memory = allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocate_or_throw(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(align));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
