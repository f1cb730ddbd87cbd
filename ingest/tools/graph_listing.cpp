// Builds the code graph of one source tree as a build does (parse, deduplicate, load) and writes it as sorted
// tab-separated lines (see builder/load/graph_listing.hpp), followed by the parse record counts per node label:
//   records <TAB> label <TAB> count
// With --ids before the root, node and edge lines carry their endpoints only (no title, no properties; a node
// that stands for a type no parsed file defines gets a last field "external"), which keeps the listing of a
// large tree small. The load's timing lines go to standard error when
// TESSEL_CODE_TREE_VERBOSE is set. Exit status 1 when the load fails (its error on standard error).
#include <filesystem>
#include <iostream>
#include <string_view>

#include "builder/dedup_parse_result.hpp"
#include "builder/load/code_graph_loader.hpp"
#include "builder/load/graph_listing.hpp"
#include "builder/load/node_frames.hpp"
#include "builder/parse_source_tree.hpp"

using namespace vantrel::ingest;

namespace {

// The first `fields` tab-separated fields of a line.
std::string_view leading_fields(std::string_view line, int fields) {
  std::size_t at = 0;
  for (int i = 0; i < fields; ++i) {
    at = line.find('\t', at);
    if (at == std::string_view::npos) return line;
    ++at;
  }
  return line.substr(0, at - 1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool ids_only = argc == 3 && std::string_view(argv[1]) == "--ids";
  if (argc != 2 && !ids_only) {
    std::cerr << "usage: graph_listing [--ids] <root>\n";
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[argc - 1]).lexically_normal();
  const std::filesystem::path roots[] = {root};
  ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
  dedup_parse_result(parse);

  const js_workspace::JsWorkspace workspace;
  auto loaded = load::load_code_graph(parse, nullptr, workspace);
  if (!loaded) {
    std::cerr << loaded.error() << '\n';
    return 1;
  }
  std::ostream& out = std::cout;
  for (const std::string& line : load::graph_listing(*loaded->graph)) {
    if (ids_only) {
      const bool node = line.starts_with("node");
      out << leading_fields(line, node ? 3 : 6);
      if (node && line.find("\tis_external=true") != std::string::npos) out << "\texternal";
      out << '\n';
    } else {
      out << line << '\n';
    }
  }
  std::map<std::string_view, std::size_t> records;
  records["File"] = parse.files.size();
  records["Module"] = load::build_module_tree(parse.files).size();
  records["Function"] = parse.functions.size();
  for (const ParsedClass& c : parse.classes) ++records[load::class_label(c)];
  for (const ParsedInterface& i : parse.interfaces) ++records[load::interface_label(i)];
  records["Enum"] = parse.enums.size();
  records["Constant"] = parse.constants.size();
  for (const auto& [label, count] : records) {
    if (count != 0) out << "records\t" << label << '\t' << count << '\n';
  }
  return out ? 0 : 1;
}
