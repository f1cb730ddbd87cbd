#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

// Mappings of files that another process may cut short. Touching a page past a file's new end raises
// SIGBUS, which would end the whole process. The reads of mapped arrays are plain loads spread through the
// engine, so they cannot each run under a guard; instead a fault inside a shielded mapping puts zero pages
// in place of the vanished tail and marks the mapping damaged. The load then completes (reading zeros) and
// the owner of the mapping reports the file as truncated at its next check, before any answer is trusted.
namespace tessel::graph::storage::mapped {

// Starts shielding [start, start + length). Answers false when the shield table is full (the mapping then
// stays unshielded; the table holds far more mappings than a process keeps open).
bool shield_mapping(void* start, std::size_t length, bool writable) noexcept;
// Stops shielding the mapping that begins at `start` (before it is unmapped).
void unshield_mapping(const void* start) noexcept;
// True once a fault inside the mapping that begins at `start` has been absorbed.
bool mapping_was_damaged(const void* start) noexcept;
// How many faults the shield has absorbed in this process. While it is 0 no mapping was damaged, and
// `mapping_was_damaged` (which searches the whole table) need not be asked.
std::uint64_t absorbed_mapping_faults() noexcept;

// Hands a SIGBUS that a handler does not own to the action installed before it, or, when that was the
// default, restores the default so that the retried access ends the process as it would have.
void pass_bus_fault_on(const struct sigaction& previous, int signal, siginfo_t* info, void* context) noexcept;

}  // namespace tessel::graph::storage::mapped
