#pragma once

#include <atomic>
#include <filesystem>
#include <span>
#include <vector>

#include "parsers/mod/language_parser.hpp"
#include "parsers/mod/parser_pool.hpp"

namespace vantrel::ingest {

// One file to parse and the parser that parses it.
struct ParseTask {
  const LanguageParser* parser = nullptr;
  std::filesystem::path path;
};

// Parses every task on `pool` in one parallel job and returns the results in task order, whatever order the
// threads finish in. A fault raised while parsing one file costs only that file: its result stays empty and
// the fault is written to standard error with the file's path; every other file keeps its result. The
// observer, when given, is told of every file's bytes as they are read (see SourceReadObserver). Once `cancel`
// is set, files not yet started are left unparsed: the caller that set it discards the results.
std::vector<ParseResult> parse_in_parallel(std::span<const ParseTask> tasks, const std::filesystem::path& base,
                                           ParserPool& pool, SourceReadObserver* observer = nullptr,
                                           const std::atomic<bool>* cancel = nullptr);

}  // namespace vantrel::ingest
