// A preload library for tests of the process entries: it makes chosen files unreadable to the process alone, as
// a file whose permissions changed under it or a descriptor table that ran full would, while every other process
// reads them. Configured by the environment:
//   FAILING_OPEN_MATCH=TEXT   every open for reading only (no O_CREAT, access mode O_RDONLY) of a path that holds
//                             TEXT fails with EACCES; unset or empty, nothing fails
// Opens that create or write a file go through untouched, so a file the process writes itself is made as always,
// and only its reading back fails.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool refused(const char* path, int flags) {
  static const char* const match = std::getenv("FAILING_OPEN_MATCH");
  if (match == nullptr || *match == '\0' || path == nullptr) return false;
  if ((flags & O_CREAT) != 0 || (flags & O_ACCMODE) != O_RDONLY) return false;
  return std::strstr(path, match) != nullptr;
}

mode_t mode_of(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

int refuse() {
  errno = EACCES;
  return -1;
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// open and open64 (openat and openat64) are the same call under two names; a program may reach either.
#define FAILING_OPEN(name)                                               \
  int name(const char* path, int flags, ...) {                           \
    va_list arguments;                                                   \
    va_start(arguments, flags);                                          \
    const mode_t mode = mode_of(flags, arguments);                       \
    va_end(arguments);                                                   \
    if (refused(path, flags)) return refuse();                           \
    static const auto real = next<OpenFunction>(#name);                  \
    return real(path, flags, mode);                                      \
  }
#define FAILING_OPENAT(name)                                             \
  int name(int directory, const char* path, int flags, ...) {            \
    va_list arguments;                                                   \
    va_start(arguments, flags);                                          \
    const mode_t mode = mode_of(flags, arguments);                       \
    va_end(arguments);                                                   \
    if (refused(path, flags)) return refuse();                           \
    static const auto real = next<OpenAtFunction>(#name);                \
    return real(directory, path, flags, mode);                           \
  }

extern "C" {

FAILING_OPEN(open)
FAILING_OPEN(open64)
FAILING_OPENAT(openat)
FAILING_OPENAT(openat64)

}  // extern "C"
