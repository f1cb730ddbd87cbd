#include "graph/io/mapping_guard.hpp"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include "graph/storage/mapped/mapping_shield.hpp"

namespace tessel::graph::io {
namespace {

// The guard of this thread, read by the signal handler. A thread sets it before any fault it could catch,
// so its thread-local block exists by the time the handler looks (no lazy allocation inside the handler).
// The default TLS model is kept: initial-exec would make a module loaded at run time (the Python
// extension) depend on spare static TLS space to load at all.
thread_local sigjmp_buf* active_guard = nullptr;

struct sigaction previous_action {};
std::once_flag installed;

void on_bus_error(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = active_guard) {
    active_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not ours: hand the fault to whoever handled it before (the shield of mapped arrays, another host
  // handler), or let the default action end the process when the faulting access is retried on return.
  storage::mapped::pass_bus_fault_on(previous_action, signal, info, context);
}

struct CopyArgs {
  void* destination;
  const void* source;
  std::size_t length;
};

void copy_body(void* context) {
  auto* args = static_cast<CopyArgs*>(context);
  std::memcpy(args->destination, args->source, args->length);
}

}  // namespace

void install_mapping_fault_handler() {
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    // SA_NODEFER leaves SIGBUS unblocked while the handler runs, so a jump out of it needs no signal mask
    // restored and a guard costs no system call.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_action);
  });
}

bool run_mapping_guarded(void (*body)(void*), void* context) noexcept {
  sigjmp_buf guard;
  sigjmp_buf* const outer = active_guard;
  if (sigsetjmp(guard, 0) != 0) {
    active_guard = outer;
    return false;
  }
  active_guard = &guard;
  body(context);
  active_guard = outer;
  return true;
}

bool guarded_copy(void* destination, const void* source, std::size_t length) noexcept {
  CopyArgs args{destination, source, length};
  return run_mapping_guarded(copy_body, &args);
}

}  // namespace tessel::graph::io
