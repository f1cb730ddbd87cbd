#include <exception>
#include <functional>

#include "builder/load/stages.hpp"
#include "graph/mutation/fresh_node_batch.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/storage/parallel_for.hpp"

namespace vantrel::ingest::load {

namespace {

// One label's table, built by `build` (a pure function of the records, safe to run beside the others).
struct LabelTable {
  std::string_view label;
  std::function<FreshNodeTable()> build;
};

// Writes a label's table as the label's first nodes and keeps their node indexes in row order.
StageResult write_label(LoadContext& context, std::string_view label, FreshNodeTable table) {
  auto nodes = tessel::graph::mutation::add_fresh_nodes(context.graph, label, std::move(table));
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  context.nodes_by_label.insert_or_assign(std::string(label), std::move(*nodes));
  return {};
}

// Builds every table side by side, then writes them one after another in list order, so the nodes get the
// indexes a one-by-one load gives them. A fault raised while building is raised again here, once every
// worker has finished.
StageResult build_then_write(LoadContext& context, const std::vector<LabelTable>& labels) {
  std::vector<FreshNodeTable> tables(labels.size());
  std::vector<std::exception_ptr> faults(labels.size());
  tessel::graph::storage::for_each_index_parallel(labels.size(), tessel::graph::parallel::available_parallelism(),
                                                  [&](std::size_t i) {
                                                    try {
                                                      tables[i] = labels[i].build();
                                                    } catch (...) {
                                                      faults[i] = std::current_exception();
                                                    }
                                                  });
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (auto written = write_label(context, labels[i].label, std::move(tables[i])); !written) return written;
  }
  return {};
}

}  // namespace

StageResult load_setup(LoadContext& context) {
  if (context.manifest != nullptr) {
    if (auto written = write_label(context, "Project", project_node_table(*context.manifest)); !written) {
      return written;
    }
    if (!context.manifest->dependencies.empty()) {
      if (auto written = write_label(context, "Dependency", dependency_node_table(*context.manifest)); !written) {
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

  // The labels in load order; a label without records has no table.
  std::vector<LabelTable> labels;
  const auto add = [&](const auto& records, std::string_view label, std::function<FreshNodeTable()> build) {
    if (!records.empty()) labels.push_back({label, std::move(build)});
  };
  add(parse.files, "File", [&] { return file_node_table(parse.files); });
  add(context.modules, "Module", [&] { return module_node_table(context.modules); });
  add(parse.functions, "Function", [&] { return function_node_table(parse.functions, files); });
  for (const auto& group : {std::pair{&structs, "Struct"}, {&mixins, "Mixin"}, {&classes, "Class"}}) {
    const auto* records = group.first;
    add(*records, group.second, [&, records] { return class_node_table(*records, context.fields_by_owner, files); });
  }
  add(parse.enums, "Enum", [&] { return enum_node_table(parse.enums, files); });
  for (const auto& group : {std::pair{&traits, "Trait"}, {&protocols, "Protocol"}, {&interfaces, "Interface"}}) {
    const auto* records = group.first;
    add(*records, group.second, [&, records] { return interface_node_table(*records, files); });
  }
  add(parse.constants, "Constant", [&] { return constant_node_table(parse.constants, files); });
  add(parse.elements, "Element", [&] { return element_node_table(parse.elements); });
  add(parse.selectors, "Selector", [&] { return selector_node_table(parse.selectors); });
  return build_then_write(context, labels);
}

StageResult load_external_stubs(LoadContext& context) {
  const ParseResult& parse = context.parse;
  type_edges::TypeNameMap names = type_edges::type_name_map(parse.classes, parse.interfaces, parse.enums);
  context.type_edges =
      type_edges::build_type_edges(parse.type_relations, parse.files, parse.classes, parse.interfaces, names);
  const type_edges::TypeEdges& edges = *context.type_edges;
  DirGraph& graph = context.graph;

  // Interface-side stubs join only a graph whose parsed interfaces made Trait nodes; class-side stubs take
  // the class label the graph already uses. A stub whose name is already a node leaves that node as it is.
  if (!edges.interface_stubs.empty() && graph.has_node_type("Trait")) {
    if (auto loaded = load_node_table(graph, external_stub_frame(edges.interface_stubs), "Trait", "qualified_name",
                                      "name", "skip");
        !loaded) {
      return loaded;
    }
  }
  if (!edges.class_stubs.empty()) {
    const char* label = graph.has_node_type("Class") ? "Class" : graph.has_node_type("Struct") ? "Struct" : nullptr;
    if (label != nullptr) {
      return load_node_table(graph, external_stub_frame(edges.class_stubs), label, "qualified_name", "name", "skip");
    }
  }
  return {};
}

}  // namespace vantrel::ingest::load
