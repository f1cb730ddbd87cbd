#include "builder/load/stages.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/parallel/available_parallelism.hpp"

namespace vantrel::ingest::load {

namespace {

using tessel::graph::dir_graph::graph_has_node_type;

// Writes a label's table as the label's first nodes and keeps their node indexes in row order, when every row
// has an id of its own: where an id repeats, the id names the first of its rows' nodes, so a row's node is
// not what its id names and the label's edges go in by id.
StageResult write_label(LoadContext& context, std::string_view label, FreshNodeTable table) {
  auto nodes = tessel::graph::engine::add_fresh_nodes(context.graph, label, std::move(table));
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  // A build runs outside any statement: a repeated id warns onto standard error.
  const auto ids = tessel::graph::dir_graph::graph_distinct_id_count(context.graph, label);
  if (ids && *ids == nodes->size()) {
    context.nodes_by_label.insert_or_assign(std::string(label), std::move(*nodes));
  } else if (const auto kept = context.nodes_by_label.find(label); kept != context.nodes_by_label.end()) {
    context.nodes_by_label.erase(kept);
  }
  return {};
}

}  // namespace

StageResult load_setup(LoadContext& context) {
  if (context.manifest != nullptr) {
    if (auto written = write_label(context, "Project", build_node_table(project_node_table(*context.manifest))); !written) {
      return written;
    }
    if (!context.manifest->dependencies.empty()) {
      if (auto written = write_label(context, "Dependency",
                                     build_node_table(dependency_node_table(*context.manifest))); !written) {
        return written;
      }
    }
  }
  context.modules = build_module_tree(context.parse.files);
  context.module_names.reserve(context.modules.size());
  for (const ModuleEntry& entry : context.modules) context.module_names.insert(entry.qualified_name);
  context.fields_by_owner = fields_by_owner(context.parse.fields);
  return {};
}

StageResult load_entity_nodes(LoadContext& context) {
  const ParseResult& parse = context.parse;
  const FileFacts files = FileFacts::of(parse.files);

  // The class and interface groups refer to the records; each keeps parse-result order.
  std::vector<const ParsedClass*> structs, mixins, classes;
  for (const ParsedClass& c : parse.classes) {
    const std::string_view label = class_label(c);
    (label == "Struct" ? structs : label == "Mixin" ? mixins : classes).push_back(&c);
  }
  std::vector<const ParsedInterface*> traits, protocols, interfaces;
  for (const ParsedInterface& i : parse.interfaces) {
    const std::string_view label = interface_label(i);
    (label == "Trait" ? traits : label == "Protocol" ? protocols : interfaces).push_back(&i);
  }

  // The labels in load order; a label without records has no table. Every column of every table is built
  // side by side; the tables are then written one after another in label order, so the nodes get the
  // indexes a one-by-one load gives them.
  std::vector<std::string_view> labels;
  std::vector<NodeTablePlan> plans;
  const auto add = [&](const auto& records, std::string_view label, const auto& plan) {
    if (records.empty()) return;
    labels.push_back(label);
    plans.push_back(plan());
  };
  add(parse.files, "File", [&] { return file_node_table(parse.files); });
  add(context.modules, "Module", [&] { return module_node_table(context.modules); });
  add(parse.functions, "Function", [&] { return function_node_table(parse.functions, files, parse.files); });
  for (const auto& group : {std::pair{&structs, "Struct"}, {&mixins, "Mixin"}, {&classes, "Class"}}) {
    add(*group.first, group.second, [&] { return class_node_table(*group.first, context.fields_by_owner, files); });
  }
  add(parse.enums, "Enum", [&] { return enum_node_table(parse.enums, files); });
  for (const auto& group : {std::pair{&traits, "Trait"}, {&protocols, "Protocol"}, {&interfaces, "Interface"}}) {
    add(*group.first, group.second, [&] { return interface_node_table(*group.first, files); });
  }
  add(parse.constants, "Constant", [&] { return constant_node_table(parse.constants, files); });
  add(parse.elements, "Element", [&] { return element_node_table(parse.elements); });
  add(parse.selectors, "Selector", [&] { return selector_node_table(parse.selectors); });

  std::vector<FreshNodeTable> tables =
      build_node_tables(std::move(plans), tessel::graph::parallel::available_parallelism());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (auto written = write_label(context, labels[i], std::move(tables[i])); !written) return written;
  }
  return {};
}

type_edges::TypeEdges resolve_type_edges(const ParseResult& parse, const rust_workspace::RustWorkspace* crates) {
  type_edges::TypeNameMap names = type_edges::type_name_map(parse.classes, parse.interfaces, parse.enums);
  return type_edges::build_type_edges(parse.type_relations, parse.files, parse.classes, parse.interfaces, names,
                                      crates);
}

StageResult load_external_stubs(LoadContext& context) {
  context.type_edges =
      joined_or(context.type_edge_resolution, [&] { return resolve_type_edges(context.parse, context.crates); });
  const type_edges::TypeEdges& edges = *context.type_edges;
  DirGraph& graph = context.graph;

  // Interface-side stubs join only a graph whose parsed interfaces made Trait nodes; class-side stubs take
  // the class label the graph already uses. A stub whose name is already a node leaves that node as it is.
  if (!edges.interface_stubs.empty() && graph_has_node_type(graph, "Trait")) {
    if (auto loaded = load_node_table(graph, external_stub_frame(edges.interface_stubs), "Trait", "qualified_name",
                                      "name", "skip");
        !loaded) {
      return loaded;
    }
  }
  if (!edges.class_stubs.empty()) {
    const char* label = graph_has_node_type(graph, "Class")    ? "Class"
                        : graph_has_node_type(graph, "Struct") ? "Struct"
                                                               : nullptr;
    if (label != nullptr) {
      return load_node_table(graph, external_stub_frame(edges.class_stubs), label, "qualified_name", "name", "skip");
    }
  }
  return {};
}

}  // namespace vantrel::ingest::load
