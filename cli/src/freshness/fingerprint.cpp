#include "freshness/fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "builder/parse_source_tree.hpp"
#include "builder/shared/build_timing.hpp"
#include "graph/engine/parallelism.hpp"
#include "parsers/registry/language_table.hpp"
#include "rev/git_revisions.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli::freshness {

namespace fs = std::filesystem;
using tessel::text::utf8_lossy;

static_assert(kUnreadSourceFileBytes == vantrel::ingest::kMaxSourceFileBytes,
              "a file the build does not parse is the file whose bytes the fingerprint does not read");

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr unsigned kMaxHashThreads = 8;

// Folds the bytes of a regular file into `hash` and answers its size from the same open file; the error is
// errno's, ETIME when `stop` turned true between two blocks. Opened without waiting, so a pipe put in a file's
// place is refused (EINVAL, as any other file that is not a regular one) instead of blocking for a writer; a
// source file is also not followed when it is a link, since the walk listed a regular file there. A file above
// `unread_above` bytes is not read: its size and modification time stand for its bytes.
std::expected<std::uint64_t, int> fold_file(const fs::path& path, Fnv1a64& hash, bool follow_link,
                                            const std::function<bool()>& stop,
                                            std::optional<std::uint64_t> unread_above = std::nullopt) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(errno);
  struct stat status;
  const int checked = ::fstat(fd, &status) != 0 ? errno : (S_ISREG(status.st_mode) ? 0 : EINVAL);
  if (checked != 0) {
    ::close(fd);
    return std::unexpected(checked);
  }
  std::expected<std::uint64_t, int> result = static_cast<std::uint64_t>(status.st_size);
  if (unread_above && *result > *unread_above) {
    ::close(fd);
    hash.fold_u64(*result);
    hash.fold_u64(static_cast<std::uint64_t>(status.st_mtim.tv_sec));
    hash.fold_u64(static_cast<std::uint64_t>(status.st_mtim.tv_nsec));
    return result;
  }
  std::array<char, kReadBlock> buffer;
  for (;;) {
    if (stop && stop()) {
      result = std::unexpected(ETIME);
      break;
    }
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      result = std::unexpected(errno);
      break;
    }
    hash.fold(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return result;
}

// The value a tracked file adds to the source state: the relative path's text followed by the file's bytes.
Fnv1a64 path_hash(const TrackedFile& file) {
  Fnv1a64 hash;
  hash.fold(utf8_lossy(file.relative.native()));
  return hash;
}

// The same, read from disk; errno's error when the file cannot be opened or read, which drops it from the
// source state as the build's walk drops it from the graph. A file too large for the build to parse is valued
// by its size and time (see kUnreadSourceFileBytes), by the build and by every check alike.
std::expected<std::uint64_t, int> read_file_value(const TrackedFile& file, const std::function<bool()>& stop) {
  Fnv1a64 hash = path_hash(file);
  if (auto folded = fold_file(file.full, hash, false, stop, kUnreadSourceFileBytes); !folded) {
    return std::unexpected(folded.error());
  }
  return hash.value();
}

// Whether a file that could not be read was there to be read: one removed since the listing, or put back as a
// link or as something else than a regular file, is no longer a tracked file, and leaving it out is the state
// of the tree. The deadline is the check's own failure.
bool unread_source_file(int error) {
  return error != ENOENT && error != ENOTDIR && error != ELOOP && error != EINVAL && error != ETIME;
}

// Files the build reads before its parse (manifests) or never parses: their state is taken when the ledger
// opens.
bool valued_before_the_build(const TrackedFile& file) {
  if (is_manifest_name(file.full.filename().native())) return true;
  return !vantrel::ingest::language_of_path(file.full.native()).has_value();
}

std::expected<void, CliError> fold_revisions(Fnv1a64& state, const std::string& git_directory,
                                             std::span<const std::string> revisions, const CheckBounds& bounds) {
  for (const std::string& revision : revisions) {
    if (bounds.deadline && bounds.now() >= *bounds.deadline) return std::unexpected(CliError(bounds.deadline_text));
    auto commit = vantrel::ingest::rev::resolve_revision(git_directory, revision);
    if (!commit) return std::unexpected(CliError(std::move(commit.error())));
    state.fold(revision);
    state.fold(*commit + "\n");  // git's own output line, as fingerprints recorded before folded it
  }
  return {};
}

fs::path working_tree_root(const std::string& source) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error) return fs::path(source);
  if (!fs::is_regular_file(status)) return fs::path(source);
  const fs::path parent = fs::path(source).parent_path();
  return parent.empty() ? fs::path(source) : parent;
}

}  // namespace

std::expected<std::unique_ptr<SourceStateLedger>, CliError> SourceStateLedger::open(const fs::path& root,
                                                                                    const CheckBounds& bounds) {
  std::vector<TrackedFile> files;
  std::vector<UnreadPath> unread;
  if (auto collected = collect_source_files(root, root, files, bounds, &unread); !collected) {
    return std::unexpected(collected.error());
  }
  std::ranges::sort(files, [](const TrackedFile& a, const TrackedFile& b) { return tracked_path_less(a.relative, b.relative); });
  sort_unread_paths(unread);
  std::unique_ptr<SourceStateLedger> ledger(new SourceStateLedger(bounds));
  ledger->unread_ = std::move(unread);
  ledger->entries_ = std::vector<Entry>(files.size());
  ledger->by_full_path_.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    Entry& entry = ledger->entries_[i];
    entry.file = std::move(files[i]);
    ledger->by_full_path_.emplace(entry.file.full.native(), i);
  }
  if (!ledger->value_unclaimed([](const TrackedFile& file) { return valued_before_the_build(file); })) {
    return std::unexpected(CliError(bounds.deadline_text));
  }
  return ledger;
}

void SourceStateLedger::source_read(const fs::path& path, std::string_view bytes) {
  const auto found = by_full_path_.find(std::string_view(path.native()));
  if (found == by_full_path_.end()) return;
  Entry& entry = entries_[found->second];
  if (entry.claimed.exchange(true)) return;
  Fnv1a64 hash = path_hash(entry.file);
  hash.fold(bytes);
  entry.value = hash.value();
}

void SourceStateLedger::fold_into(Fnv1a64& state) {
  // The build's ledger has no deadline, so the fold always completes.
  (void)fold_checked(state);
}

std::expected<void, CliError> SourceStateLedger::fold_checked(Fnv1a64& state) {
  if (!value_unclaimed([](const TrackedFile&) { return true; })) return std::unexpected(CliError(bounds_.deadline_text));
  bool files_unread = false;
  for (const Entry& entry : entries_) {
    if (entry.value) state.fold_u64(*entry.value);
    if (entry.read_error != 0) {
      unread_.push_back(UnreadPath{entry.file.full, std::error_code(entry.read_error, std::generic_category()), false});
      files_unread = true;
    }
  }
  if (files_unread) sort_unread_paths(unread_);
  return {};
}

bool SourceStateLedger::past_deadline() {
  if (!bounds_.deadline) return false;
  if (out_of_time_.load(std::memory_order_relaxed)) return true;
  if (bounds_.now() < *bounds_.deadline) return false;
  out_of_time_.store(true, std::memory_order_relaxed);
  return true;
}

bool SourceStateLedger::value_unclaimed(const std::function<bool(const TrackedFile&)>& wanted) {
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].claimed.load() && wanted(entries_[i].file)) pending.push_back(i);
  }
  if (pending.empty()) return !out_of_time_.load();
  const unsigned available = tessel::graph::engine::available_parallelism();
  const std::size_t workers = std::min<std::size_t>({available, pending.size(), kMaxHashThreads});
  const std::size_t chunk = (pending.size() + workers - 1) / workers;
  // A fault inside a worker (an exhausted allocation) would end the process if it left the thread's body; it
  // is kept per chunk and raised again on this thread once every worker has joined.
  std::vector<std::exception_ptr> faults((pending.size() + chunk - 1) / chunk);
  const std::function<bool()> stop = [this] { return past_deadline(); };
  const auto hash_chunk = [&](std::size_t index) {
    const std::size_t end = std::min(pending.size(), (index + 1) * chunk);
    try {
      for (std::size_t i = index * chunk; i < end && !past_deadline(); ++i) {
        Entry& entry = entries_[pending[i]];
        entry.claimed.store(true);
        if (auto value = read_file_value(entry.file, stop)) {
          entry.value = *value;
        } else if (unread_source_file(value.error())) {
          entry.read_error = value.error();
        }
      }
    } catch (...) {
      faults[index] = std::current_exception();
    }
  };
  {
    std::vector<tessel::graph::engine::Thread> threads;
    std::size_t index = 0;
    for (; index < faults.size(); ++index) {
      tessel::graph::engine::Thread thread = tessel::graph::engine::Thread::start([&hash_chunk, index] { hash_chunk(index); });
      if (!thread.started()) break;
      threads.push_back(std::move(thread));
    }
    // The chunks whose thread the system refused are hashed here.
    for (; index < faults.size(); ++index) hash_chunk(index);
  }  // every worker joins here; each wrote only its own entries
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  return !out_of_time_.load();
}

std::expected<void, CliError> fingerprint_files_parallel(const fs::path& root, Fnv1a64& state,
                                                         const CheckBounds& bounds,
                                                         std::vector<UnreadPath>* unread) {
  auto ledger = SourceStateLedger::open(root, bounds);
  if (!ledger) return std::unexpected(std::move(ledger.error()));
  auto folded = (*ledger)->fold_checked(state);
  if (folded && unread != nullptr) *unread = (*ledger)->unread_paths();
  return folded;
}

std::expected<std::unique_ptr<SourceStateLedger>, CliError> open_working_tree_state(const std::string& source) {
  return SourceStateLedger::open(working_tree_root(source));
}

std::string working_tree_fingerprint(const std::string& source, SourceStateLedger& ledger) {
  Fnv1a64 state;
  state.fold(utf8_lossy(source));
  ledger.fold_into(state);
  return state.text();
}

std::expected<std::string, CliError> source_fingerprint(const std::string& source,
                                                        const std::optional<std::string>& repo_root,
                                                        std::span<const std::string> revisions,
                                                        const CheckBounds& bounds,
                                                        std::vector<UnreadPath>* unread) {
  const auto started = vantrel::ingest::BuildClock::now();
  Fnv1a64 state;
  state.fold(utf8_lossy(source));
  auto folded = revisions.empty() ? fingerprint_files_parallel(working_tree_root(source), state, bounds, unread)
                                  : fold_revisions(state, repo_root.value_or(source), revisions, bounds);
  if (!folded) return std::unexpected(std::move(folded.error()));
  if (timing_lines_enabled()) vantrel::ingest::write_timing("source fingerprint", started);
  return state.text();
}

std::expected<ArtifactFingerprint, CliError> artifact_fingerprint(const fs::path& path, const CheckBounds& bounds) {
  Fnv1a64 hash;
  std::function<bool()> stop;
  if (bounds.deadline) stop = [&bounds] { return bounds.now() >= *bounds.deadline; };
  auto folded = fold_file(path, hash, true, stop);
  if (!folded && folded.error() == ETIME) return std::unexpected(CliError(bounds.deadline_text));
  if (!folded && folded.error() == EINVAL) return std::unexpected(CliError("not a regular file: " + path.string()));
  if (!folded) return std::unexpected(CliError::system(folded.error()));
  return ArtifactFingerprint{*folded, hash.text()};
}

bool timing_lines_enabled() { return vantrel::ingest::timing_enabled(false); }

}  // namespace vantrel::cli::freshness
