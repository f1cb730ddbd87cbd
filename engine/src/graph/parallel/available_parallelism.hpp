#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The one answer to "how many threads can this process run at once", shared by every pool and every
// parallel step, so that the query pool, the parser pool, the section threads of a save and the
// fingerprint threads all size themselves the same way.
namespace tessel::graph::parallel {

// The number of threads the process can run at once: the CPUs of its affinity mask, lowered to its cgroup CPU
// quota when one is set; at least 1 and at most 65,535.
unsigned available_parallelism();

// Reads one file of the cgroup file system, given its path below the mount; none when it cannot be read.
using CgroupFileReader = std::function<std::optional<std::string>(std::string_view below_mount)>;

// The whole CPUs a cgroup quota grants (quota divided by period, rounded down, at least 1), given the text of
// /proc/self/cgroup and a reader of the cgroup file system; the smallest limit along the hierarchy wins. None
// when no quota applies or the files cannot be read.
std::optional<unsigned> cgroup_cpu_limit(std::string_view proc_self_cgroup, const CgroupFileReader& read_file);

}  // namespace tessel::graph::parallel
