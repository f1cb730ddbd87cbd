// Builds the code graph of one source tree as a build does (parse, deduplicate, load) and writes it as sorted
// tab-separated lines (see builder/load/graph_listing.hpp), followed by the parse record counts per node label:
//   records <TAB> label <TAB> count
// With --ids before the root, node and edge lines carry their endpoints only (no title, no properties; a node
// that stands for a type no parsed file defines gets a last field "external"), which keeps the listing of a
// large tree small. The load's timing lines go to standard error when
// TESSEL_CODE_TREE_VERBOSE is set. Exit status 1 when the load fails (its error on standard error).
// With --artifact <file> instead of a root, the graph is the saved file (as `vantrel build` or the Python
// `build` wrote it) and there are no record counts: the listing of a build's artifact can then be compared
// with the listing of the same tree loaded in this process.
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "builder/dedup_parse_result.hpp"
#include "builder/load/code_graph_loader.hpp"
#include "builder/load/graph_listing.hpp"
#include "builder/load/node_frames.hpp"
#include "builder/parse_source_tree.hpp"
#include "graph/engine/graphs.hpp"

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

void write_listing(const tessel::graph::dir_graph::DirGraph& graph, bool ids_only, std::ostream& out) {
  for (const std::string& line : load::graph_listing(graph)) {
    if (ids_only) {
      const bool node = line.starts_with("node");
      out << leading_fields(line, node ? 3 : 6);
      if (node && line.find("\tis_external=true") != std::string::npos) out << "\texternal";
      out << '\n';
    } else {
      out << line << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool ids_only = !args.empty() && args[0] == "--ids";
  const std::size_t first = ids_only ? 1 : 0;
  const bool artifact = args.size() == first + 2 && args[first] == "--artifact";
  if (args.size() != first + 1 && !artifact) {
    std::cerr << "usage: graph_listing [--ids] <root>\n       graph_listing [--ids] --artifact <file>\n";
    return 2;
  }
  if (artifact) {
    auto graph = tessel::graph::engine::open_graph(std::filesystem::path(args.back()));
    if (!graph) {
      std::cerr << graph.error() << '\n';
      return 1;
    }
    write_listing(**graph, ids_only, std::cout);
    return std::cout ? 0 : 1;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[argc - 1]).lexically_normal();
  const std::filesystem::path roots[] = {root};
  ParseResult parse = parse_source_tree(roots, root, false, std::nullopt);
  dedup_parse_result(parse);

  const js_workspace::JsWorkspace workspace;
  auto loaded = load::load_code_graph(parse, nullptr, workspace, nullptr);
  if (!loaded) {
    std::cerr << loaded.error() << '\n';
    return 1;
  }
  std::ostream& out = std::cout;
  write_listing(*loaded->graph, ids_only, out);
  std::map<std::string_view, std::size_t> records;
  records["File"] = parse.files.size();
  records["Module"] = load::build_module_tree(parse.files).size();
  records["Function"] = parse.functions.size();
  for (const ParsedClass& c : parse.classes) ++records[load::class_label(c)];
  for (const ParsedInterface& i : parse.interfaces) ++records[load::interface_label(i)];
  records["Enum"] = parse.enums.size();
  records["Constant"] = parse.constants.size();
  records["Element"] = parse.elements.size();
  records["Selector"] = parse.selectors.size();
  for (const auto& [label, count] : records) {
    if (count != 0) out << "records\t" << label << '\t' << count << '\n';
  }
  return out ? 0 : 1;
}
