/*
 * Gives both ends of every resolved type relation a node label, groups the relations by label pair
 * and loads one table per pair. `type_edge_tables` asks the graph which type labels it holds,
 * looks names up in a map built from the parse records and stubs, and falls back to a default
 * label for names the map lacks. Since the graph's labels decide both the defaults and which
 * groups survive, the type nodes and external stubs must be loaded first. Maps and groups hold
 * views and pointers into the context, which must stay unchanged while the tables are built.
 */
#include "hashing/flat_hash.hpp"

#include <map>

#include "builder/load/stages.hpp"
#include "error/internal_fault.hpp"
#include "graph/dir_graph/graph_reads.hpp"

namespace vantrel::ingest::load {

namespace {

using tessel::graph::dir_graph::graph_has_node_type;
using type_edges::NamePair;
using LabelMap = hashing::FlatHashMap<std::string_view, std::string_view>;

// Which of the type labels the graph holds, asked once for the whole stage.
struct LabelsPresent {
  bool class_ = false, struct_ = false, trait = false, protocol = false, interface = false;

  explicit LabelsPresent(const DirGraph& graph)
      : class_(graph_has_node_type(graph, "Class")),
        struct_(graph_has_node_type(graph, "Struct")),
        trait(graph_has_node_type(graph, "Trait")),
        protocol(graph_has_node_type(graph, "Protocol")),
        interface(graph_has_node_type(graph, "Interface")) {}

  // With neither label in the graph this still answers "Class"; `grouped_tables` then finds the
  // label missing and drops the group.
  std::string_view class_default() const { return struct_ && !class_ ? "Struct" : "Class"; }
  std::string_view interface_default() const {
    // Protocol wins whenever it is present and is also the answer when none of the three is; Trait
    // and Interface together without Protocol give "Trait".
    if (protocol || (!trait && !interface)) return "Protocol";
    return trait ? "Trait" : "Interface";
  }
  std::string_view owner_default() const {
    if (class_) return "Class";
    if (struct_) return "Struct";
    if (trait) return "Trait";
    if (interface) return "Interface";
    if (protocol) return "Protocol";
    return "Class";
  }
};

// Qualified and short names of the parsed types and of the stubs the previous stage may have loaded, later
// insertions replacing earlier ones (so an interface wins a short name it shares with a class).
LabelMap wide_name_map(const ParseResult& parse, const type_edges::TypeEdges& edges, const LabelsPresent& has) {
  LabelMap map;
  for (const ParsedClass& c : parse.classes) {
    map.insert_or_assign(c.qualified_name, class_label(c));
    map.insert_or_assign(c.name, class_label(c));
  }
  for (const ParsedEnum& e : parse.enums) {
    map.insert_or_assign(e.qualified_name, "Enum");
    map.insert_or_assign(e.name, "Enum");
  }
  for (const ParsedInterface& i : parse.interfaces) {
    map.insert_or_assign(i.qualified_name, interface_label(i));
    map.insert_or_assign(i.name, interface_label(i));
  }
  if (has.trait || has.protocol || has.interface) {
    // The order here differs from `interface_default`: in a graph with both Trait and Protocol a
    // stub is labelled Trait, while a name missing from the map falls back to Protocol.
    const std::string_view label = has.trait ? "Trait" : has.protocol ? "Protocol" : "Interface";
    for (const type_edges::ExternalStub& s : edges.interface_stubs) {
      map.insert_or_assign(s.qualified_name, label);
      map.insert_or_assign(s.name, label);
    }
  }
  if (has.class_ || has.struct_) {
    const std::string_view label = has.class_ ? "Class" : "Struct";
    // Class stubs go in last, so one that shares a short name with a parsed interface or an
    // interface stub takes that name over.
    for (const type_edges::ExternalStub& s : edges.class_stubs) {
      map.insert_or_assign(s.qualified_name, label);
      map.insert_or_assign(s.name, label);
    }
  }
  return map;
}

// Short names are left out, so a method's owner is matched by its full qualified name or gets the
// default. Enums are inserted last and win a shared qualified name, whereas in `wide_name_map`
// interfaces replace enums.
LabelMap qualified_name_map(const ParseResult& parse) {
  LabelMap map;
  for (const ParsedClass& c : parse.classes) map.insert_or_assign(c.qualified_name, class_label(c));
  for (const ParsedInterface& i : parse.interfaces) map.insert_or_assign(i.qualified_name, interface_label(i));
  for (const ParsedEnum& e : parse.enums) map.insert_or_assign(e.qualified_name, "Enum");
  return map;
}

std::string_view label_of(const LabelMap& map, std::string_view name, std::string_view fallback) {
  const auto found = map.find(name);
  return found == map.end() ? fallback : found->second;
}

using Groups = std::map<std::pair<std::string_view, std::string_view>, std::vector<const NamePair*>>;

// One table per (source label, target label) group whose labels the graph has; other groups are dropped.
// The method end of HAS_METHOD is always a Function and is not asked for.
void grouped_tables(const DirGraph& graph, const Groups& groups, std::string_view relationship,
                    std::string_view first_column, std::string_view second_column, std::vector<EdgeTable>& out,
                    bool check_target = true) {
  // The map's order makes the tables come out by source label, then target label, and each table
  // keeps its pairs in the order they were resolved.
  for (const auto& [labels, pairs] : groups) {
    if (!graph_has_node_type(graph, labels.first) || (check_target && !graph_has_node_type(graph, labels.second)))
      continue;
    TextCells first, second;
    first.reserve(pairs.size());
    second.reserve(pairs.size());
    for (const NamePair* pair : pairs) {
      first.emplace_back(pair->first);
      second.emplace_back(pair->second);
    }
    EntityFrame f;
    f.add_text(first_column, std::move(first));
    f.add_text(second_column, std::move(second));
    out.push_back({build_frame(std::move(f)), relationship, labels.first, first_column, labels.second, second_column});
  }
}

}  // namespace

std::vector<EdgeTable> type_edge_tables(const LoadContext& context) {
  if (!context.type_edges) tessel::error::raise_internal_fault("type-edge stage must run first");
  const type_edges::TypeEdges& edges = *context.type_edges;
  // A label that gains its first node after this point is not seen by the defaults.
  const LabelsPresent has(context.graph);
  std::vector<EdgeTable> tables;

  LabelMap wide;
  // One map serves both IMPLEMENTS and EXTENDS, and is not built when both lists are empty.
  if (!edges.implements.empty() || !edges.extends.empty()) wide = wide_name_map(context.parse, edges, has);
  if (!edges.implements.empty()) {
    Groups groups;
    for (const NamePair& pair : edges.implements) {
      // If the first name maps to Struct and the second is unknown, in a graph holding Trait but
      // neither Protocol nor Interface, the pair joins the group (Struct, Trait).
      groups[{label_of(wide, pair.first, has.class_default()), label_of(wide, pair.second, has.interface_default())}]
          .push_back(&pair);
    }
    grouped_tables(context.graph, groups, "IMPLEMENTS", "type_name", "interface_name", tables);
  }
  if (!edges.extends.empty()) {
    Groups groups;
    for (const NamePair& pair : edges.extends) {
      // Both ends fall back to the class default, but a parsed interface is found in the map and
      // keeps its own label.
      groups[{label_of(wide, pair.first, has.class_default()), label_of(wide, pair.second, has.class_default())}]
          .push_back(&pair);
    }
    grouped_tables(context.graph, groups, "EXTENDS", "child_name", "parent_name", tables);
  }
  if (!edges.has_method.empty()) {
    const LabelMap owners = qualified_name_map(context.parse);
    Groups groups;
    for (const NamePair& pair : edges.has_method) {
      groups[{label_of(owners, pair.first, has.owner_default()), "Function"}].push_back(&pair);
    }
    grouped_tables(context.graph, groups, "HAS_METHOD", "owner", "method", tables, false);
  }
  return tables;
}

StageResult load_type_edges(LoadContext& context) {
  return load_edge_tables(context, type_edge_tables(context));
}

}  // namespace vantrel::ingest::load
