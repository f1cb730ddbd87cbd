/*
 * Condenses the file listing of a vault into one 64-bit number and stores it in the graph with the
 * root, dialect, library version and build options. `stamp_vault_provenance` gathers the fields;
 * `vault_fingerprint` feeds the hash from the walk's lists and, under the obsidian dialect, from
 * its own walk of `.tessel`. That walk drops whatever `is_vault_cache_artifact` accepts, because
 * saving the cache would otherwise change the fingerprint it is compared by. File contents are not
 * read: path, size and modification second are what count. The hash depends on order, so equal
 * vaults must be fed in equal order.
 */
#include "vault/vault_provenance.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "dir_listing/directory_listing.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/schema/graph_config.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::string_view kCacheName = "graph.tsl";

class Fnv1a64 {
 public:
  void bytes(std::string_view data) {
    for (unsigned char c : data) hash_ = (hash_ ^ c) * kFnvPrime;
  }
  // Feeds the low byte first by shifting, so the result does not depend on the machine's byte
  // order: 258 goes in as 2, 1 and six zeros.
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ static_cast<unsigned char>(value >> (8 * i))) * kFnvPrime;
    }
  }
  // One file as (path length, path, size, modification second or the least second when unknown).
  void file(std::string_view rel_path, std::uint64_t size, std::optional<std::int64_t> modified) {
    // The length goes first so that the end of a path cannot be confused with the start of the
    // size.
    u64(rel_path.size());
    bytes(rel_path);
    u64(size);
    // The least value keeps an unknown time apart from a real time of 0.
    u64(static_cast<std::uint64_t>(modified.value_or(std::numeric_limits<std::int64_t>::min())));
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kFnvOffsetBasis;
};

struct DeclarationFile {
  std::string rel_path;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
};

// Adds the regular files below `directory` but the cache's own to `files`, links not followed. A directory
// that may not be read is passed over; any other failure to list ends the whole walk (false).
bool collect_declaration_files(const fs::path& root, const fs::path& directory, std::vector<DeclarationFile>& files) {
  // Carries a failure in a nested folder out of the visitor, which itself can only answer next or
  // stop.
  bool going_on = true;
  const auto listed = dir_listing::for_each_entry(directory, [&](const dir_listing::ListedEntry& entry) {
    const fs::path path = directory / entry.name;
    if (entry.kind == dir_listing::EntryKind::directory) {
      going_on = collect_declaration_files(root, path, files);
      return going_on ? dir_listing::Visit::next : dir_listing::Visit::stop;
    }
    if (entry.kind != dir_listing::EntryKind::regular) return dir_listing::Visit::next;
    // Relative to the vault root, not to `directory`, since the cache test expects `.tessel` as
    // the first part.
    const fs::path relative = path.lexically_relative(root);
    if (is_vault_cache_artifact(relative)) return dir_listing::Visit::next;
    DeclarationFile file{relative.generic_string(), 0, std::nullopt};
    struct stat info {};
    // If this fails the file stays in the list with size 0 and no time, so its path still counts.
    if (::lstat(path.c_str(), &info) == 0) {
      file.size = static_cast<std::uint64_t>(info.st_size);
      if (info.st_mtim.tv_nsec >= 0 && info.st_mtim.tv_nsec < 1'000'000'000) file.modified = info.st_mtim.tv_sec;
    }
    files.push_back(std::move(file));
    return dir_listing::Visit::next;
  });
  if (listed.open_error == std::errc::permission_denied) return true;
  return going_on && !listed.error();
}

// Every regular file below `.tessel` but the cache's own, links not followed, sorted by path.
std::vector<DeclarationFile> declaration_files(const fs::path& root) {
  std::vector<DeclarationFile> files;
  (void)collect_declaration_files(root, root / ".tessel", files);
  // Listing order is up to the file system; sorting makes the hash repeatable.
  std::ranges::sort(files, {}, &DeclarationFile::rel_path);
  return files;
}

}  // namespace

std::uint64_t vault_fingerprint(const fs::path& root, const BundleWalk& walk, VaultDialect dialect) {
  Fnv1a64 hash;
  for (const auto* list : {&walk.notes, &walk.set_aside, &walk.attachments}) {
    for (const BundleFile& file : *list) hash.file(file.rel_path, file.size, file.modified);
  }
  if (dialect == VaultDialect::obsidian) {
    for (const DeclarationFile& file : declaration_files(root)) hash.file(file.rel_path, file.size, file.modified);
  }
  return hash.value();
}

// Accepts exactly two parts: `.tessel/graph.tsl.tmp.7` passes, while `.tessel/sub/graph.tsl` and
// `.tessel/graph.tsl.bak` do not.
bool is_vault_cache_artifact(const fs::path& relative) {
  auto part = relative.begin();
  if (part == relative.end() || *part != ".tessel") return false;
  if (++part == relative.end()) return false;
  const std::string name = part->string();
  if (++part != relative.end() || name.empty() || name == "." || name == "..") return false;
  const std::string cache(kCacheName);
  return name == cache || name == "export-manifest.json" || name == cache + ".lock" || name == cache + ".lock-owner" ||
         name.starts_with(cache + ".tmp.");
}

std::string vault_source_options(const VaultConfig& config) {
  // Sorts a copy, so listing the same folders in another order yields the same text.
  std::vector<std::string> skip = config.extra_skip_dirs;
  std::ranges::sort(skip);
  std::string joined;
  for (std::size_t i = 0; i < skip.size(); ++i) joined += (i > 0 ? "," : "") + skip[i];
  return std::string("require_frontmatter=") + (config.require_frontmatter ? "true" : "false") +
         ";respect_skip=" + (config.respect_skip ? "true" : "false") + ";with_body=" +
         (config.with_body ? "true" : "false") + ";skip_dirs=" + joined;
}

void stamp_vault_provenance(tessel::graph::dir_graph::DirGraph& graph, const fs::path& root, const BundleWalk& walk,
                            const VaultConfig& config) {
  std::error_code error;
  const auto canonical = fs::canonical(root, error);
  // A root that cannot be made canonical is recorded as given instead of failing the build.
  tessel::graph::dir_graph::set_graph_source_stamp(
      graph, {.root = error ? root.string() : canonical.string(),
              .fingerprint = vault_fingerprint(root, walk, config.dialect),
              .dialect = std::string(vault_dialect_name(config.dialect)),
              .build_version = std::string(tessel::graph::dir_graph::kLibraryVersion),
              .options = vault_source_options(config)});
}

}  // namespace vantrel::ingest::vault
