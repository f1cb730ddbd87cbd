#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_error.hpp"
#include "freshness/fnv1a.hpp"
#include "freshness/tracked_files.hpp"
#include "parsers/mod/source_read_observer.hpp"

namespace vantrel::cli::freshness {

// The size above which a tracked file adds its size and modification time to the source state instead of its
// bytes: the build never parses such a file (it records it as "too_large"), so a check that read it would spend
// seconds per gigabyte on bytes the graph never held. It is the build's own bound (asserted beside its use).
inline constexpr std::uint64_t kUnreadSourceFileBytes = 16u * 1024u * 1024u;

// The tracked files below a root and the value each adds to the source state (its relative path's text, then
// its bytes), taken in two steps around a build so that the build's parse and the fingerprint read each source
// file once: the parse reports the bytes it parsed (`source_read`, from all parser threads at once), and
// `fold_into` reads only the files no parse reported (a file above kUnreadSourceFileBytes is never read). What the build reads before it parses (manifests) and
// what it never parses is hashed when the ledger opens, so that an edit made while the build runs still makes
// the artifact stale; a parsed file's value is taken from the very bytes the graph was built from.
class SourceStateLedger final : public vantrel::ingest::SourceReadObserver {
 public:
  // Lists the tracked files below `root` as `collect_source_files` does (failing only when `root` cannot be
  // listed or a bound stops the walk) and hashes at once the ones a parse never reports.
  static std::expected<std::unique_ptr<SourceStateLedger>, CliError> open(const std::filesystem::path& root,
                                                                         const CheckBounds& bounds = {});

  // Takes a parsed file's value from its bytes; a path the ledger does not list, or one already valued, is
  // ignored (the first report of a file wins).
  void source_read(const std::filesystem::path& path, std::string_view bytes) override;

  // The directories below the root that the listing could not read whole and, once folded, the tracked files
  // that could not be read, in path order: the state leaves out what they hold.
  const std::vector<UnreadPath>& unread_paths() const noexcept { return unread_; }

  // Hashes every listed file not valued yet on up to eight threads and folds all values into `state` in path
  // order, so the result depends neither on the thread count nor on which files a parse reported. A file that
  // cannot be opened or read is left out, as the build leaves it out of the graph; a fault inside a hashing
  // thread is raised again on the calling thread. Call it once, after the build's parse has ended, on a ledger
  // opened without a deadline.
  void fold_into(Fnv1a64& state);

  // `fold_into` for a bounded ledger: fails with the deadline's text, leaving `state` as it was, when the
  // deadline passes before every file is valued.
  std::expected<void, CliError> fold_checked(Fnv1a64& state);

 private:
  struct Entry {
    TrackedFile file;
    std::atomic<bool> claimed{false};  // set by the one thread that values the file
    std::optional<std::uint64_t> value;
    int read_error = 0;  // errno's, when the file was there but could not be read
  };

  explicit SourceStateLedger(const CheckBounds& bounds) : bounds_(bounds) {}
  // Values, on up to eight threads, every file not claimed yet that `wanted` selects; false when the deadline
  // stopped the workers first.
  bool value_unclaimed(const std::function<bool(const TrackedFile&)>& wanted);
  bool past_deadline();

  std::vector<Entry> entries_;  // in path order; never resized once open
  std::vector<UnreadPath> unread_;
  hashing::FlatHashMap<std::string_view, std::size_t> by_full_path_;  // views of the entries' full paths
  CheckBounds bounds_;
  std::atomic<bool> out_of_time_{false};  // latched by the first worker that sees the deadline pass
};

// Hashes every tracked file below `root` on up to eight threads and folds the per-file values into `state` in
// path order, so the result depends neither on the thread count nor on the listing order. A file that cannot be
// opened or read is left out, as the build leaves it out of the graph; so is what a directory that could not be
// read holds, and the directory goes to `unread` (given) in path order. On error `state` is left as it was; a
// fault inside a hashing thread is raised again on the calling thread.
std::expected<void, CliError> fingerprint_files_parallel(const std::filesystem::path& root, Fnv1a64& state,
                                                         const CheckBounds& bounds = {},
                                                         std::vector<UnreadPath>* unread = nullptr);

// The fingerprint of a source: its path text, then the resolved commit of every revision (revision mode) or
// the tracked files of its working tree (the directories it could not read going to `unread`, given).
std::expected<std::string, CliError> source_fingerprint(const std::string& source,
                                                        const std::optional<std::string>& repo_root,
                                                        std::span<const std::string> revisions,
                                                        const CheckBounds& bounds = {},
                                                        std::vector<UnreadPath>* unread = nullptr);

// The working-tree fingerprint in two steps around a build: the ledger of the source's working tree (to hand to
// the build as its read observer), then the fingerprint text once the build has parsed, equal to what
// `source_fingerprint` gives for the tree as the build read it.
std::expected<std::unique_ptr<SourceStateLedger>, CliError> open_working_tree_state(const std::string& source);
std::string working_tree_fingerprint(const std::string& source, SourceStateLedger& ledger);

struct ArtifactFingerprint {
  std::uint64_t bytes = 0;
  std::string fingerprint;
};

// The size and the fingerprint of a file's bytes; only the deadline of `bounds` applies.
std::expected<ArtifactFingerprint, CliError> artifact_fingerprint(const std::filesystem::path& path,
                                                                  const CheckBounds& bounds = {});

// The same size and fingerprint taken from the bytes as they are written, in file order: a build folds
// its artifact while saving it instead of reading the finished file back.
class ArtifactFingerprintFold {
 public:
  void fold(std::span<const std::uint8_t> bytes) noexcept {
    hash_.fold(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    bytes_ += bytes.size();
  }
  ArtifactFingerprint result() const { return ArtifactFingerprint{bytes_, hash_.text()}; }

 private:
  Fnv1a64 hash_;
  std::uint64_t bytes_ = 0;
};

// Whether the timing lines are asked for (the variable's presence, whatever its value).
bool timing_lines_enabled();

}  // namespace vantrel::cli::freshness
