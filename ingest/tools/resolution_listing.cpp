// Builds the parse of one source tree as a build does (parse, deduplicate) and runs the import and call
// resolution stages over it; writes, tab-separated:
//   file           <path> <module> <language> <parsed | skip reason>
//   module         <module name of the module tree>
//   module_import  <file path> <module>            (one per record, in stage order)
//   file_import    <source> <target> <count>
//   calls          sites builtin_skipped unresolved ambiguous resolved edges inherited
// and, with --calls before the root, every CALLS row:
//   call           <caller> <callee> <call lines> <resolution> <candidates> <import backed: 0 | 1>
// tests/python/test_resolution_vs_ast.py compares the imports with what Python's own `ast` reads.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "builder/call_edges/call_resolution.hpp"
#include "builder/dedup_parse_result.hpp"
#include "builder/js_workspace/js_workspace.hpp"
#include "builder/load/module_tree.hpp"
#include "builder/other_edges/import_resolution.hpp"
#include "builder/parse_source_tree.hpp"

using namespace vantrel::ingest;

int main(int argc, char** argv) {
  const bool list_calls = argc == 3 && std::string_view(argv[1]) == "--calls";
  if (argc != 2 && !list_calls) {
    std::cerr << "usage: resolution_listing [--calls] <root>\n";
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[argc - 1]).lexically_normal();
  const std::filesystem::path roots[] = {root};
  ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
  dedup_parse_result(parse);

  other_edges::ModuleNames names;
  for (const load::ModuleEntry& entry : load::build_module_tree(parse.files)) names.insert(entry.qualified_name);
  const js_workspace::JsWorkspace workspace;
  const auto module_imports = other_edges::resolve_module_imports(parse.files, names, workspace);
  const auto file_imports =
      other_edges::resolve_file_imports(parse.files, other_edges::module_to_file(parse.files), workspace);
  call_edges::FilePairSet pairs;
  for (const other_edges::FileImport& f : file_imports) pairs.insert({f.source, f.target});
  const call_edges::CallEdges calls = call_edges::resolve_call_edges(
      parse.functions, parse.files, call_edges::builtin_names(parse.files), 5, parse.type_relations, pairs, nullptr);

  std::ostream& out = std::cout;
  for (const ParsedFile& f : parse.files) {
    out << "file\t" << f.path << '\t' << f.module << '\t' << f.language << '\t' << f.skip_reason.value_or("parsed")
        << '\n';
  }
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  for (const std::string_view name : sorted) out << "module\t" << name << '\n';
  for (const auto& m : module_imports) out << "module_import\t" << m.file_path << '\t' << m.module << '\n';
  for (const auto& f : file_imports) out << "file_import\t" << f.source << '\t' << f.target << '\t' << f.import_count << '\n';
  if (list_calls) {
    for (const call_edges::CallEdge& e : calls.edges) {
      out << "call\t" << e.caller << '\t' << e.callee << '\t' << e.call_lines << '\t' << e.resolution.value_or("")
          << '\t' << e.candidates.value_or(0) << '\t' << (e.import_backed.value_or(false) ? 1 : 0) << '\n';
    }
  }
  const call_edges::CallStats& s = calls.stats;
  out << "calls\t" << s.sites << '\t' << s.builtin_skipped << '\t' << s.unresolved << '\t' << s.ambiguous << '\t'
      << s.resolved << '\t' << s.edges << '\t' << s.inherited << '\n';
  return out ? 0 : 1;
}
