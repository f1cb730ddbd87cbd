/*
 * Turns source roots into one merged parse result. Each root is walked and its files grouped by
 * language; files over a limit become records at once, and the rest join one task list across all
 * roots and languages. After the parallel parse, the flat result list is cut back into its groups
 * by their file counts, so jobs and tasks must be built in the same order. Each group's own parser
 * then merges its share.
 */
#include "builder/parse_source_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "builder/shared/build_timing.hpp"
#include "builder/shared/source_walk.hpp"
#include "parsers/mod/parallel_parse.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest {
namespace {

using LanguageGroups = std::map<std::string_view, std::vector<std::filesystem::path>>;

// One (root, language) group after the too-large files are set aside.
struct ParseJob {
  // Records made without parsing; they join the group's files after its merge.
  std::vector<ParsedFile> too_large;
  // Tasks hold raw pointers to this parser, so the job must live until the parse is over. Moving
  // the job leaves the parser at its address.
  std::unique_ptr<LanguageParser> parser;
  // The number of tasks this group put on the shared list, and so the length of its slice of the
  // results.
  std::size_t file_count = 0;
};

// The ordered map makes later loops visit languages in name order; paths stay in walk order here.
LanguageGroups group_by_language(const std::filesystem::path& root) {
  LanguageGroups groups;
  DirectoryWalk walk = source_walk(root);
  while (std::optional<WalkEntry> entry = walk.next()) {
    if (entry->type != EntryType::regular) continue;
    if (std::optional<std::string_view> language = language_of_path(entry->path.native())) {
      groups[*language].push_back(std::move(entry->path));
    }
  }
  return groups;
}

// Headers are C only in a tree without C++: beside C++ sources they move to the C++ group.
void move_headers_to_cpp(LanguageGroups& groups) {
  // Both groups must exist: with no C++ group there is nothing to move to, and with no C group
  // there are no headers to move.
  auto c_group = groups.find(SHARED_HEADERS.alone);
  auto cpp_group = groups.find(SHARED_HEADERS.beside);
  if (c_group == groups.end() || cpp_group == groups.end()) return;
  std::vector<std::filesystem::path> rest;
  for (std::filesystem::path& path : c_group->second) {
    (path_extension(path.native()) == SHARED_HEADERS.extension ? cpp_group->second : rest).push_back(std::move(path));
  }
  // A group left without files is erased, so that it is neither reported nor given a parser.
  if (rest.empty()) {
    groups.erase(c_group);
  } else {
    c_group->second = std::move(rest);
  }
}

void write_detected_languages(const std::filesystem::path& root, const LanguageGroups& groups) {
  std::string names;
  for (const auto& [language, paths] : groups) {
    if (!names.empty()) names += ", ";
    names += '"';
    names += language;
    names += '"';
  }
  std::fprintf(stderr, "  Detected languages in %s: [%s]\n", path_text(root).c_str(), names.c_str());
  for (const auto& [language, paths] : groups) {
    // The precision argument is needed because a string view need not end with a null byte.
    std::fprintf(stderr, "  Found %zu %.*s files\n", paths.size(), static_cast<int>(language.size()),
                 language.data());
  }
}

ParsedFile too_large_record(const std::filesystem::path& path, const std::filesystem::path& base,
                            std::string_view language, std::uint64_t lines) {
  ParsedFile file;
  file.path = display_relative(path, base);
  file.filename = file_name_text(path);
  file.language = std::string(language);
  file.skip_reason = "too_large";
  // Clamped, since the count has 64 bits and the field only 32; a plain cast would wrap.
  file.loc = static_cast<std::uint32_t>(std::min<std::uint64_t>(lines, UINT32_MAX));
  return file;
}

}  // namespace

// Null both for a language without an entry and for an entry without a parser factory.
std::unique_ptr<LanguageParser> make_table_parser(std::string_view language) {
  const LanguageEntry* entry = language_entry(language);
  if (entry == nullptr || entry->make_parser == nullptr) return nullptr;
  return entry->make_parser();
}

namespace {

// The lines of an open file, read to its end.
std::uint64_t count_lines(int fd) {
  std::array<char, 65536> buffer;
  std::uint64_t lines = 0;
  bool open_line = false;  // bytes seen since the last line feed
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried; otherwise it would end the count early.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of file or a read error both end the count
    const auto end = buffer.begin() + got;
    lines += static_cast<std::uint64_t>(std::count(buffer.begin(), end, '\n'));
    // At least one byte was read here, so the last byte exists. The flag carries over between
    // buffers, and only its final value matters.
    open_line = *(end - 1) != '\n';
  }
  // A last line without a line feed counts too: "a\nb" has one line feed but two lines.
  if (open_line) ++lines;
  return lines;
}

// The line count of a file of more than `max_bytes` bytes; none for a file within it or one that cannot be
// examined or opened.
std::optional<std::uint64_t> lines_of_oversized(const std::filesystem::path& file, std::uint64_t max_bytes) {
  struct stat status;
  // A file that cannot be examined gives none, the same answer as one within the bound, so the
  // caller goes on to treat it as an ordinary file.
  if (::stat(file.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) <= max_bytes) return std::nullopt;
  // Without O_NONBLOCK, opening a FIFO that has no writer would block.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const std::uint64_t lines = count_lines(fd);
  ::close(fd);
  return lines;
}

}  // namespace

std::optional<std::uint64_t> lines_over_limit(const std::filesystem::path& file, std::uint64_t limit) {
  // A file of no more bytes than the limit cannot hold more lines than it.
  const std::optional<std::uint64_t> lines = lines_of_oversized(file, limit);
  // Having more bytes than the limit is not enough: with a limit of 100, a file of 5000 bytes and
  // 80 lines is counted but yields none.
  if (!lines || *lines <= limit) return std::nullopt;
  return lines;
}

ParseResult parse_source_tree(std::span<const std::filesystem::path> roots, const std::filesystem::path& base,
                              bool verbose, std::optional<std::uint64_t> max_loc_per_file,
                              const SourceParseSetup& setup) {
  std::vector<ParseJob> jobs;
  std::vector<ParseTask> tasks;
  for (const std::filesystem::path& root : roots) {
    const BuildClock::time_point walk_start = BuildClock::now();
    LanguageGroups groups = group_by_language(root);
    move_headers_to_cpp(groups);
    // Sorting must follow the header move, which appends headers to the end of the C++ paths.
    for (auto& [language, paths] : groups) std::stable_sort(paths.begin(), paths.end());
    if (verbose) write_detected_languages(root, groups);
    if (timing_enabled(verbose)) write_timing("walk", walk_start);

    for (auto& [language, paths] : groups) {
      std::unique_ptr<LanguageParser> parser = setup.make_parser(language);
      // Files of a language without a parser are dropped here and leave no record, not even a
      // too-large one.
      if (!parser) continue;
      ParseJob job;
      job.parser = std::move(parser);
      std::size_t oversized = 0;
      for (std::filesystem::path& path : paths) {
        // The byte bound comes first and applies even without a line limit; a file over both is
        // counted once, as oversized.
        std::optional<std::uint64_t> lines = lines_of_oversized(path, setup.max_file_bytes);
        if (lines) {
          ++oversized;
        } else if (max_loc_per_file) {
          lines = lines_over_limit(path, *max_loc_per_file);
        }
        if (lines) {
          job.too_large.push_back(too_large_record(path, base, language, *lines));
        } else {
          // Tasks are appended group by group, which keeps each group's files contiguous in the
          // list.
          tasks.push_back(ParseTask{job.parser.get(), std::move(path)});
          ++job.file_count;
        }
      }
      if (verbose && oversized != 0) {
        std::fprintf(stderr, "  Skipped %zu %.*s files over the size limit (threshold %llu bytes)\n", oversized,
                     static_cast<int>(language.size()), language.data(),
                     static_cast<unsigned long long>(setup.max_file_bytes));
      }
      // Records beyond the oversized ones can only come from the line limit, so the limit is known
      // to be set when it is read below.
      if (verbose && job.too_large.size() > oversized) {
        std::fprintf(stderr, "  Skipped %zu %.*s files over max_loc_per_file (threshold %llu)\n",
                     job.too_large.size() - oversized, static_cast<int>(language.size()), language.data(),
                     static_cast<unsigned long long>(*max_loc_per_file));
      }
      jobs.push_back(std::move(job));
    }
  }

  const BuildClock::time_point dispatch_start = BuildClock::now();
  std::unique_ptr<ParserPool> own_pool;
  // A pool is started only when the setup brings none; it is held here until the function returns.
  if (setup.pool == nullptr) own_pool = start_parser_pool();
  std::vector<ParseResult> results = parse_in_parallel(tasks, base, setup.pool != nullptr ? *setup.pool : *own_pool,
                                                       setup.read_observer, setup.cancel);
  if (timing_enabled(verbose)) write_timing("parse dispatch", dispatch_start, " (" + std::to_string(tasks.size()) + " files)");

  ParseResult total;
  auto next_result = results.begin();
  for (ParseJob& job : jobs) {
    // Takes the group's slice by moving: groups with 3, 0 and 2 tasks take results 0 to 2, none,
    // and 3 to 4.
    std::vector<ParseResult> own(std::make_move_iterator(next_result),
                                 std::make_move_iterator(next_result + static_cast<std::ptrdiff_t>(job.file_count)));
    next_result += static_cast<std::ptrdiff_t>(job.file_count);
    // Called even for a group with no tasks, whose files may all have been set aside.
    ParseResult merged = job.parser->merge_results(std::move(own));
    // Appended after the merge, so the parser's merge step never sees these records.
    merged.files.insert(merged.files.end(), std::make_move_iterator(job.too_large.begin()),
                        std::make_move_iterator(job.too_large.end()));
    total.merge(std::move(merged));
  }
  return total;
}

}  // namespace vantrel::ingest
