#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

// Per-process temporary directories (the columns of a loaded portable file, spilled column stores) and the
// removal of those that dead processes left behind.
namespace tessel::graph::dir_graph {

inline constexpr std::string_view kPortableDirPrefix = "tessel_portable_";
inline constexpr std::string_view kSpillDirPrefix = "tessel_spill_";

// TESSEL_TMPDIR when set and not empty, else TMPDIR when set, else "/tmp".
std::filesystem::path temp_base_dir();

// base / (prefix, pid, "_", nanoseconds since the epoch in decimal, a process-wide counter as 16 lower-case
// hexadecimal digits). Makes no directory. The first call of the process sweeps stale directories first.
std::filesystem::path process_temp_dir(std::string_view prefix);

// Removes the directories under `base` named by either prefix whose owner process no longer exists and
// that have not changed for an hour; everything else (live owners, this process, links, plain files,
// names of another shape, recent directories) stays. Every failure is ignored.
void sweep_stale_temp_dirs(const std::filesystem::path& base, std::chrono::system_clock::time_point now);

}  // namespace tessel::graph::dir_graph
