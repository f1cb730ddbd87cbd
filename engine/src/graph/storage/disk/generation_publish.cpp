/*
 * Turns a finished graph directory into the live generation and deletes old ones. A save first
 * asks for a fresh stage directory, fills it, and then publishes it: contents are flushed, the
 * stage is renamed to its generation name, and the pointer file is replaced last, so readers
 * following the pointer reach only a flushed generation. Pruning works downward from the live
 * number and skips generations that are pinned. Pins are counted in one registry per process,
 * guarded by a mutex and keyed by canonical path.
 */
#include "graph/storage/disk/generation_publish.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include "dir_listing/directory_listing.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage::disk {
namespace {

IoError from_error_code(const std::error_code& code) { return IoError::from_errno(code.value()); }

// Directories that already exist are a success, so this can run on each save. The process umask
// applies to the mode.
std::expected<void, IoError> create_directories_0777(const std::filesystem::path& path) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (code) return std::unexpected(from_error_code(code));
  return {};
}

// Serves to make stage names distinct; a clock set before 1970 gives 0 and not a huge wrapped
// number.
std::uint64_t nanoseconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

// The generation numbers of the entries of `generations` that are directories with generation names.
// Entries that cannot be read are skipped; only a listing that cannot begin is an error.
std::expected<std::vector<std::uint64_t>, IoError> listed_generation_numbers(const std::filesystem::path& generations) {
  std::vector<std::uint64_t> numbers;
  const auto listed = vantrel::dir_listing::for_each_entry(generations, [&](const vantrel::dir_listing::ListedEntry& entry) {
    if (!text::is_valid_utf8(entry.name)) return;
    auto number = parse_generation_name(entry.name);
    // The entry's own kind: a link named like a generation is never taken for one.
    if (!number || entry.kind != vantrel::dir_listing::EntryKind::directory) return;
    numbers.push_back(*number);
  });
  if (listed.open_error) return std::unexpected(from_error_code(listed.open_error));
  return numbers;
}

std::expected<void, IoError> fsync_descriptor(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
  return {};
}

std::expected<void, IoError> fsync_file(const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail if the name has become a link since it was listed. Opening for
  // writing as well means the process needs write permission on the file.
  const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  auto synced = fsync_descriptor(fd);
  ::close(fd);
  return synced;
}

// fsync of every regular file below `directory`, depth first; each directory met is appended to `directories`
// before what it holds, so parents come first. Links are never followed.
std::expected<void, IoError> sync_files_below(const std::filesystem::path& directory,
                                              std::vector<std::filesystem::path>& directories) {
  // Starts as success and is overwritten by each entry visited. The visit stops at the first
  // failure, so a later success cannot hide it, and a failure in a subdirectory travels up through
  // the recursion the same way.
  std::expected<void, IoError> synced;
  const auto listed = vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const std::filesystem::path path = directory / entry.name;
    switch (entry.kind) {
      case vantrel::dir_listing::EntryKind::directory:
        directories.push_back(path);
        synced = sync_files_below(path, directories);
        break;
      case vantrel::dir_listing::EntryKind::regular: synced = fsync_file(path); break;
      // An entry of unknown kind could be a file left unflushed, so it fails the publish and is
      // not skipped.
      case vantrel::dir_listing::EntryKind::unreadable: synced = std::unexpected(from_error_code(entry.kind_error)); break;
      case vantrel::dir_listing::EntryKind::symlink:
      case vantrel::dir_listing::EntryKind::other: break;
    }
    return synced ? vantrel::dir_listing::Visit::next : vantrel::dir_listing::Visit::stop;
  });
  if (listed.error()) return std::unexpected(from_error_code(listed.error()));
  return synced;
}

// fsync of every regular file of the stage, the stage's directories remembered parents first.
std::expected<std::vector<std::filesystem::path>, IoError> sync_stage_files(const std::filesystem::path& stage) {
  // The stage itself comes first, so the reverse walk in disk_generation_publish flushes it last.
  std::vector<std::filesystem::path> directories{stage};
  if (auto synced = sync_files_below(stage, directories); !synced) return std::unexpected(synced.error());
  return directories;
}

bool is_regular_following(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A fresh ".tmp" + 6 random letters and digits in `directory`, created exclusively (never an existing name,
// never through a link).
std::expected<std::pair<int, std::filesystem::path>, IoError> create_pointer_temporary(
    const std::filesystem::path& directory) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  // sizeof counts the terminating NUL: 62 characters give 63, and subtracting 2 gives 61, the last
  // valid index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  for (;;) {
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random)];
    auto path = directory / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return std::pair{fd, std::move(path)};
    // Only a name already taken leads to another draw; any other failure would repeat, so it ends
    // the loop.
    if (errno != EEXIST) return std::unexpected(IoError::from_errno(errno));
  }
}

// A write may take fewer bytes than offered, so each round continues after those already written.
std::expected<void, IoError> write_descriptor(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// Writes "CURRENT" through a flushed temporary file renamed over it; the temporary is removed on failure.
std::expected<void, IoError> replace_pointer(const std::filesystem::path& root, const std::string& name,
                                             const PublishStepObserver& observer) {
  auto temporary = create_pointer_temporary(root);
  if (!temporary) return std::unexpected(temporary.error());
  auto [fd, path] = std::move(*temporary);
  if (observer) observer("pointer_created");
  auto written = write_descriptor(fd, name + "\n");
  // Flushed before the rename, since otherwise a crash could leave the pointer's name on a file
  // whose contents never reached the disk.
  if (written) written = fsync_descriptor(fd);
  ::close(fd);
  if (written) {
    if (observer) observer("pointer_written");
    // The temporary lies in the root itself, so this stays within one directory and replaces the
    // pointer atomically: a reader opens either the old file or the new one, never a partial one.
    if (::rename(path.c_str(), (root / kCurrentFileName).c_str()) != 0) written = std::unexpected(IoError::from_errno(errno));
  }
  // Reached when the write, the flush or the rename failed; in each case the previous pointer is
  // still in place.
  if (!written) {
    (void)remove_file_if_exists(path);
    return written;
  }
  if (observer) observer("pointer_replaced");
  return {};
}

// A path has an entry only while its count is above zero, so pruning can test for presence alone.
// The mutex must be held for every access to the counts.
struct PinRegistry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::uint64_t> counts;
};

PinRegistry& pin_registry() {
  static PinRegistry registry;
  return registry;
}

}  // namespace

// Creates an empty stage and leaves the pointer alone; the caller fills stage_dir and passes the
// result to disk_generation_publish. Saves of one root must not overlap, because the sweep below
// removes every stage directory it finds, including one still being filled.
std::expected<StagedGeneration, IoError> stage_next_generation(const std::filesystem::path& root) {
  if (mapped::path_has_nul(root)) return std::unexpected(mapped::nul_path_error());
  const auto generations = root / kGenerationsDirName;
  // Read before anything is created: it also refuses a "generations" that is a link, which the save would
  // otherwise write through.
  auto current = read_current_generation(root);
  if (!current) return std::unexpected(current.error());
  if (auto made = create_directories_0777(generations); !made) return std::unexpected(made.error());
  {
    // Collected first and deleted afterwards, so the directory is not changed while it is being
    // listed.
    std::vector<std::filesystem::path> abandoned;
    const auto listed = vantrel::dir_listing::for_each_entry(generations, [&](const vantrel::dir_listing::ListedEntry& entry) {
      if (entry.name.size() > 6 && entry.name.starts_with(kStagePrefix) && entry.kind == vantrel::dir_listing::EntryKind::directory) {
        abandoned.push_back(generations / entry.name);
      }
    });
    if (listed.error()) return std::unexpected(from_error_code(listed.error()));
    std::error_code code;
    for (const auto& stage : abandoned) {
      std::filesystem::remove_all(stage, code);
      if (code) return std::unexpected(from_error_code(code));
    }
  }
  // Both the live number and the directories present count. If the pointer names 5 but a publish
  // stopped after renaming its stage to 7, the next is 8, and the final rename meets no leftover.
  // A flat root with no generations starts at 1.
  std::uint64_t largest = current->number.value_or(0);
  auto numbers = listed_generation_numbers(generations);
  if (!numbers) return std::unexpected(numbers.error());
  for (const auto number : *numbers) largest = std::max(largest, number);
  // Adding 1 to this value would wrap to 0 and give a name older than all others.
  if (largest == UINT64_MAX) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "generation counter exhausted"));
  }
  const std::string name = generation_name(largest + 1);
  // The stage sits beside the generations so that publishing is a rename within one directory. Its
  // prefix does not parse as a generation name, so listings pass it over.
  const auto stage = generations / (std::string(kStagePrefix) + std::to_string(::getpid()) + "-" +
                                    std::to_string(nanoseconds_since_epoch()));
  // Plain mkdir fails if the name exists, so a stage is never shared.
  if (::mkdir(stage.c_str(), 0777) != 0) return std::unexpected(IoError::from_errno(errno));
  StagedGeneration staged{root, generations, stage, generations / name, name, std::nullopt};
  if (current->number) staged.previous = current->directory;
  return staged;
}

// Each step must be durable before the next relies on it. An error before the pointer is replaced
// leaves the old generation live, possibly with the new directory already in place; an error from
// the final flush of the root comes after the switch, so the new generation may be live although
// the call failed.
std::expected<std::filesystem::path, IoError> disk_generation_publish(StagedGeneration staged,
                                                                      const PublishStepObserver& observer) {
  if (!is_regular_following(staged.stage_dir / kCompletionFileName) ||
      !is_regular_following(staged.stage_dir / kDiskMetaFileName)) {
    return std::unexpected(
        mapped::io_error(IoErrorKind::InvalidData, "generation stage is missing completion metadata"));
  }
  if (observer) observer("stage_checked");
  auto directories = sync_stage_files(staged.stage_dir);
  if (!directories) return std::unexpected(directories.error());
  if (observer) observer("files_synced");
  // Children are flushed before their parents: for stage and stage/seg_000, seg_000 goes first.
  for (auto it = directories->rbegin(); it != directories->rend(); ++it) {
    if (auto synced = fsync_path(*it); !synced) return std::unexpected(synced.error());
  }
  if (observer) observer("directories_synced");
  // Rename refuses a target directory that has entries, so an existing generation is not
  // overwritten.
  if (::rename(staged.stage_dir.c_str(), staged.generation_dir.c_str()) != 0) {
    return std::unexpected(IoError::from_errno(errno));
  }
  if (observer) observer("stage_renamed");
  // Makes the new name durable before the pointer mentions it; otherwise a crash could leave a
  // pointer to a generation that is not there.
  if (auto synced = fsync_path(staged.generations_dir); !synced) return std::unexpected(synced.error());
  if (observer) observer("generations_synced");
  if (auto replaced = replace_pointer(staged.root, staged.name, observer); !replaced) {
    return std::unexpected(replaced.error());
  }
  if (auto synced = fsync_path(staged.root); !synced) return std::unexpected(synced.error());
  if (observer) observer("root_synced");
  return staged.generation_dir;
}

// Answers how many generations older than the live one to keep, with no value meaning all of them.
// " +3 " gives 3, "ALL" gives no value and "0" gives 0, while unset, blank, "-1", "3x" and
// overflowing settings all fall back to 1.
std::optional<std::uint64_t> generations_to_keep_from(std::optional<std::string_view> setting) {
  if (!setting || !text::is_valid_utf8(*setting)) return 1;
  std::string_view text = *setting;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return 1;
  if (text.size() == 3 && std::tolower(static_cast<unsigned char>(text[0])) == 'a' &&
      std::tolower(static_cast<unsigned char>(text[1])) == 'l' &&
      std::tolower(static_cast<unsigned char>(text[2])) == 'l') {
    return std::nullopt;
  }
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 1;
  std::uint64_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 1;
    if (__builtin_mul_overflow(count, 10, &count) ||
        __builtin_add_overflow(count, static_cast<std::uint64_t>(c - '0'), &count)) {
      return 1;
    }
  }
  return count;
}

std::optional<std::uint64_t> generations_to_keep() {
  const char* value = std::getenv("TESSEL_KEEP_GENERATIONS");
  return generations_to_keep_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

// Pruning is best effort: when the pointer or the listing cannot be read, nothing is deleted and
// the report is empty. With 9 live, 5 to 10 present and keep 1, the candidates are 8, 7, 6 and 5;
// 8 is kept and the rest are removed, newest first.
PruneReport prune_generations(const std::filesystem::path& root, std::optional<std::uint64_t> keep) {
  PruneReport report;
  if (!keep) return report;
  auto current = read_current_generation(root);
  if (!current || !current->number) return report;
  const auto generations = root / kGenerationsDirName;
  auto numbers = listed_generation_numbers(generations);
  if (!numbers) return report;
  std::vector<std::uint64_t> candidates;
  for (const auto number : *numbers) {
    // Numbers above the live one are left alone too, as they may belong to a publish that has not
    // moved the pointer yet.
    if (number < *current->number) candidates.push_back(number);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  // The minimum is taken in 64 bits before narrowing; keeping 10 of 3 candidates gives 3, and the
  // loop does not run.
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(*keep, candidates.size()));
  for (std::size_t i = kept; i < candidates.size(); ++i) {
    const auto directory = generations / generation_name(candidates[i]);
    {
      auto& registry = pin_registry();
      std::lock_guard lock(registry.mutex);
      // Pins are stored under canonical paths, so the lookup needs the same form or a root reached
      // through a link would not match. A pinned generation stays in addition to the kept ones.
      if (registry.counts.contains(canonicalize_or_self(directory))) {
        report.pinned.push_back(candidates[i]);
        continue;
      }
    }
    std::error_code code;
    // A failure is recorded for this generation only, and the loop goes on with the next.
    std::filesystem::remove_all(directory, code);
    (code ? report.failed : report.removed).push_back(candidates[i]);
  }
  return report;
}

// A path that cannot be resolved, for example because it does not exist, comes back as given.
std::filesystem::path canonicalize_or_self(const std::filesystem::path& path) {
  std::error_code code;
  auto canonical = std::filesystem::canonical(path, code);
  return code ? path : canonical;
}

GenerationPin::GenerationPin(std::filesystem::path canonical) : path_(std::move(canonical)) {
  auto& registry = pin_registry();
  std::lock_guard lock(registry.mutex);
  // A new path starts at 0, so the first pin makes it 1.
  ++registry.counts[path_];
}

GenerationPin::~GenerationPin() {
  auto& registry = pin_registry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.counts.find(path_);
  // Dropping the entry at zero is what lets pruning delete the generation again.
  if (found != registry.counts.end() && --found->second == 0) registry.counts.erase(found);
}

// Null means the path lies in no generation, as in the flat layout. Each call adds its own pin,
// and a path deeper inside, such as a segment, pins the whole generation until the last copy of
// the pointer is gone.
std::shared_ptr<GenerationPin> generation_pin_acquire(const std::filesystem::path& path) {
  const auto generation = generation_ancestor(path);
  if (!generation) return nullptr;
  return std::make_shared<GenerationPin>(canonicalize_or_self(*generation));
}

}  // namespace tessel::graph::storage::disk
