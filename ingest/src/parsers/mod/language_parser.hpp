#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "parsers/mod/source_read_observer.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// The interface behind which every language is parsed. One parser object is shared read-only by all threads
// of the parser pool while they parse, so every operation must be callable concurrently on one object; a
// parser keeps per-thread state (its tree-sitter parser) in thread-local storage, never in the object.
class LanguageParser {
 public:
  virtual ~LanguageParser() = default;

  // The language name of the language table ("python", "cpp", ...).
  virtual std::string_view name() const = 0;

  // The file extensions the parser takes, without the dot, compared exactly and case-sensitively.
  virtual std::span<const std::string_view> extensions() const = 0;

  // The result of one file whose bytes are `text`, as though read from `path`. `base` is the directory the
  // recorded path is made relative to. Never fails: text that cannot be parsed yields whatever the parser
  // records for it (by convention an empty result).
  virtual ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                 std::string_view text) const = 0;

  // The result of one file on disk: its bytes, read once, go to `parse_text` and, when an observer is given, to
  // the observer first. A file that cannot be read (or is not a regular file) gives an empty result and is not
  // reported.
  ParseResult parse_file(const std::filesystem::path& path, const std::filesystem::path& base,
                         SourceReadObserver* observer = nullptr) const;

  // Folds per-file results into one, in list order. The list is consumed.
  virtual ParseResult merge_results(std::vector<ParseResult> results) const;

  // Parses every file on a parser pool of its own, `base` as the base directory, and merges the results in
  // list order.
  ParseResult parse_files(std::span<const std::filesystem::path> files, const std::filesystem::path& base) const;

  // Parses every regular file below `directory` whose extension is one of `extensions()`. Unlike the source
  // walk this prunes no directory; symbolic links are not followed and unreadable entries are skipped.
  ParseResult parse_directory(const std::filesystem::path& directory, bool verbose) const;

 protected:
  LanguageParser() = default;
  LanguageParser(const LanguageParser&) = default;
  LanguageParser& operator=(const LanguageParser&) = default;
};

// The ordinary fold: an empty result with every result merged into it in list order.
ParseResult fold_results(std::vector<ParseResult> results);

}  // namespace vantrel::ingest
