// Reads file paths from standard input, one a line, parses each with the TypeScript/JavaScript parser (the
// "typescript" value for .ts and .tsx files, the "javascript" value otherwise) under the root given as the
// only argument and writes what it recorded, tab-separated:
//   file   <path as given> <status: parsed | empty | skipped:<reason>> <line of the first syntax error in the grammar's tree, 0 for none>
//   function <line> <method: 0 | 1> <qualified name>
//   class | interface | enum <line> <qualified name>
//   import <specifier as recorded>
// The records of a file follow its "file" line. The exit status is 0 once every path was handled.
#include <tree_sitter/api.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "parsers/shared/source_file.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_file_facts.hpp"
#include "parsers/typescript/typescript_parser.hpp"

namespace {

using vantrel::ingest::ParseResult;
using vantrel::ingest::typescript::TypeScriptParser;

std::string status_of(const ParseResult& result) {
  if (result.files.empty()) return "empty";
  if (result.files.front().skip_reason) return "skipped:" + *result.files.front().skip_reason;
  return "parsed";
}

void write_records(const ParseResult& result, std::ostream& out) {
  for (const auto& f : result.functions) {
    out << "function\t" << f.line_number << '\t' << (f.is_method ? 1 : 0) << '\t' << f.qualified_name << '\n';
  }
  for (const auto& c : result.classes) out << "class\t" << c.line_number << '\t' << c.qualified_name << '\n';
  for (const auto& i : result.interfaces) out << "interface\t" << i.line_number << '\t' << i.qualified_name << '\n';
  for (const auto& e : result.enums) out << "enum\t" << e.line_number << '\t' << e.qualified_name << '\n';
  for (const auto& file : result.files) {
    for (const auto& path : file.imports) out << "import\t" << path << '\n';
  }
}

// The 1-based line of the first error or missing node of the grammar's own tree of the file, 0 when it has
// none: the cross-check sorts the differences of such files apart, since the grammar then reads the text
// differently from the compiler.
std::uint32_t first_syntax_error_line(const std::string& path, std::string_view language) {
  const std::optional<std::string> text = vantrel::ingest::read_source_file(path);
  if (!text) return 0;
  const auto grammar = vantrel::ingest::typescript::typescript_grammar_for(language, path);
  TSParser* parser = vantrel::ingest::thread_parser(grammar);
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser, nullptr, text->data(), static_cast<std::uint32_t>(text->size())), ts_tree_delete);
  if (!tree || !ts_node_has_error(ts_tree_root_node(tree.get()))) return 0;
  std::uint32_t line = 0;
  vantrel::ingest::walk_subtree(ts_tree_root_node(tree.get()), [&](TSNode node) {
    if (line != 0 || !ts_node_has_error(node)) return false;
    if (ts_node_is_error(node) || ts_node_is_missing(node)) {
      line = ts_node_start_point(node).row + 1;
      return false;
    }
    return true;
  });
  return line;
}

bool is_typescript(const std::string& path) { return path.ends_with(".ts") || path.ends_with(".tsx"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: typescript_parse_listing <root> < paths\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const TypeScriptParser typescript("typescript");
  const TypeScriptParser javascript("javascript");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const TypeScriptParser& parser = is_typescript(line) ? typescript : javascript;
    const ParseResult result = parser.parse_file(line, root);
    std::cout << "file\t" << line << '\t' << status_of(result) << '\t' << first_syntax_error_line(line, parser.name())
              << '\n';
    write_records(result, std::cout);
  }
  return std::cout ? 0 : 1;
}
