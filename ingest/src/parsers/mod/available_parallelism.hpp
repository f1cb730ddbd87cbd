#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::ingest {

// The number of threads the process can run at once: the CPUs of its affinity mask, lowered to its cgroup CPU
// quota when one is set; at least 1 and at most 65,535.
unsigned available_parallelism();

// The whole CPUs a cgroup quota grants (quota divided by period, at least 1), given the text of
// /proc/self/cgroup and the cgroup file-system mount; the smallest limit along the hierarchy wins. None when no
// quota applies or the files cannot be read.
std::optional<unsigned> cgroup_cpu_limit(std::string_view proc_self_cgroup, const std::filesystem::path& cgroup_mount);

}  // namespace vantrel::ingest
