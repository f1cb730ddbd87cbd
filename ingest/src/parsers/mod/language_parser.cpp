/*
 * Runs a language parser over one file, a list of files or a directory. `parse_file` reads and
 * parses in the calling thread; the other two make one task per file, run the tasks on the parser
 * pool and join the results through `merge_results`.
 */
#include "parsers/mod/language_parser.hpp"

#include <algorithm>
#include <cstdio>

#include "parsers/mod/parallel_parse.hpp"
#include "parsers/mod/parser_pool.hpp"
#include "parsers/shared/directory_walk.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/source_file.hpp"

namespace vantrel::ingest {
namespace {

// Each task points to the parser, which must therefore outlive the parallel run.
std::vector<ParseTask> tasks_for(const LanguageParser& parser, std::span<const std::filesystem::path> files) {
  std::vector<ParseTask> tasks;
  tasks.reserve(files.size());
  for (const std::filesystem::path& file : files) tasks.push_back(ParseTask{&parser, file});
  return tasks;
}

}  // namespace

ParseResult fold_results(std::vector<ParseResult> results) { return ParseResult::merge_all(results); }

ParseResult LanguageParser::parse_file(const std::filesystem::path& path, const std::filesystem::path& base,
                                       SourceReadObserver* observer) const {
  const std::optional<std::string> text = read_source_file(path);
  // An unreadable file gives an empty result without a file record, and the observer is not
  // called.
  if (!text) return {};
  // The observer sees the text before it is parsed.
  if (observer != nullptr) observer->source_read(path, *text);
  return parse_text(path, base, *text);
}

ParseResult LanguageParser::merge_results(std::vector<ParseResult> results) const {
  return fold_results(std::move(results));
}

ParseResult LanguageParser::parse_files(std::span<const std::filesystem::path> files,
                                        const std::filesystem::path& base) const {
  const std::vector<ParseTask> tasks = tasks_for(*this, files);
  return merge_results(parse_in_parallel(tasks, base, *start_parser_pool()));
}

ParseResult LanguageParser::parse_directory(const std::filesystem::path& directory, bool verbose) const {
  const std::span<const std::string_view> accepted = extensions();
  std::vector<std::filesystem::path> files;
  DirectoryWalk walk(directory);
  while (std::optional<WalkEntry> entry = walk.next()) {
    if (entry->type != EntryType::regular) continue;
    const std::optional<std::string_view> extension = path_extension(entry->path.native());
    if (extension && std::find(accepted.begin(), accepted.end(), *extension) != accepted.end()) {
      // `extension` is a view into this path, so the path is moved only after the comparison.
      files.push_back(std::move(entry->path));
    }
  }
  if (verbose) {
    // A `string_view` need not end in a zero byte, so the length is passed as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "  Found %zu %.*s files\n", files.size(), static_cast<int>(name().size()), name().data());
  }
  const std::vector<ParseTask> tasks = tasks_for(*this, files);
  // The directory itself is the base the files' paths are taken against.
  return merge_results(parse_in_parallel(tasks, directory, *start_parser_pool()));
}

}  // namespace vantrel::ingest
