#include "graph/dir_graph/temp_paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace tessel::graph::dir_graph {
namespace {

std::atomic<std::uint64_t> g_temp_path_counter{0};

// The owner's process id of a name of the swept shape: prefix, digits, "_", hexadecimal digits.
std::optional<std::uint32_t> stale_candidate_pid(std::string_view name) {
  std::string_view rest;
  if (name.starts_with(kPortableDirPrefix)) {
    rest = name.substr(kPortableDirPrefix.size());
  } else if (name.starts_with(kSpillDirPrefix)) {
    rest = name.substr(kSpillDirPrefix.size());
  } else {
    return std::nullopt;
  }
  const std::size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
  const std::string_view digits = rest.substr(0, underscore);
  const std::string_view hex = rest.substr(underscore + 1);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

}  // namespace

std::filesystem::path temp_base_dir() {
  if (const char* own = std::getenv("TESSEL_TMPDIR"); own != nullptr && *own != '\0') return own;
  if (const char* system = std::getenv("TMPDIR"); system != nullptr) return system;
  return "/tmp";
}

void sweep_stale_temp_dirs(const std::filesystem::path& base, std::chrono::system_clock::time_point now) {
  // Listed with opendir/readdir, not a directory iterator: the library's iterator allocates inside functions
  // that may not throw, so memory refused there ends the process instead of failing the sweep.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(base.c_str()), ::closedir);
  if (listing == nullptr) return;
  const int base_fd = ::dirfd(listing.get());
  const auto own_pid = static_cast<std::uint32_t>(::getpid());
  const std::int64_t now_seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name(entry->d_name);
    const auto pid = stale_candidate_pid(name);
    if (!pid || *pid == 0 || *pid == own_pid) continue;
    struct stat info {};
    if (::fstatat(base_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
    const std::int64_t modified = info.st_mtim.tv_sec;
    // A directory that changed within the hour is kept even when its owner looks gone: a process in another
    // PID namespace that shares this directory is not visible to `kill`, and may still be writing into it.
    if (modified > now_seconds || now_seconds - modified < 3600) continue;
    if (*pid > 2'147'483'647U) continue;
    // Only a process that is certainly gone gives up its directory; a permission refusal means it lives.
    if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(base / name, ignored);
  }
}

void sweep_stale_temp_dirs_once() {
  static std::once_flag swept;
  // The sweep only tidies up after other processes, so a failure of it (memory refused while it removes a
  // directory) is dropped. It must be: an exception leaving a call_once body unwinds through pthread_once,
  // which ends the process.
  std::call_once(swept, [] {
    try {
      sweep_stale_temp_dirs(temp_base_dir(), std::chrono::system_clock::now());
    } catch (...) {
    }
  });
}

std::filesystem::path process_temp_dir(std::string_view prefix) {
  sweep_stale_temp_dirs_once();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  char counter[24];
  std::snprintf(counter, sizeof counter, "%016llx",
                static_cast<unsigned long long>(g_temp_path_counter.fetch_add(1, std::memory_order_relaxed)));
  return temp_base_dir() / (std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(nanos) + counter);
}

}  // namespace tessel::graph::dir_graph
