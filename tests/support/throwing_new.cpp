// A preload library for tests of the process entries: it replaces the global operator new so that an allocation
// fails the way it does when memory runs out, without exhausting anything. Configured by the environment:
//   THROWING_NEW_FROM_BYTES=N      every request of N bytes or more throws std::bad_alloc (the nothrow forms
//                                  return null); unset, nothing fails
//   THROWING_NEW_OFF_MAIN_THREAD=1 only requests made on threads other than the process's first one fail
//   THROWING_NEW_AT=N              the Nth request of the process (from 1, counted over all its threads) fails,
//                                  whatever its size; with THROWING_NEW_AT_ON=1 every request from the Nth on;
//                                  with THROWING_NEW_FROM_MAIN=1 requests are counted from the start of main,
//                                  after the static initialisation that no program can answer a refusal in
//   THROWING_NEW_AFTER_THREAD=K    the first request the starting thread makes after the Kth thread start of the
//                                  process (from 1) fails: the step that lists a thread it has just started
//   THROWING_NEW_ON_THREAD=K       the first request the Kth thread started by the process makes fails: a thread's
//                                  body that cannot let a fault out
//   THROWING_NEW_REFUSE_THREADS_FROM=K
//                                  the Kth thread start of the process (from 1) and every later one fail with
//                                  EAGAIN, as under an exhausted thread or process limit
//   THROWING_NEW_COUNT_TO=PATH     "<requests> <thread starts>" of the process so far are written to PATH at each
//                                  thread start and when it exits (a process that leaves through _exit keeps the
//                                  last thread start's), so that a sweep knows where to stop
//   THROWING_NEW_REFUSE_TLS_DESTRUCTORS=1
//                                  registering a thread_local object's destructor after main has started ends the
//                                  process as the C library does when the allocation it makes for that is
//                                  refused: such an object is first touched on a thread at any point of a run,
//                                  and no program can answer that refusal
//   THROWING_NEW_TRACE_ABORT=1     a process ended by SIGABRT or SIGSEGV first writes its frames to standard error
//                                  (one "binary(+offset)" a line, between "abort frames:" and "end of frames"),
//                                  so that a sweep can group its aborts by where they start
// Requests below the bound, and all requests of the first thread under the second setting, go to malloc.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

struct Settings {
  bool armed = false;
  std::size_t from_bytes = 0;
  bool off_main_thread = false;
  std::uint64_t at = 0;  // 0: no request is refused by its number
  bool at_on = false;
  std::uint64_t after_thread = 0;  // 0: no request is refused after a thread start
  std::uint64_t on_thread = 0;     // 0: no thread's first request is refused
  std::uint64_t refuse_threads_from = 0;  // 0: every thread start goes to the system
  bool from_main = false;
  bool refuse_tls_destructors = false;
};

std::atomic<std::uint64_t> requests{0};
std::atomic<std::uint64_t> thread_starts{0};
std::atomic<bool> main_started{false};
thread_local bool refuse_next = false;

// Written with plain system calls: the process is leaving, and nothing here may allocate.
void write_count() {
  const char* path = std::getenv("THROWING_NEW_COUNT_TO");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%llu %llu\n", static_cast<unsigned long long>(requests.load()),
                                   static_cast<unsigned long long>(thread_starts.load()));
  if (length > 0) (void)!::write(fd, text, static_cast<std::size_t>(length));
  ::close(fd);
}

// Runs in the dying process: only calls that do not allocate (the frames were walked once at start-up, which
// loads the unwinder before anything can fail).
void write_frames(int signal_number) {
  static const char head[] = "abort frames:\n";
  static const char tail[] = "end of frames\n";
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  (void)!::write(2, head, sizeof head - 1);
  ::backtrace_symbols_fd(frames, count, 2);
  (void)!::write(2, tail, sizeof tail - 1);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void trace_aborts() {
  void* frames[4];
  (void)::backtrace(frames, 4);
  ::signal(SIGABRT, write_frames);
  ::signal(SIGSEGV, write_frames);
}

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    if (const char* bytes = std::getenv("THROWING_NEW_FROM_BYTES")) {
      s.armed = true;
      s.from_bytes = std::strtoull(bytes, nullptr, 10);
    }
    const char* off_main = std::getenv("THROWING_NEW_OFF_MAIN_THREAD");
    s.off_main_thread = off_main != nullptr && off_main[0] == '1';
    if (const char* at = std::getenv("THROWING_NEW_AT")) s.at = std::strtoull(at, nullptr, 10);
    const char* at_on = std::getenv("THROWING_NEW_AT_ON");
    s.at_on = at_on != nullptr && at_on[0] == '1';
    if (const char* after = std::getenv("THROWING_NEW_AFTER_THREAD")) s.after_thread = std::strtoull(after, nullptr, 10);
    if (const char* on = std::getenv("THROWING_NEW_ON_THREAD")) s.on_thread = std::strtoull(on, nullptr, 10);
    if (const char* from = std::getenv("THROWING_NEW_REFUSE_THREADS_FROM"))
      s.refuse_threads_from = std::strtoull(from, nullptr, 10);
    const char* from_main = std::getenv("THROWING_NEW_FROM_MAIN");
    s.from_main = from_main != nullptr && from_main[0] == '1';
    const char* tls = std::getenv("THROWING_NEW_REFUSE_TLS_DESTRUCTORS");
    s.refuse_tls_destructors = tls != nullptr && tls[0] == '1';
    if (std::getenv("THROWING_NEW_COUNT_TO") != nullptr) std::atexit(write_count);
    const char* trace = std::getenv("THROWING_NEW_TRACE_ABORT");
    if (trace != nullptr && trace[0] == '1') trace_aborts();
    return s;
  }();
  return read;
}

bool refused(std::size_t size) {
  const Settings& s = settings();
  if (s.from_main && !main_started.load(std::memory_order_relaxed)) return false;
  const std::uint64_t number = requests.fetch_add(1, std::memory_order_relaxed) + 1;
  if (s.at != 0 && (number == s.at || (s.at_on && number > s.at))) return true;
  if (refuse_next) {
    refuse_next = false;
    return true;
  }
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

// A started thread's body, and whether its first request is to fail.
struct Started {
  void* (*body)(void*);
  void* argument;
  bool refuse_first;
};

void* run_started(void* argument) {
  const Started started = *static_cast<Started*>(argument);
  std::free(argument);
  refuse_next = started.refuse_first;
  return started.body(started.argument);
}

int (*program_main)(int, char**, char**) = nullptr;

int counted_main(int argc, char** argv, char** environment) {
  main_started.store(true, std::memory_order_relaxed);
  return program_main(argc, argv, environment);
}

}  // namespace

// The program's main is entered through `counted_main`, which marks where THROWING_NEW_FROM_MAIN starts counting;
// the static initialisation has run by then.
extern "C" int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  const Start start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  program_main = main;
  return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

// Thread starts are counted for THROWING_NEW_AFTER_THREAD, THROWING_NEW_ON_THREAD and
// THROWING_NEW_REFUSE_THREADS_FROM; the system's own start does the work of the ones not refused.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
  using Start = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Start start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "pthread_create"));
  const Settings& s = settings();
  const std::uint64_t number = thread_starts.fetch_add(1, std::memory_order_relaxed) + 1;
  if (s.refuse_threads_from != 0 && number >= s.refuse_threads_from) return EAGAIN;
  auto* started = static_cast<Started*>(std::malloc(sizeof(Started)));
  if (started == nullptr) return EAGAIN;
  *started = Started{body, argument, number == s.on_thread};
  const int error = start(thread, attributes, run_started, started);
  if (error != 0) {
    std::free(started);
    return error;
  }
  if (number == s.after_thread) refuse_next = true;
  write_count();
  return 0;
}

// The C library's registration of a thread_local object's destructor, which the C++ runtime calls on the object's
// first use on each thread.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso_handle) {
  using Register = int (*)(void (*)(void*), void*, void*);
  static const Register register_destructor =
      reinterpret_cast<Register>(::dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
  if (settings().refuse_tls_destructors && main_started.load(std::memory_order_relaxed)) {
    static const char text[] = "Fatal glibc error: failed to register TLS destructor: out of memory\n";
    (void)!::write(2, text, sizeof text - 1);
    std::abort();
  }
  return register_destructor(destructor, object, dso_handle);
}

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
