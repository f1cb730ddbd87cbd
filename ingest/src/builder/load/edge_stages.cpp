#include <algorithm>
#include <array>
#include <functional>
#include <future>

#include "builder/load/cross_reference_stages.hpp"
#include "builder/load/stages.hpp"
#include "builder/other_edges/type_uses.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/parallel/async_start.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest::load {

DataFrame calls_frame(std::vector<call_edges::CallEdge> edges) {
  using E = call_edges::CallEdge;
  const std::span<const E> rows = edges;
  // The rows are the frame's own: their texts move into the cells instead of being copied, one allocation
  // fewer per text and row.
  const auto moved = [&](std::string E::*text) {
    TextCells cells;
    cells.reserve(edges.size());
    for (E& edge : edges) cells.emplace_back(std::move(edge.*text));
    return cells;
  };
  // Each column reads (or moves out of) one member of the rows only, so the columns are made side by side,
  // each in a frame of its own, then laid end to end in the fixed order.
  std::array<EntityFrame, 11> parts;
  tessel::graph::parallel::invoke_parallel(
      tessel::graph::parallel::available_parallelism(),
      [&] { parts[0].add_text("caller", moved(&E::caller)); },
      [&] { parts[1].add_text("callee", moved(&E::callee)); },
      [&] { parts[2].add_text("call_lines", moved(&E::call_lines)); },
      [&] { parts[3].integer("call_count", rows, [](const E& e) { return static_cast<std::int64_t>(e.call_count); }); },
      [&] { parts[4].text_if_any("raw_targets", rows, [](const E& e) { return e.raw_targets; }); },
      [&] { parts[5].text_if_any("offsets", rows, [](const E& e) { return e.offsets; }); },
      [&] { parts[6].text_if_any("via", rows, [](const E& e) { return e.via; }); },
      [&] { parts[7].text_if_any("resolution", rows, [](const E& e) { return e.resolution; }); },
      [&] { parts[8].integer_if_any("candidates", rows, [](const E& e) { return widen(e.candidates); }); },
      [&] { parts[9].boolean_if_any("import_backed", rows, [](const E& e) { return e.import_backed; }); },
      [&] { parts[10].text_if_any("address_lines", rows, [](const E& e) { return e.address_lines; }); });
  EntityFrame f;
  for (EntityFrame& part : parts) {
    for (FrameColumn& column : part.columns) f.columns.push_back(std::move(column));
  }
  return build_frame(std::move(f));
}

call_edges::CallEdges resolve_calls(const ParseResult& parse, const js_workspace::JsWorkspace& workspace,
                                    const rust_workspace::RustWorkspace* crates) {
  const call_edges::NameSet builtins = call_edges::builtin_names(parse.files);
  // The import pairs are needed only where the edges are made, after every call site is resolved: the file
  // imports are resolved beside the index build and the resolution. A fault of that thread is raised again at
  // the wait. The pairs view the texts of `file_imports`, which lives until the edges are made.
  std::future<std::vector<other_edges::FileImport>> pending =
      tessel::graph::parallel::async_or_deferred([&parse, &workspace] {
        return other_edges::resolve_file_imports(parse.files, other_edges::module_to_file(parse.files), workspace);
      });
  std::vector<other_edges::FileImport> file_imports;
  call_edges::FilePairSet import_pairs;
  const std::function<const call_edges::FilePairSet&()> wait = [&]() -> const call_edges::FilePairSet& {
    file_imports = pending.get();
    import_pairs.reserve(file_imports.size());
    for (const other_edges::FileImport& f : file_imports) import_pairs.insert({f.source, f.target});
    return import_pairs;
  };
  return call_edges::resolve_call_edges(parse.functions, parse.files, builtins, 5, parse.type_relations, wait, crates,
                                         parse.fields, parse.classes, parse.constants);
}

CallTables resolved_call_tables(const ParseResult& parse, const js_workspace::JsWorkspace& workspace,
                                const rust_workspace::RustWorkspace* crates) {
  return call_tables(parse, resolve_calls(parse, workspace, crates));
}

StageResult load_call_edges(LoadContext& context) {
  // A fault of the resolution thread is raised again here, on the loader's thread, by the future.
  CallTables calls = joined_or(context.call_tables, [&] {
    return resolved_call_tables(context.parse, context.workspace, context.crates);
  });
  if (auto loaded = load_edge_tables(context, std::move(calls.tables)); !loaded) return loaded;
  context.call_stats = calls.stats;
  return {};
}

std::vector<EdgeTable> uses_type_tables(const ParseResult& parse) {
  const other_edges::TypeUses uses =
      other_edges::resolve_type_uses(parse.functions, parse.classes, parse.enums, parse.interfaces);
  using R = other_edges::TypeUseRow;
  // A row's type stands in its label's node table where the node stage put its record; a row whose label is
  // not the one the node stage gives its record goes in by its names.
  const std::vector<std::uint32_t> class_positions = positions_in_labels(parse.classes);
  const std::vector<std::uint32_t> interface_positions = positions_in_labels(parse.interfaces);
  const auto type_row = [&](const R& r) -> std::uint32_t {
    if (r.label == "Enum") return r.type_record < parse.enums.size() ? r.type_record : kUnknownRow;
    if (r.label == "Class" || r.label == "Struct" || r.label == "Mixin") {
      const bool placed = r.type_record < parse.classes.size() && class_label(parse.classes[r.type_record]) == r.label;
      return placed ? class_positions[r.type_record] : kUnknownRow;
    }
    const bool placed =
        r.type_record < parse.interfaces.size() && interface_label(parse.interfaces[r.type_record]) == r.label;
    return placed ? interface_positions[r.type_record] : kUnknownRow;
  };
  std::vector<EdgeTable> tables;
  for (const auto& [label, rows] : uses) {
    if (rows.empty()) continue;
    const std::span<const R> span = rows;
    EntityFrame f;
    f.text("function", span, [](const R& r) { return r.function; });
    f.text("type_name", span, [](const R& r) { return r.type_name; });
    f.text("position", span, [](const R& r) { return std::string(r.position); });
    // The label is one of the resolver's fixed names, not a view of `uses`.
    EdgeTable table{build_frame(std::move(f)), "USES_TYPE", "Function", "function", label, "type_name"};
    table.source_rows.reserve(rows.size());
    table.target_rows.reserve(rows.size());
    for (const R& r : rows) {
      table.source_rows.push_back(r.function_record);
      table.target_rows.push_back(type_row(r));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

namespace {

// The node of each listed record position under `label`: unknown for a position the builder did not know, past
// the label's table, or under a label the context holds no nodes of.
std::vector<tessel::graph::dir_graph::NodeIndex> nodes_of_rows(const LoadContext& context, std::string_view label,
                                                              const std::vector<std::uint32_t>& rows) {
  using tessel::graph::engine::kUnknownNode;
  std::vector<tessel::graph::dir_graph::NodeIndex> nodes(rows.size(), kUnknownNode);
  const auto found = context.nodes_by_label.find(label);
  if (found == context.nodes_by_label.end()) return nodes;
  const std::vector<tessel::graph::dir_graph::NodeIndex>& written = found->second;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] < written.size()) nodes[i] = written[rows[i]];
  }
  return nodes;
}

}  // namespace

StageResult load_edge_tables(LoadContext& context, std::vector<EdgeTable> tables) {
  for (EdgeTable& table : tables) {
    if (table.source_rows.empty() || table.target_rows.empty()) {
      if (auto loaded = load_edge_table(context.graph, std::move(table)); !loaded) return loaded;
      continue;
    }
    const auto sources = nodes_of_rows(context, table.source_type, table.source_rows);
    const auto targets = nodes_of_rows(context, table.target_type, table.target_rows);
    auto report = tessel::graph::engine::add_connections_between(
        context.graph, std::move(table.frame), table.relationship, table.source_type, table.source_column,
        table.target_type, table.target_column, {sources, targets});
    if (!report) return std::unexpected(std::move(report.error()));
  }
  return {};
}

StageResult load_procedures(LoadContext& context) {
  const auto pairs = procedure_pairs(context.parse.functions);
  if (pairs.empty()) return {};
  std::vector<std::string> names;
  names.reserve(pairs.size());
  for (const auto& pair : pairs) names.push_back(pair.first);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  {
    using S = std::string;
    const std::span<const S> span = names;
    EntityFrame f;
    f.text("name", span, [](const S& n) { return n; });
    f.text("qualified_name", span, [](const S& n) { return n; });
    if (auto loaded = load_node_table(context.graph, build_frame(std::move(f)), "Procedure", "qualified_name", "name");
        !loaded) {
      return loaded;
    }
  }
  using P = std::pair<std::string, std::string>;
  const std::span<const P> span = pairs;
  EntityFrame f;
  f.text("procedure", span, [](const P& p) { return p.first; });
  f.text("function", span, [](const P& p) { return p.second; });
  return load_edge_table(context.graph,
                         {build_frame(std::move(f)), "IMPLEMENTED_BY", "Procedure", "procedure", "Function", "function"});
}

}  // namespace vantrel::ingest::load
