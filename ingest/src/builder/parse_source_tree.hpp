#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"
#include "parsers/mod/parser_pool.hpp"

namespace vantrel::ingest {

// Makes the parser of a language; null when the language has none.
using ParserMaker = std::function<std::unique_ptr<LanguageParser>(std::string_view language)>;

// The parser of the language table's entry for `language`, or null.
std::unique_ptr<LanguageParser> make_table_parser(std::string_view language);

// The size above which a source file is recorded as "too_large" without being read, whatever the line limit.
// A syntax tree takes dozens of bytes per source byte, so a data file of a few hundred megabytes would take
// gigabytes to parse; the largest real source files (amalgamated C libraries, bundled compilers) stay under
// 10 MiB, and every file up to this bound parses in well under a gigabyte.
inline constexpr std::uint64_t kMaxSourceFileBytes = 16u * 1024u * 1024u;

// What the source parse runs with; tests and benchmarks replace the parsers, the pool or the size bound.
struct SourceParseSetup {
  ParserMaker make_parser = make_table_parser;
  ParserPool* pool = nullptr;  // null: a parser pool of the parse's own, started for it and joined after it
  std::uint64_t max_file_bytes = kMaxSourceFileBytes;
  SourceReadObserver* read_observer = nullptr;  // told of every parsed file's bytes as they are read
  const std::atomic<bool>* cancel = nullptr;    // once set, files not yet parsed are skipped
};

// Walks every root with the source walk, groups the regular files of known languages by language, sets aside
// files larger than the setup's byte bound or longer than `max_loc_per_file` lines as "too_large" File
// records (with their line count), parses every other file of every
// root and language in one parallel job and merges the results: roots in the order given, languages in name
// order, files in path order followed by the language's too-large records. Never fails: unreadable entries
// are skipped.
ParseResult parse_source_tree(std::span<const std::filesystem::path> roots, const std::filesystem::path& base,
                              bool verbose, std::optional<std::uint64_t> max_loc_per_file,
                              const SourceParseSetup& setup = {});

// The number of lines of a file when it has more than `limit` lines: a line ends with a line feed or with the
// end of the file. None when the file has at most `limit` lines or cannot be read up to the limit. Files no
// larger than `limit` bytes are never opened.
std::optional<std::uint64_t> lines_over_limit(const std::filesystem::path& file, std::uint64_t limit);

}  // namespace vantrel::ingest
