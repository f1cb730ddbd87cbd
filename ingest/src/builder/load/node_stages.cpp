#include "builder/load/stages.hpp"

namespace vantrel::ingest::load {

namespace {

// Loads a table only when its records exist; every entity table is keyed by qualified name, titled by name.
template <class Records, class Build>
StageResult load_entities(DirGraph& graph, const Records& records, std::string_view label, Build build) {
  if (records.empty()) return {};
  return load_node_table(graph, build(), label, "qualified_name", "name");
}

}  // namespace

StageResult load_setup(LoadContext& context) {
  if (context.manifest != nullptr) {
    if (auto loaded = load_node_table(context.graph, project_node_frame(*context.manifest), "Project", "name", "name");
        !loaded) {
      return loaded;
    }
    if (!context.manifest->dependencies.empty()) {
      if (auto loaded = load_node_table(context.graph, dependency_node_frame(*context.manifest), "Dependency",
                                        "dep_id", "name");
          !loaded) {
        return loaded;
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
  DirGraph& graph = context.graph;
  const FileFacts files = FileFacts::of(parse.files);

  if (!parse.files.empty()) {
    if (auto loaded = load_node_table(graph, file_node_frame(parse.files), "File", "path", "filename"); !loaded) {
      return loaded;
    }
  }
  if (auto loaded = load_entities(graph, context.modules, "Module", [&] { return module_node_frame(context.modules); });
      !loaded) {
    return loaded;
  }
  if (auto loaded =
          load_entities(graph, parse.functions, "Function", [&] { return function_node_frame(parse.functions, files); });
      !loaded) {
    return loaded;
  }

  // The class and interface groups refer to the records; each keeps parse-result order.
  std::vector<const ParsedClass*> structs, mixins, classes;
  for (const ParsedClass& c : parse.classes) {
    const std::string_view label = class_label(c);
    (label == "Struct" ? structs : label == "Mixin" ? mixins : classes).push_back(&c);
  }
  using ClassGroup = std::pair<const std::vector<const ParsedClass*>*, std::string_view>;
  for (const auto& [group, label] : {ClassGroup{&structs, "Struct"}, {&mixins, "Mixin"}, {&classes, "Class"}}) {
    if (auto loaded = load_entities(graph, *group, label,
                                    [&] { return class_node_frame(*group, context.fields_by_owner, files); });
        !loaded) {
      return loaded;
    }
  }
  if (auto loaded = load_entities(graph, parse.enums, "Enum", [&] { return enum_node_frame(parse.enums, files); });
      !loaded) {
    return loaded;
  }
  std::vector<const ParsedInterface*> traits, protocols, interfaces;
  for (const ParsedInterface& i : parse.interfaces) {
    const std::string_view label = interface_label(i);
    (label == "Trait" ? traits : label == "Protocol" ? protocols : interfaces).push_back(&i);
  }
  using InterfaceGroup = std::pair<const std::vector<const ParsedInterface*>*, std::string_view>;
  for (const auto& [group, label] :
       {InterfaceGroup{&traits, "Trait"}, {&protocols, "Protocol"}, {&interfaces, "Interface"}}) {
    if (auto loaded = load_entities(graph, *group, label, [&] { return interface_node_frame(*group, files); });
        !loaded) {
      return loaded;
    }
  }
  if (auto loaded = load_entities(graph, parse.constants, "Constant",
                                  [&] { return constant_node_frame(parse.constants, files); });
      !loaded) {
    return loaded;
  }
  if (auto loaded =
          load_entities(graph, parse.elements, "Element", [&] { return element_node_frame(parse.elements); });
      !loaded) {
    return loaded;
  }
  return load_entities(graph, parse.selectors, "Selector", [&] { return selector_node_frame(parse.selectors); });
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
