#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vantrel::ingest {

// The type of a walk entry as the directory reports it, without following symbolic links.
enum class EntryType : std::uint8_t { regular, directory, symlink, other };

struct WalkEntry {
  std::filesystem::path path;  // the root joined with the path below it
  std::size_t depth = 0;       // 0 for the root
  EntryType type = EntryType::other;
};

// A lazily advanced depth-first walk of one directory tree: each directory is yielded before its contents,
// entries in the order the operating system lists them (never sorted). Symbolic links are never followed,
// except that a root given as a link to a directory is entered. Entries that cannot be read (a missing root, a
// directory that cannot be listed, an entry whose type cannot be read) are dropped and the walk goes on.
class DirectoryWalk {
 public:
  // Called for every directory below the root with its final name component (raw bytes); a directory for
  // which it returns true is neither yielded nor entered. Null prunes nothing.
  using PrunePredicate = bool (*)(const std::string& name);

  explicit DirectoryWalk(std::filesystem::path root, PrunePredicate prune = nullptr);

  std::optional<WalkEntry> next();

  // The entries of one directory (its final name components, raw bytes, with their types) in the order the
  // system lists them, by the rules of the walk: "." and "..", and an entry whose type cannot be read, left
  // out. None when the directory cannot be opened. For walks that list directories on several threads. Given
  // `error`, it receives why the directory could not be opened or why its listing stopped part way (the entries
  // before that are still given), and is cleared when the directory was read whole: a walk that drops what it
  // cannot read can still tell its caller that it did.
  using Listing = std::vector<std::pair<std::string, EntryType>>;
  static std::optional<Listing> list(const std::filesystem::path& directory, std::error_code* error = nullptr);

 private:
  struct Level {
    std::filesystem::path directory;
    Listing entries;
    std::size_t position = 0;
  };

  void enter(const std::filesystem::path& directory);

  std::optional<std::filesystem::path> root_;
  PrunePredicate prune_;
  std::vector<Level> stack_;
};

}  // namespace vantrel::ingest
