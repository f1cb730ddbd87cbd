/*
 * Renders the connections section of a graph description as XML appended to the caller's string.
 * The writer drops relationship types that parent folding makes redundant, cuts the rest to the
 * display limit, and builds one element per remaining type from attribute fragments. The fragments
 * for properties and valid time start with a space and are empty when there is nothing to report,
 * so they can be appended without a check. Text is escaped where it enters an attribute value,
 * which is why declaration_description and hint_call return it raw.
 */
#include "graph/description/connections_section.hpp"

#include <algorithm>

#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::description {
namespace {

using features::temporal::TemporalConfig;

// The mapping runs from child type to parent type, so being a key in it is what makes a type
// supporting.
bool is_supporting(const dir_graph::TypeNameMapping& parents, std::string_view type) {
  return parents.find(type) != parents.end();
}

// A relationship type that only attaches supporting types to their one parent says nothing the parent's
// folding does not already say.
bool only_attaches_children(const dir_graph::TypeNameMapping& parents, const ConnectionTypeSummary& summary) {
  if (summary.target_types.size() != 1) return false;
  const std::string& parent = summary.target_types.front();
  // Each source must have this very target as its parent; one unrelated source keeps the whole
  // type visible. An empty source list passes the test as well.
  return std::all_of(summary.source_types.begin(), summary.source_types.end(), [&](const std::string& source) {
    auto found = parents.find(source);
    return found != parents.end() && found->second == parent;
  });
}

// Supporting types are removed before the list is shortened, so the total printed for a long list
// counts only the types left after folding. If all of them are supporting, the result is an empty
// string.
std::string endpoint_text(const dir_graph::TypeNameMapping& parents, bool folding,
                          const std::vector<std::string>& types) {
  std::vector<std::string_view> shown;
  for (const std::string& type : types) {
    if (!folding || !is_supporting(parents, type)) shown.push_back(type);
  }
  return endpoint_types_text(shown);
}

// Yields text such as "Person: start..end half_open abutting=0". A recorded abutting count is
// printed even when it is 0, which differs from having no record, while empty and unreadable
// counts appear only above 0. The caller escapes the result.
std::string declaration_description(const TemporalConfig& declaration, const TemporalDeclarationStats& stats) {
  std::string text = declaration.source_type ? *declaration.source_type + ": " : std::string("other sources: ");
  text += declaration.valid_from + ".." + declaration.valid_to;
  if (declaration.convention == features::temporal::ValidityConvention::HalfOpen) text += " half_open";
  if (declaration.empty_when == features::temporal::EmptyWhen::ToBeforeFrom) text += " empty_when=to_before_from";
  if (stats.has_abutting) text += " abutting=" + std::to_string(stats.abutting);
  if (stats.empty > 0) text += " empty=" + std::to_string(stats.empty);
  if (stats.unreadable > 0) text += " unreadable=" + std::to_string(stats.unreadable);
  return text;
}

std::string valid_time_text(const dir_graph::DirGraph& graph, const std::string& type) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  auto found = declared.find(type);
  if (found == declared.end() || found->second.empty()) return {};
  const TemporalDeclarationStats stats = recorded_declaration_stats(graph, type);
  // A single declaration gets its attributes from temporal_attributes; only several are joined
  // into one temporal value.
  if (found->second.size() == 1) return temporal_attributes(found->second.front(), stats);
  std::vector<const TemporalConfig*> ordered;
  for (const auto& declaration : found->second) ordered.push_back(&declaration);
  // Declarations with a source type come first, ordered by name, and those without one come last.
  // Two without a source compare as equal, so the stable sort keeps their registered order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TemporalConfig* a, const TemporalConfig* b) {
    if (!a->source_type || !b->source_type) return a->source_type.has_value() && !b->source_type.has_value();
    return *a->source_type < *b->source_type;
  });
  std::string joined;
  std::size_t unsourced = 0;
  for (const TemporalConfig* declaration : ordered) {
    if (!joined.empty()) joined += "; ";
    // The stats are recorded per relationship type, not per declaration, so each joined entry
    // shows the same abutting count.
    joined += declaration_description(*declaration, stats);
    unsourced += declaration->source_type ? 0 : 1;
  }
  std::string out = " temporal=\"" + xml_escape(joined) + "\"";
  // One declaration without a source type serves as the fallback for other sources; from two on,
  // nothing in the text tells which applies, so the attribute flags it.
  if (unsourced >= 2) out += " temporal_ambiguous=\"true\"";
  return out;
}

}  // namespace

// With 12 types the first ten are written, followed by ",... (12 total)".
std::string endpoint_types_text(std::span<const std::string_view> types) {
  std::string out;
  for (std::size_t i = 0; i < types.size() && i < kEndpointTypesShown; ++i) {
    if (i > 0) out += ',';
    append_xml_escaped(out, types[i]);
  }
  if (types.size() > kEndpointTypesShown) out += ",... (" + std::to_string(types.size()) + " total)";
  return out;
}

// Only the command line form uses option; the others are built from keyword_arguments. The result
// may contain double quotes, so it must be escaped before it goes into an attribute.
std::string hint_call(HintSyntax syntax, std::string_view keyword_arguments, std::string_view option) {
  switch (syntax) {
    case HintSyntax::Python: return "describe(" + std::string(keyword_arguments) + ")";
    case HintSyntax::CommandLine: return "tessel describe GRAPH " + std::string(option);
    case HintSyntax::Mcp: {
      // graph_overview takes no type search; the labels procedure answers the same question.
      static constexpr std::string_view kTypeSearch = "type_search='";
      if (keyword_arguments.starts_with(kTypeSearch) && keyword_arguments.ends_with('\'')) {
        // Cuts out what lies between the prefix and the closing quote. For type_search='foo' the
        // length is 17 and the prefix 13, so 17 - 13 - 1 = 3 characters remain: foo.
        const std::string_view pattern =
            keyword_arguments.substr(kTypeSearch.size(), keyword_arguments.size() - kTypeSearch.size() - 1);
        return "cypher_query(\"CALL db.labels() YIELD label WHERE toLower(label) CONTAINS '" + std::string(pattern) +
               "' RETURN label\")";
      }
      return "graph_overview(" + std::string(keyword_arguments) + ")";
    }
  }
  return {};
}

TemporalDeclarationStats recorded_declaration_stats(const dir_graph::DirGraph& graph, std::string_view name) {
  TemporalDeclarationStats stats;
  const auto& abutting = graph_catalogue(graph).valid_time_registry().abutting_rows;
  // has_abutting separates a recorded count of 0 from no record at all.
  if (auto found = abutting.find(name); found != abutting.end()) {
    stats.has_abutting = true;
    stats.abutting = found->second;
  }
  return stats;
}

std::string connection_properties_attr(const dir_graph::DirGraph& graph, const ConnectionTypeSummary& summary) {
  if (summary.property_names.empty()) return {};
  const auto& metadata = *graph_connection_type_metadata(graph);
  // Types are taken from the graph's metadata, not from summary.property_types, so the "Any"
  // placeholders of a full scan are not printed. Without a metadata entry the names stand alone.
  const auto recorded = metadata.find(summary.name);
  std::string joined;
  for (const std::string& property : summary.property_names) {
    if (!joined.empty()) joined += ',';
    joined += property;
    if (recorded == metadata.end()) continue;
    if (auto dtype = recorded->second.property_types.find(property); dtype != recorded->second.property_types.end()) {
      joined += ":" + dtype->second;
    }
  }
  return " properties=\"" + xml_escape(joined) + "\"";
}

void write_connections_section(std::string& out, const dir_graph::DirGraph& graph,
                               const std::vector<ConnectionTypeSummary>& summaries,
                               std::span<const TextIndexColumn> relationship_text_indexes, HintSyntax syntax) {
  const auto& parents = *graph_parent_types(graph);
  const bool folding = !parents.empty();
  std::vector<const ConnectionTypeSummary*> kept;
  for (const auto& summary : summaries) {
    if (!folding || !only_attaches_children(parents, summary)) kept.push_back(&summary);
  }
  if (kept.empty()) {
    out += "  <connections/>\n";
    return;
  }
  // Taken after folding and before the resize below, because the header and the closing hint both
  // need the full number.
  const std::size_t total = kept.size();
  if (total <= kConnectionsShown) {
    out += "  <connections>\n";
  } else {
    // Ranking by count happens only when something must be cut, so the largest types survive; a
    // section that fits keeps the caller's order. The sort moves pointers and leaves summaries
    // untouched.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ConnectionTypeSummary* a, const ConnectionTypeSummary* b) { return a->count > b->count; });
    kept.resize(kConnectionsShown);
    out += "  <connections total=\"" + std::to_string(total) + "\" shown=\"" + std::to_string(kConnectionsShown) +
           "\">\n";
  }
  for (const ConnectionTypeSummary* summary : kept) {
    // The endpoint lists come back from endpoint_text already escaped; escaping them again here
    // would garble names containing markup characters.
    out += "    <conn type=\"" + xml_escape(summary->name) + "\" count=\"" + std::to_string(summary->count) +
           "\" from=\"" + endpoint_text(parents, folding, summary->source_types) + "\" to=\"" +
           endpoint_text(parents, folding, summary->target_types) + "\"";
    out += connection_properties_attr(graph, *summary);
    out += valid_time_text(graph, summary->name);
    out += relationship_type_index_attributes(graph, relationship_text_indexes, summary->name);
    out += "/>\n";
  }
  // With 63 types left after folding, 50 are listed and this line reports the other 13.
  if (total > kConnectionsShown) {
    out += "    <more count=\"" + std::to_string(total - kConnectionsShown) + "\" hint=\"" +
           xml_escape(hint_call(syntax, "connections=True", "--connections")) + " for every connection type\"/>\n";
  }
  out += "  </connections>\n";
}

}  // namespace tessel::graph::description
