// Runs a grammar's own tags query (the `queries/tags.scm` that grammar packages ship to tell editors where
// definitions are) over the files whose paths come on standard input, one a line, and writes one line per
// definition, tab-separated:
//   <path> <capture after "definition.", e.g. class, method, function> <text of the @name capture> <line>
// The Swift parser's cross-check (tests/python/test_swift_parser_vs_tags_query.py) reads it: no reader of Swift
// other than the grammar exists on this platform, so its own definition query stands in for one. The first
// argument names the grammar ("swift"), the second the query file. The exit status is 2 for a grammar or query
// that cannot be used.
#include <tree_sitter/api.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "parsers/grammar.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/swift/swift_parser.hpp"

namespace {

using vantrel::ingest::Grammar;

std::optional<Grammar> grammar_named(std::string_view name) {
  for (Grammar grammar : vantrel::ingest::kAllGrammars) {
    if (vantrel::ingest::grammar_name(grammar) == name) return grammar;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: grammar_tags_listing <grammar> <tags.scm> < paths\n";
    return 2;
  }
  const std::optional<Grammar> grammar = grammar_named(argv[1]);
  if (!grammar) {
    std::cerr << "grammar_tags_listing: no grammar " << argv[1] << '\n';
    return 2;
  }
  std::ifstream query_file(argv[2]);
  std::stringstream query_text;
  query_text << query_file.rdbuf();
  const std::string source = query_text.str();
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  const std::unique_ptr<TSQuery, decltype(&ts_query_delete)> query(
      ts_query_new(vantrel::ingest::grammar_language(*grammar), source.data(),
                   static_cast<std::uint32_t>(source.size()), &error_offset, &error),
      &ts_query_delete);
  if (!query) {
    std::cerr << "grammar_tags_listing: the query does not compile at byte " << error_offset << '\n';
    return 2;
  }
  const std::unique_ptr<TSQueryCursor, decltype(&ts_query_cursor_delete)> cursor(ts_query_cursor_new(),
                                                                                  &ts_query_cursor_delete);
  std::string path;
  while (std::getline(std::cin, path)) {
    if (path.empty()) continue;
    const std::optional<std::string> text = vantrel::ingest::read_source_file(path);
    if (!text) continue;
    // Swift is read from the text the parser gives the grammar, so that the query reads the parser's tree.
    const std::optional<std::string> edited =
        *grammar == Grammar::Swift ? vantrel::ingest::swift::swift_grammar_text(*text) : std::nullopt;
    const vantrel::ingest::SyntaxTree tree =
        vantrel::ingest::parse_with_thread_parser(*grammar, edited ? *edited : *text);
    if (!tree) continue;
    ts_query_cursor_exec(cursor.get(), query.get(), ts_tree_root_node(tree.get()));
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor.get(), &match)) {
      std::string_view kind;
      TSNode name{};
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        std::uint32_t length = 0;
        const char* capture = ts_query_capture_name_for_id(query.get(), match.captures[i].index, &length);
        const std::string_view capture_name(capture, length);
        if (capture_name == "name") {
          name = match.captures[i].node;
        } else if (capture_name.starts_with("definition.")) {
          kind = capture_name.substr(std::string_view("definition.").size());
        }
      }
      if (kind.empty() || ts_node_is_null(name)) continue;
      const std::uint32_t start = ts_node_start_byte(name), end = ts_node_end_byte(name);
      std::cout << path << '\t' << kind << '\t' << std::string_view(*text).substr(start, end - start) << '\t'
                << ts_node_start_point(name).row + 1 << '\n';
    }
  }
  return std::cout ? 0 : 1;
}
