// Reads file paths from standard input, one a line, parses each with the Go parser under the root given as the
// only argument and writes what it recorded, tab-separated:
//   file      <path as given> <status: parsed | empty | skipped:<reason>> <module>
//   function  <line> <method: 0 | 1> <qualified name>
//   struct | interface  <line> <end line> <qualified name>
//   named     <line> <qualified name>                  a type record of kind "named_type"
//   relation  <type name> <method qualified name>      one line per method of an "inherent" relation
//   import    <path as recorded>
// The records of a file follow its "file" line. The exit status is 0 once every path was handled.
#include <iostream>
#include <string>

#include "parsers/go/go_parser.hpp"

namespace {

using vantrel::ingest::ParseResult;

std::string status_of(const ParseResult& result) {
  if (result.files.empty()) return "empty";
  if (result.files.front().skip_reason) return "skipped:" + *result.files.front().skip_reason;
  return "parsed";
}

void write_records(const ParseResult& result, std::ostream& out) {
  for (const auto& f : result.functions) {
    out << "function\t" << f.line_number << '\t' << (f.is_method ? 1 : 0) << '\t' << f.qualified_name << '\n';
  }
  for (const auto& c : result.classes) {
    if (c.kind == "named_type") {
      out << "named\t" << c.line_number << '\t' << c.qualified_name << '\n';
      continue;
    }
    out << c.kind << '\t' << c.line_number << '\t' << c.end_line.value_or(0) << '\t' << c.qualified_name << '\n';
  }
  for (const auto& i : result.interfaces) {
    out << i.kind << '\t' << i.line_number << '\t' << i.end_line.value_or(0) << '\t' << i.qualified_name << '\n';
  }
  for (const auto& r : result.type_relations) {
    for (const auto& m : r.methods) out << "relation\t" << r.type_name << '\t' << m.qualified_name << '\n';
  }
  for (const auto& file : result.files) {
    for (const auto& path : file.imports) out << "import\t" << path << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: go_parse_listing <root> < paths\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const vantrel::ingest::go::GoParser parser;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const ParseResult result = parser.parse_file(line, root);
    std::cout << "file\t" << line << '\t' << status_of(result) << '\t'
              << (result.files.empty() ? "" : result.files.front().module) << '\n';
    write_records(result, std::cout);
  }
  return std::cout ? 0 : 1;
}
