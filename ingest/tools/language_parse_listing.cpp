// Reads file paths from standard input, one a line, parses each with the parser the language table holds for
// the language given as first argument, under the root given as second argument, and writes what it recorded,
// tab-separated:
//   file      <path as given> <status: parsed | empty | skipped:<reason>> <module> <truncation or "-">
//   function  <line> <end line> <method: 0 | 1> <parameter count> <body: 0 | 1> <qualified name>
//   type      <kind> <line> <end line> <qualified name>        class, struct, interface
//   enum      <line> <qualified name> <variants joined by ",">
//   field     <line> <owner> <name> <type or "-">
//   constant  <kind> <line> <qualified name>
//   relation  <kind> <type name> <target or method qualified name>   one line per method of an "inherent" one
//   import    <text as recorded>
//   element   <kind> <line> <end line> <tag> <html id or "-"> <parent or "-"> <qualified name>
//   selector  <line> <end line> <qualified name> <name>
//   syntax_error <first line> <last line>   a region the grammar could not parse or closed with an invented
//                                            token, as the parser recorded it on the file
// The records of a file follow its "file" line. The C and C++ and Java cross-checks
// (tests/python/test_cpp_parser_vs_libclang.py, tests/python/test_java_parser_vs_javac.py) read this output.
// The exit status is 0 once every path was handled, 2 for a language without a parser.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "parsers/registry/language_table.hpp"

namespace {

using vantrel::ingest::ParseResult;

std::string status_of(const ParseResult& result) {
  if (result.files.empty()) return "empty";
  if (result.files.front().skip_reason) return "skipped:" + *result.files.front().skip_reason;
  return "parsed";
}

void write_records(const ParseResult& result, std::ostream& out) {
  for (const auto& f : result.functions) {
    out << "function\t" << f.line_number << '\t' << f.end_line.value_or(0) << '\t' << (f.is_method ? 1 : 0) << '\t'
        << f.param_count.value_or(0) << '\t' << (f.branch_count ? 1 : 0) << '\t' << f.qualified_name << '\n';
  }
  for (const auto& c : result.classes) {
    out << "type\t" << c.kind << '\t' << c.line_number << '\t' << c.end_line.value_or(0) << '\t' << c.qualified_name
        << '\n';
  }
  for (const auto& i : result.interfaces) {
    out << "type\t" << i.kind << '\t' << i.line_number << '\t' << i.end_line.value_or(0) << '\t' << i.qualified_name
        << '\n';
  }
  for (const auto& e : result.enums) {
    out << "enum\t" << e.line_number << '\t' << e.qualified_name << '\t';
    for (std::size_t i = 0; i < e.variants.size(); ++i) out << (i ? "," : "") << e.variants[i];
    out << '\n';
  }
  for (const auto& f : result.fields) {
    out << "field\t" << f.line_number << '\t' << f.owner << '\t' << f.name << '\t' << f.type.value_or("-") << '\n';
  }
  for (const auto& c : result.constants) {
    out << "constant\t" << c.kind << '\t' << c.line_number << '\t' << c.qualified_name << '\n';
  }
  for (const auto& r : result.type_relations) {
    if (r.kind == "inherent") {
      for (const auto& m : r.methods) out << "relation\tinherent\t" << r.type_name << '\t' << m.qualified_name << '\n';
    } else {
      out << "relation\t" << r.kind << '\t' << r.type_name << '\t' << r.target.value_or("") << '\n';
    }
  }
  for (const auto& file : result.files) {
    for (const auto& text : file.imports) out << "import\t" << text << '\n';
  }
  for (const auto& e : result.elements) {
    out << "element\t" << e.kind << '\t' << e.line_number << '\t' << e.end_line.value_or(0) << '\t' << e.tag << '\t'
        << e.html_id.value_or("-") << '\t' << e.parent.value_or("-") << '\t' << e.qualified_name << '\n';
  }
  for (const auto& s : result.selectors) {
    out << "selector\t" << s.line_number << '\t' << s.end_line.value_or(0) << '\t' << s.qualified_name << '\t'
        << s.name << '\n';
  }
}

void write_syntax_errors(const std::vector<vantrel::ingest::LineSpan>& regions, std::ostream& out) {
  for (const auto& region : regions) {
    out << "syntax_error\t" << region.first_line << '\t' << region.last_line << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: language_parse_listing <language> <root> < paths\n";
    return 2;
  }
  const vantrel::ingest::LanguageEntry* entry = vantrel::ingest::language_entry(argv[1]);
  if (entry == nullptr || entry->make_parser == nullptr) {
    std::cerr << "language_parse_listing: no parser for " << argv[1] << '\n';
    return 2;
  }
  const std::unique_ptr<vantrel::ingest::LanguageParser> parser = entry->make_parser();
  const std::filesystem::path root = argv[2];
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const ParseResult result = parser->parse_file(line, root);
    const std::string truncation =
        result.files.empty() ? "-" : result.files.front().truncation.value_or("-");
    std::cout << "file\t" << line << '\t' << status_of(result) << '\t'
              << (result.files.empty() ? "" : result.files.front().module) << '\t' << truncation << '\n';
    write_records(result, std::cout);
    if (!result.files.empty()) write_syntax_errors(result.files.front().syntax_errors, std::cout);
  }
  return std::cout ? 0 : 1;
}
