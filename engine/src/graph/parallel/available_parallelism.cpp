/*
 * Counts the CPUs in the thread's affinity mask, then lowers that count to the CPU quota found
 * through the text of /proc/self/cgroup. Each line of that text leads to the v2 or the v1 lookup
 * or is passed over, and the smallest limit found is kept. The lookups open files only through the
 * reader they are given, so the parsing works on any text and any file source. A file that can't
 * be read or parsed yields no limit instead of an error, which leaves the affinity count standing.
 */
#include "graph/parallel/available_parallelism.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessel::graph::parallel {
namespace {

constexpr unsigned kMaxThreads = 65'535;

std::optional<std::string> read_machine_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // Copies up to the end of the stream instead of asking for a size first, because files under
  // /proc report a size of zero.
  text << in.rdbuf();
  return std::move(text).str();
}

std::optional<long long> parse_integer(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: "100000\n" passes once trimmed, while "max", an empty text
  // or an overflowing value gives none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> whole_cpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // 250000 / 100000 gives 2, and 50000 / 100000 gives 0, raised to 1. Clamping happens before the
  // cast, so a huge quotient can't wrap in the narrower type.
  return static_cast<unsigned>(std::clamp<long long>(quota / period, 1, kMaxThreads));
}

// The probe's paths are joined as plain text: it runs wherever a pool is sized, also while memory is short, and a
// failed allocation inside the library's path joining was seen to free a bad pointer and abort the process, where
// joining text fails with a plain std::bad_alloc the caller can report.
std::string joined(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty dir adds no slash, so the mount's own file is asked for as "cpu.max", still relative
  // to the mount.
  if (!out.empty() && !name.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// The result is a view into the caller's text; "/" becomes empty, which stands for the mount
// itself.
std::string_view trimmed_slashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// "a/b" -> "a", "a" -> "".
std::string_view parent_of(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : trimmed_slashes(relative.substr(0, slash));
}

// An absent candidate means no limit and leaves the current one alone.
void lower_to(std::optional<unsigned>& limit, std::optional<unsigned> candidate) {
  if (candidate && (!limit || *candidate < *limit)) limit = candidate;
}

// cgroup v2: "cpu.max" holds "<quota> <period>" or "max <period>" in every group from ours up to the mount.
std::optional<unsigned> unified_limit(std::string_view group, const CgroupFileReader& read_file) {
  std::optional<unsigned> limit;
  std::string_view relative = trimmed_slashes(group);
  // For "/a/b" this reads a/b/cpu.max, a/cpu.max and cpu.max; the exit test comes after the read
  // so that the mount's own file is included.
  for (;;) {
    if (std::optional<std::string> text = read_file(joined(relative, "cpu.max"))) {
      std::string_view line = *text;
      const std::size_t blank = line.find(' ');
      if (blank != std::string_view::npos) {
        std::optional<long long> quota = parse_integer(line.substr(0, blank));
        std::optional<long long> period = parse_integer(line.substr(blank + 1));
        // With "max 100000" the quota doesn't parse, so this group adds nothing, but its parents
        // are still read.
        if (quota && period) lower_to(limit, whole_cpus(*quota, *period));
      }
    }
    if (relative.empty()) break;
    relative = parent_of(relative);
  }
  return limit;
}

// cgroup v1: the cpu controller's "cpu.cfs_quota_us" (-1 when unlimited) and "cpu.cfs_period_us".
std::optional<unsigned> v1_limit(std::string_view controllers, std::string_view group,
                                 const CgroupFileReader& read_file) {
  for (const std::string_view base : {controllers, std::string_view("cpu,cpuacct"), std::string_view("cpu")}) {
    // For controllers "cpu,cpuacct" and group "/a", the first directories tried are
    // "cpu,cpuacct/a" and "cpu,cpuacct", the later ones "cpu/a" and "cpu".
    for (const std::string& dir : {joined(base, trimmed_slashes(group)), std::string(base)}) {
      std::optional<std::string> quota = read_file(joined(dir, "cpu.cfs_quota_us"));
      std::optional<std::string> period = read_file(joined(dir, "cpu.cfs_period_us"));
      if (!quota || !period) continue;
      std::optional<long long> q = parse_integer(*quota);
      std::optional<long long> p = parse_integer(*period);
      if (q && p) return whole_cpus(*q, *p);
    }
  }
  return std::nullopt;
}

bool lists_cpu_controller(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    // Compares whole names, so "cpuset" or "cpuacct" alone doesn't count.
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

unsigned affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::optional<unsigned> cgroup_cpu_limit(std::string_view proc_self_cgroup, const CgroupFileReader& read_file) {
  // Each line reads "<hierarchy id>:<controllers>:<group path>"; v2 has the single line "0::<path>".
  std::optional<unsigned> limit;
  while (!proc_self_cgroup.empty()) {
    const std::size_t end = proc_self_cgroup.find('\n');
    std::string_view line = proc_self_cgroup.substr(0, end);
    // The line is consumed before it is checked, so skipping a malformed one still advances the
    // loop.
    proc_self_cgroup.remove_prefix(end == std::string_view::npos ? proc_self_cgroup.size() : end + 1);
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    // Only the first two colons split the line; later ones stay in the group path.
    const std::string_view group = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      lower_to(limit, unified_limit(group, read_file));
    } else if (lists_cpu_controller(controllers)) {
      lower_to(limit, v1_limit(controllers, group, read_file));
    }
  }
  return limit;
}

unsigned available_parallelism() {
  unsigned cpus = affinity_cpus();
  if (std::optional<std::string> text = read_machine_file("/proc/self/cgroup")) {
    const auto under_mount = [](std::string_view relative) { return read_machine_file(joined("/sys/fs/cgroup", relative)); };
    if (std::optional<unsigned> quota = cgroup_cpu_limit(*text, under_mount)) cpus = std::min(cpus, *quota);
  }
  return std::clamp(cpus, 1u, kMaxThreads);
}

}  // namespace tessel::graph::parallel
