/*
 * Builds the description of a whole graph as one XML string, in three sizes: full with an element
 * per core type, compact with a short tag per core type, and large with size classes and top
 * lists. Each builder opens the graph element, appends its sections in document order and closes
 * the element itself. All three share the header, the instructions and the notices; full and
 * compact also share the relationship sections and the folded capability flags. Which size suits a
 * graph is left to the caller.
 */
#include <algorithm>
#include <tuple>

#include "graph/description/carried_records.hpp"
#include "graph/description/census.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/exploration_hints.hpp"
#include "graph/description/extensions_section.hpp"
#include "graph/description/ontology_section.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/description/section_writers.hpp"
#include "graph/description/text_index_registry.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

constexpr std::size_t kCompactShown = 50;
// The summaries also spell out the number 20 in their text for this limit and the next, so those
// literals have to change along with the constants.
constexpr std::size_t kLargeTopTypes = 20;
constexpr std::size_t kLargeTopConnections = 20;
constexpr std::size_t kUncountedConnectionsListed = 30;

// The large overview leaves the property count at 0, since it does not print it.
struct SizedType {
  std::string name;
  std::uint64_t nodes = 0;
  std::uint64_t properties = 0;
};

// Largest first, then by name in byte order.
void sort_by_size(std::vector<SizedType>& types) {
  std::sort(types.begin(), types.end(), [](const SizedType& a, const SizedType& b) {
    // The node counts are swapped between the two sides and the names are not, which sorts counts
    // downwards and names upwards: A with 5, B with 9 and C with 5 come out as B, A, C.
    return std::tie(b.nodes, a.name) < std::tie(a.nodes, b.name);
  });
}

// The fold changes a local map that is returned by value, so the builders look up flags with the
// parent links already applied.
CapabilityMap folded_capabilities(const dir_graph::DirGraph& graph) {
  CapabilityMap map = type_capability_flags(graph);
  fold_capabilities_into_parents(map, *graph_parent_types(graph));
  return map;
}

// The opening tag is left unclosed so that a builder can add attributes: full and compact close it
// at once, large first appends its type totals.
std::string header(const dir_graph::DirGraph& graph) {
  return "<graph tessel_version=\"" + std::string(kDescriptionVersion) + "\" nodes=\"" +
         std::to_string(visible_node_count(graph)) + "\" edges=\"" +
         std::to_string(storage::storage_edge_count(graph_backend(graph))) + "\"";
}

// The lines after the conventions every overview shares.
void write_notices(std::string& out, const dir_graph::DirGraph& graph) {
  // The null list of names asks for the whole ontology, unfiltered.
  write_ontology_section(out, graph, nullptr);
  if (dir_graph::graph_schema_locked(graph)) out += kSchemaLockedNotice;
  write_user_schema_version(out, graph);
  write_valid_time_and_advisories(out, graph);
}

// The sections after the type listing: the relationship types, the capabilities beyond pattern matching, the
// skills and recipes the graph carries, then the pointers at structure the lists leave out.
void write_relationship_sections(std::string& out, const dir_graph::DirGraph& graph,
                                 const std::vector<ConnectionTypeSummary>& summaries, const CarriedRecords& carried,
                                 HintSyntax syntax) {
  // The summaries come in as an argument because the builders obtain them differently: full has
  // them from its relationship scan, compact from the schema overview. The same list then feeds
  // the exploration hints at the end.
  write_connections_section(out, graph, summaries, relationship_text_index_columns(graph), syntax);
  write_extensions(out, graph, syntax);
  write_skills_and_recipes(out, carried, syntax);
  write_exploration_hints(out, graph, summaries);
}

// Each upper bound is exclusive: 9 nodes are vs, 10 are s, 9,999 are l and 10,000 are vl. The
// large overview reads its tallies back under these same strings, so a renamed class must be
// renamed there too.
const char* size_class(std::uint64_t nodes) {
  if (nodes < 10) return "vs";
  if (nodes < 100) return "s";
  if (nodes < 1'000) return "m";
  if (nodes < 10'000) return "l";
  return "vl";
}

// Takes one of three forms: a bare hint when no connection types are recorded, a ranking when
// counts are present, or a list of names otherwise.
void write_large_connection_summary(std::string& out, const dir_graph::DirGraph& graph, HintSyntax syntax) {
  const auto& metadata = *graph_connection_type_metadata(graph);
  const std::string populate = hint_call(syntax, "connections=True", "--connections");
  if (metadata.empty()) {
    const std::uint64_t edges = storage::storage_edge_count(graph_backend(graph));
    // With neither metadata nor edges there is nothing to point at, and the element is left out.
    if (edges > 0) {
      out += "  <connection_summary hint=\"" + std::to_string(edges) + " edges present, use " + xml_escape(populate) +
             " for details\"/>\n";
    }
    return;
  }
  if (dir_graph::has_edge_type_counts(graph)) {
    const auto counts = dir_graph::edge_type_counts(graph);
    std::vector<std::pair<std::string, std::uint64_t>> ranked;
    // The metadata decides which types appear. One without a count is ranked with 0, and one that
    // has a count but no metadata is not shown.
    for (const auto& [type, recorded] : metadata) {
      std::uint64_t count = 0;
      if (counts) {
        if (const auto found = counts->find(type); found != counts->end()) count = found->second;
      }
      ranked.emplace_back(type, count);
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const auto& a, const auto& b) { return std::tie(b.second, a.first) < std::tie(a.second, b.first); });
    out += "  <connection_summary count=\"" + std::to_string(metadata.size()) + "\">\n    <top count=\"20\">\n";
    // The cut comes after the ranking, so the largest types survive it. The count on the summary
    // element is still that of all recorded types.
    for (std::size_t i = 0; i < ranked.size() && i < kLargeTopConnections; ++i) {
      out += "      <conn type=\"" + xml_escape(ranked[i].first) + "\" count=\"" + std::to_string(ranked[i].second) +
             "\"/>\n";
    }
    out += "    </top>\n  </connection_summary>\n";
    return;
  }
  // With no counts to rank by, the names are sorted so that the cut at 30 does not depend on the
  // order of the metadata. With 35 types, 30 are listed and the closing line reports 5 more.
  std::vector<std::string> names;
  for (const auto& [type, recorded] : metadata) names.push_back(type);
  std::sort(names.begin(), names.end());
  out += "  <connection_summary count=\"" + std::to_string(metadata.size()) + "\" hint=\"counts not yet cached — use " +
         xml_escape(populate) + " to populate\">\n";
  for (std::size_t i = 0; i < names.size() && i < kUncountedConnectionsListed; ++i) {
    out += "    <conn type=\"" + xml_escape(names[i]) + "\"/>\n";
  }
  if (names.size() > kUncountedConnectionsListed) {
    out += "    <more count=\"" + std::to_string(names.size() - kUncountedConnectionsListed) + "\"/>\n";
  }
  out += "  </connection_summary>\n";
}

}  // namespace

// Writes the single entry stored under this one key, escaped, and nothing when there is none.
// Other stored instructions are not shown here.
void write_instructions(std::string& out, const dir_graph::DirGraph& graph) {
  const auto& stored = graph_catalogue(graph).graph_instructions();
  const auto found = stored.find(std::string());
  if (found == stored.end()) return;
  out += "  <instructions>" + xml_escape(found->second) + "</instructions>\n";
}

void write_conventions(std::string& out, const CapabilityMap& capabilities) {
  // Gathers the flags of all types, so one type with a capability is enough for it to be
  // mentioned.
  TypeCapabilities any;
  for (const auto& [type, flags] : capabilities) {
    any.loc = any.loc || flags.loc;
    any.geo = any.geo || flags.geo;
    any.ts = any.ts || flags.ts;
    any.vec = any.vec || flags.vec;
  }
  std::string words;
  // The order of this list fixes the order of the words. If one type has loc and another has vec,
  // the text reads "location, embeddings".
  for (const auto& [set, word] : {std::pair{any.loc, "location"}, std::pair{any.geo, "geometry"},
                                  std::pair{any.ts, "timeseries"}, std::pair{any.vec, "embeddings"}}) {
    if (!set) continue;
    if (!words.empty()) words += ", ";
    words += word;
  }
  if (words.empty()) {
    out += "  <conventions>All nodes have .id and .title</conventions>\n";
  } else {
    out += "  <conventions>All nodes have .id and .title. Some have: " + words + "</conventions>\n";
  }
}

// Version 0 counts as unset and writes no element.
void write_user_schema_version(std::string& out, const dir_graph::DirGraph& graph) {
  const std::uint32_t version = graph_provenance(graph).user_schema_version;
  if (version != 0) out += "  <user-schema-version>" + std::to_string(version) + "</user-schema-version>\n";
}

std::string build_full_overview(const dir_graph::DirGraph& graph, std::optional<std::uint64_t> max_value_length,
                                const CarriedRecords& carried, HintSyntax syntax) {
  const CapabilityMap capabilities = folded_capabilities(graph);
  std::string out = header(graph) + ">\n";
  write_instructions(out, graph);
  write_conventions(out, capabilities);
  write_notices(out, graph);
  std::vector<std::string> core;
  // The names arrive as views and are copied into strings, then sorted, so the listing does not
  // depend on the order of the index.
  for (const std::string_view name : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    if (is_core_type(graph, name)) core.emplace_back(name);
  }
  std::sort(core.begin(), core.end());
  out += "  <types>\n";
  // One scan serves two purposes: its triples become the index that each type element below reads,
  // and its summaries go to the relationship sections after the list. It therefore has to run
  // before the loop.
  const RelationshipTypeScan scan = scan_relationship_types(graph);
  const ConnectionIndex connections = build_connection_index(scan.triples);
  for (const std::string& type : core) {
    const auto found = capabilities.find(type);
    // A type without an entry in the capability map is written with default flags.
    write_node_type_element(out, graph, type, found == capabilities.end() ? TypeCapabilities{} : found->second, "    ",
                            &connections, max_value_length);
  }
  out += "  </types>\n";
  write_relationship_sections(out, graph, scan.summaries, carried, syntax);
  out += "</graph>";
  return out;
}

std::string build_compact_overview(const dir_graph::DirGraph& graph, bool limited, const CarriedRecords& carried,
                                   HintSyntax syntax) {
  const CapabilityMap capabilities = folded_capabilities(graph);
  const auto& parents = *graph_parent_types(graph);
  std::map<std::string, std::uint64_t, std::less<>> children;
  // Counts the child types of each parent. A parent of two children later gets " +2" behind its
  // tag, and a type without children gets no suffix.
  for (const auto& [child, parent] : parents) ++children[parent];
  std::string out = header(graph) + ">\n";
  write_instructions(out, graph);
  write_conventions(out, capabilities);
  write_notices(out, graph);
  std::vector<SizedType> entries;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    if (!is_core_type(graph, name)) continue;
    entries.push_back({std::string(name), storage::disk::type_indices_view_len(view), carried_property_count(graph, name)});
  }
  // Sorting has to come before the cut, so that a limited listing keeps the types with the most
  // nodes.
  sort_by_size(entries);
  const std::size_t n = entries.size();
  // With 80 core types and the limit on, 50 are shown and the line after them reports 30 more.
  // Without the limit, neither the shown attribute nor that line is written.
  const std::size_t shown = limited ? std::min(n, kCompactShown) : n;
  // The split into core and supporting appears only when the graph has parent links; supporting is
  // then the number of child types in that map.
  out += parents.empty() ? "  <types count=\"" + std::to_string(n) + "\""
                         : "  <types core=\"" + std::to_string(n) + "\" supporting=\"" +
                               std::to_string(parents.size()) + "\"";
  if (shown < n) out += " shown=\"" + std::to_string(shown) + "\"";
  out += ">\n    ";
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    const auto flags = capabilities.find(entries[i].name);
    out += compact_type_tag(entries[i].name, entries[i].nodes, entries[i].properties,
                            flags == capabilities.end() ? TypeCapabilities{} : flags->second);
    if (const auto found = children.find(entries[i].name); found != children.end()) {
      out += " +" + std::to_string(found->second);
    }
  }
  out += "\n";
  if (shown < n) {
    // The hint text contains quotes and ends up inside an attribute, so it is escaped. Both
    // spellings of the call are passed along with the syntax.
    out += "    <more count=\"" + std::to_string(n - shown) + "\" hint=\"" +
           xml_escape(hint_call(syntax, "type_search='pattern'", "--type-search pattern")) + " to find more\"/>\n";
  }
  out += "  </types>\n";
  write_relationship_sections(out, graph, schema_overview_connection_types(graph), carried, syntax);
  out += "  <hint>Use " + xml_escape(hint_call(syntax, "types=['TypeName']", "--types TypeName")) +
         " for properties, samples. Use " +
         xml_escape(hint_call(syntax, "connections=['CONN_TYPE']", "--connection-types CONN_TYPE")) +
         " for edge property stats and samples.</hint>\n";
  out += "</graph>";
  return out;
}

// Takes no carried records and gathers no capability flags, so the conventions line is the short
// fixed sentence.
std::string build_large_overview(const dir_graph::DirGraph& graph, HintSyntax syntax) {
  std::vector<SizedType> entries;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    // Only the recipe and skill types are skipped. There is no core type test as in the other two
    // overviews, so supporting types count towards the totals and the size classes.
    if (name == kRecipeType || name == kSkillType) continue;
    entries.push_back({std::string(name), storage::disk::type_indices_view_len(view), 0});
  }
  sort_by_size(entries);
  std::string out = header(graph) + " types=\"" + std::to_string(entries.size()) + "\" connection_types=\"" +
                    std::to_string(graph_connection_type_metadata(graph)->size()) + "\">\n";
  write_instructions(out, graph);
  out += "  <conventions>All nodes have .id and .title</conventions>\n";
  write_notices(out, graph);
  // Each class starts at zero, so one without types is still printed as 0. The keys are views of
  // string literals, which live as long as the program. Types of 5, 50 and 20,000 nodes give one
  // each in vs, s and vl.
  std::map<std::string_view, std::uint64_t> classes{{"vl", 0}, {"l", 0}, {"m", 0}, {"s", 0}, {"vs", 0}};
  for (const SizedType& entry : entries) ++classes[size_class(entry.nodes)];
  out += "  <type_distribution>\n    <by_size vl=\"" + std::to_string(classes["vl"]) + "\" l=\"" +
         std::to_string(classes["l"]) + "\" m=\"" + std::to_string(classes["m"]) + "\" s=\"" +
         std::to_string(classes["s"]) + "\" vs=\"" + std::to_string(classes["vs"]) + "\"/>\n    <top count=\"20\">\n";
  for (std::size_t i = 0; i < entries.size() && i < kLargeTopTypes; ++i) {
    out += "      <type name=\"" + xml_escape(entries[i].name) + "\" count=\"" + std::to_string(entries[i].nodes) +
           "\"/>\n";
  }
  out += "    </top>\n  </type_distribution>\n";
  // From here on, the large overview uses its own shorter writers in place of the shared
  // relationship sections.
  write_large_connection_summary(out, graph, syntax);
  write_large_graph_extensions(out, graph, syntax);
  const std::string count = std::to_string(entries.size());
  // The search hint element opened here is closed at the end of the third example, so a further
  // example has to go before that closing tag. The names in the examples are fixed text and need
  // not exist in the graph.
  out += "  <search_hint>" + count + " types — too many to list. Progressive discovery:\n";
  out += "    " + xml_escape(hint_call(syntax, "type_search='software'", "--type-search software")) +
         "   — find types by name + see their connections\n";
  out += "    " + xml_escape(hint_call(syntax, "types=['software']", "--types software")) +
         "        — full detail: properties, samples\n";
  out += "    " + xml_escape(hint_call(syntax, "connections=['P31']", "--connection-types P31")) +
         "        — connection detail: per-pair counts, properties, samples</search_hint>\n";
  out += "</graph>";
  return out;
}

}  // namespace tessel::graph::description
