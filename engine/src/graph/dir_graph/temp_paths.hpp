#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

// Per-process temporary directories (spilled column stores) and the removal of those that dead processes
// left behind: spill directories of writers, and the column directories that loads of portable files made
// before they decoded into memory.
namespace tessel::graph::dir_graph {

inline constexpr std::string_view kPortableDirPrefix = "tessel_portable_";
inline constexpr std::string_view kSpillDirPrefix = "tessel_spill_";

// TESSEL_TMPDIR when set and not empty, else TMPDIR when set, else "/tmp".
std::filesystem::path temp_base_dir();

// base / (prefix, pid, "_", nanoseconds since the epoch in decimal, a process-wide counter as 16 lower-case
// hexadecimal digits). Makes no directory. Sweeps stale directories first (`sweep_stale_temp_dirs_once`), so
// every process that makes such a directory also clears those of dead owners.
std::filesystem::path process_temp_dir(std::string_view prefix);

// `sweep_stale_temp_dirs` of `temp_base_dir()` at the first call of the process; later calls do nothing.
void sweep_stale_temp_dirs_once();

// Removes the directories under `base` named by either prefix whose owner process no longer exists and
// that have not changed for an hour; everything else (live owners, this process, links, plain files,
// names of another shape, recent directories) stays. Every failure is ignored.
void sweep_stale_temp_dirs(const std::filesystem::path& base, std::chrono::system_clock::time_point now);

}  // namespace tessel::graph::dir_graph
