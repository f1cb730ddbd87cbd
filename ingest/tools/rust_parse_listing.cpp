// Lists what the Rust parser records for every Rust file below each root given as an argument, tab-separated:
//   root     <root as given> <file records of the build's parse> <function records of the build's parse>
//   file     <stored path> <status: parsed | empty | skipped:<reason>>
//   function <line> <end line> <method: 0 | 1> <qualified name> <name>
//   struct | enum | trait <line> <end line> <qualified name> <name>
//   impl     <kind> <type name> <target or -> <method count>
//   import   <path as recorded>
// The files are those the build's source walk yields, each parsed on its own under the root so that every
// record is listed under its file. The root line carries the counts of the build's own parse of the root (the
// source walk and the parser pool, `parse_source_tree`), which must equal the sums of the files.
// The exit status is 0 once every root was handled.
#include <iostream>
#include <algorithm>
#include <string>
#include <vector>

#include "builder/parse_source_tree.hpp"
#include "builder/shared/source_walk.hpp"
#include "parsers/shared/path_text.hpp"

namespace {

using namespace vantrel::ingest;

std::string span_of(std::uint32_t line, const std::optional<std::uint32_t>& end) {
  return std::to_string(line) + '\t' + std::to_string(end.value_or(line));
}

void list_file(const ParseResult& result, std::ostream& out) {
  for (const auto& f : result.functions) {
    out << "function\t" << span_of(f.line_number, f.end_line) << '\t' << (f.is_method ? 1 : 0) << '\t'
        << f.qualified_name << '\t' << f.name << '\n';
  }
  const auto add_type = [&](const char* kind, const auto& record) {
    out << kind << '\t' << span_of(record.line_number, record.end_line) << '\t' << record.qualified_name << '\t'
        << record.name << '\n';
  };
  for (const auto& c : result.classes) add_type("struct", c);
  for (const auto& e : result.enums) add_type("enum", e);
  for (const auto& i : result.interfaces) add_type("trait", i);
  for (const auto& r : result.type_relations) {
    if (r.type_name.find("::") != std::string::npos) continue;  // a trait's own methods, not an impl block
    out << "impl\t" << r.kind << '\t' << r.type_name << '\t' << r.target.value_or("-") << '\t' << r.methods.size()
        << '\n';
  }
  for (const auto& file : result.files) {
    for (const std::string& import : file.imports) out << "import\t" << import << '\n';
  }
}

void list_root(const std::filesystem::path& root, const LanguageParser& parser, std::ostream& out) {
  SourceParseSetup setup;
  setup.make_parser = [](std::string_view language) -> std::unique_ptr<LanguageParser> {
    return language == "rust" ? make_table_parser(language) : nullptr;
  };
  const std::filesystem::path roots[] = {root};
  const ParseResult build = parse_source_tree(roots, root, false, std::nullopt, setup);
  out << "root\t" << root.native() << '\t' << build.files.size() << '\t' << build.functions.size() << '\n';

  std::vector<std::filesystem::path> files;
  DirectoryWalk walk = source_walk(root);
  while (const auto entry = walk.next()) {
    if (entry->type == EntryType::regular && entry->path.extension() == ".rs") files.push_back(entry->path);
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const ParseResult result = parser.parse_file(file, root);
    std::string status = "empty";
    if (!result.files.empty()) {
      status = result.files.front().skip_reason ? "skipped:" + *result.files.front().skip_reason : "parsed";
    }
    out << "file\t" << display_relative(file, root) << '\t' << status << '\n';
    list_file(result, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: rust_parse_listing <root>...\n";
    return 2;
  }
  const std::unique_ptr<LanguageParser> parser = make_table_parser("rust");
  if (!parser) {
    std::cerr << "rust_parse_listing: the language table has no Rust parser\n";
    return 1;
  }
  for (int i = 1; i < argc; ++i) list_root(argv[i], *parser, std::cout);
  return std::cout ? 0 : 1;
}
