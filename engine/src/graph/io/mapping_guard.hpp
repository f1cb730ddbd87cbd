#pragma once

#include <cstddef>

// Reads of a memory-mapped file that another process may cut short. A page past the file's new end raises
// SIGBUS on access, which would end the whole process; inside a guarded call the fault ends that call
// instead, and the caller reports the file as truncated.
namespace tessel::graph::io {

// Installs the process's SIGBUS handler once (later calls do nothing). A fault outside a guarded call is
// passed on to the handler that was installed before, or to the default action.
void install_mapping_fault_handler();

// Runs body(context) so that a SIGBUS raised on this thread while it runs ends it early: answers false
// then, true when the body finished. The body must hold no object with a destructor of its own (it is left
// by a jump): plain C calls over plain data, such as a copy, a checksum or a decompression step.
bool run_mapping_guarded(void (*body)(void*), void* context) noexcept;

// memcpy under the guard: false when the source's pages are gone.
bool guarded_copy(void* destination, const void* source, std::size_t length) noexcept;

}  // namespace tessel::graph::io
