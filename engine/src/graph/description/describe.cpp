/*
 * Turns a graph and a set of options into one document, or into an error message. The public entry
 * takes a read guard, lets an inner function choose and write the content, and then checks the
 * reads before it hands anything out. The inner function puts a type search first; with no search
 * and no section asked for, it writes named types or an overview picked by size tier. Otherwise
 * the requested sections follow in a fixed order: connections, Cypher, fluent. The remaining
 * functions supply the relationship listing, the unknown-type message and the vetted connectivity
 * triples.
 */
#include "graph/description/describe.hpp"

#include <unicode/unistr.h>

#include <algorithm>

#include "graph/description/census.hpp"
#include "graph/description/cypher_help.hpp"
#include "graph/description/fluent_help.hpp"
#include "graph/description/ontology_section.hpp"
#include "graph/description/text_index_registry.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/read_fault.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

// Rows kept once a listing is cut. It has to stay below kListingCutAbove: a larger value would
// make the resize add null pointers and the "more" count wrap around.
constexpr std::size_t kListingShown = 50;

// A SectionNames with an empty list is not off: it still keeps the overview from being written and
// reaches the section's writer with no names.
bool is_off(const SectionSelection& selection) { return std::holds_alternative<SectionOff>(selection); }

// Names are escaped here although the endpoint lists come from the graph: a hostile name must not end the
// attribute it stands in.
std::string listing_endpoints(const std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  return endpoint_types_text(views);
}

// Expects names already found in the type index, which described checks first. Types are written
// in the order given, and a name given twice is written twice.
std::string node_type_detail_document(const dir_graph::DirGraph& graph, const std::vector<std::string>& types,
                                      const DescribeOptions& options) {
  const CapabilityMap capabilities = type_capability_flags_for(graph, types);
  std::string out = "<graph tessel_version=\"" + std::string(kDescriptionVersion) + "\">\n";
  write_instructions(out, graph);
  write_ontology_section(out, graph, &types);
  if (dir_graph::graph_schema_locked(graph)) out += kSchemaLockedNotice;
  write_user_schema_version(out, graph);
  write_valid_time_and_advisories(out, graph);
  for (const std::string& type : types) {
    const auto found = capabilities.find(type);
    // A type without an entry in the map gets default flags, so it is still described.
    const TypeCapabilities flags = found == capabilities.end() ? TypeCapabilities{} : found->second;
    write_node_type_element(out, graph, type, flags, "  ", nullptr, options.max_value_length);
  }
  out += "</graph>";
  return out;
}

}  // namespace

// Goes through UTF-16 and back, so malformed UTF-8 comes out as replacement characters. The result
// can differ in byte length from the input, so offsets into one do not fit the other.
std::string unicode_lowered(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower()
      .toUTF8String(out);
  return out;
}

std::optional<std::vector<ConnectivityTriple>> cached_type_connectivity(const dir_graph::DirGraph& graph) {
  auto copy = dir_graph::type_connectivity(graph);
  if (!copy) return std::nullopt;
  std::map<std::string, std::uint64_t, std::less<>> sums;
  for (const ConnectivityTriple& triple : *copy) sums[triple.conn] += triple.count;
  const auto counts = dir_graph::edge_type_counts(graph);
  // A missing count reads as zero. Any positive sum for that relationship type is then refused
  // below, because nothing confirms it.
  const auto edges_of = [&counts](std::string_view type) -> std::uint64_t {
    if (!counts) return 0;
    const auto found = counts->find(std::string(type));
    return found == counts->end() ? 0 : found->second;
  };
  // Per-pair counts of one relationship type never add up to more than its edges. A list that does holds no
  // per-pair counts: one a load derived from the recorded endpoints gives every pair the type's whole count, and
  // the description would state those totals as the edges between each pair.
  for (const auto& [type, summed] : sums) {
    // With 10 edges of a type and two pairs that each carry 10, the sum is 20 and the whole list
    // is refused, not just that type. A type with a single pair passes with 10, as the whole count
    // is then the pair's own count.
    if (summed > edges_of(type)) return std::nullopt;
  }
  // A zero count makes the test stricter, from "not more than" to "exactly". For 10 edges, pairs
  // of 10 and 0 are accepted, while pairs of 6 and 0 are refused because 4 edges are unaccounted
  // for. Without a zero in the list, a sum below the edge count is accepted.
  const bool has_zero =
      std::any_of(copy->begin(), copy->end(), [](const ConnectivityTriple& triple) { return triple.count == 0; });
  if (!has_zero) return copy;
  if (counts) {
    // Walks the edge counts and not the sums, so a relationship type that has edges but no triple
    // at all is caught too.
    for (const auto& [type, count] : *counts) {
      const auto summed = sums.find(type);
      if ((summed == sums.end() ? 0 : summed->second) != count) return std::nullopt;
    }
  }
  return copy;
}

std::string unknown_node_type_message(const dir_graph::DirGraph& graph, std::string_view name, HintSyntax syntax) {
  std::vector<std::string> candidates;
  for (const std::string_view type : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    // These two types are left out of both the suggestion and the listing, so the message does not
    // offer them as choices.
    if (type != kRecipeType && type != kSkillType) candidates.emplace_back(type);
  }
  std::sort(candidates.begin(), candidates.end());
  const std::string suggestion = mutation::did_you_mean_hint(name, candidates);
  std::string message = "Node type '" + std::string(name) + "' not found." + suggestion;
  // Up to and including 100 candidates are listed by name in sorted order; from 101 on the message
  // gives their number and a search call instead.
  if (candidates.size() <= kCandidatesListedUpTo) {
    message += " Available: ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i > 0) message += ", ";
      message += candidates[i];
    }
    return message;
  }
  const std::string lowered = unicode_lowered(name);
  message += " " + std::to_string(candidates.size()) + " types in graph — use " +
             hint_call(syntax, "type_search='" + lowered + "'", "--type-search " + lowered) + " to search.";
  return message;
}

void write_relationship_type_listing(std::string& out, const dir_graph::DirGraph& graph,
                                     const std::vector<ConnectionTypeSummary>& summaries, HintSyntax syntax) {
  if (summaries.empty()) {
    out += "<connections/>\n";
    return;
  }
  // Pointers into summaries let the rows be sorted and cut without copying them or touching the
  // caller's order.
  std::vector<const ConnectionTypeSummary*> kept;
  kept.reserve(summaries.size());
  for (const ConnectionTypeSummary& summary : summaries) kept.push_back(&summary);
  const bool cut = summaries.size() > kListingCutAbove;
  if (cut) {
    // The stable sort keeps types with equal counts in their incoming order, so the choice at the
    // cut does not vary between runs on the same input. An uncut listing is not sorted here at
    // all.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ConnectionTypeSummary* a, const ConnectionTypeSummary* b) { return a->count > b->count; });
    kept.resize(kListingShown);
    out += "<connections total=\"" + std::to_string(summaries.size()) + "\" shown=\"" + std::to_string(kListingShown) +
           "\">\n";
  } else {
    out += "<connections>\n";
  }
  const std::vector<TextIndexColumn> text_indexes = relationship_text_index_columns(graph);
  for (const ConnectionTypeSummary* summary : kept) {
    out += "  <conn type=\"" + xml_escape(summary->name) + "\" count=\"" + std::to_string(summary->count) +
           "\" from=\"" + listing_endpoints(summary->source_types) + "\" to=\"" +
           listing_endpoints(summary->target_types) + "\"";
    out += connection_properties_attr(graph, *summary);
    out += relationship_type_index_attributes(graph, text_indexes, summary->name);
    out += "/>\n";
  }
  // With 501 types, 50 rows are shown and this line reports the other 451. With exactly 500
  // nothing is cut and the line is absent.
  if (cut) {
    out += "  <more count=\"" + std::to_string(summaries.size() - kListingShown) + "\" hint=\"" +
           xml_escape(hint_call(syntax, "connections=['TYPE']", "--connection-types TYPE")) +
           " for specific connection details\"/>\n";
  }
  out += "</connections>\n";
}

namespace {

// Content is gathered in a local string, so a failure in a later section discards what earlier
// ones wrote: valid connection names followed by a failing Cypher topic give an error and no
// partial document.
std::expected<std::string, std::string> described(const dir_graph::DirGraph& graph, const DescribeOptions& options) {
  std::string out;
  // A search makes options.types irrelevant, but it does not return early: sections asked for
  // along with it are appended behind its result.
  if (options.type_search) {
    out = write_type_search(graph, *options.type_search, options.hint_syntax);
  } else if (is_off(options.connections) && is_off(options.cypher) && is_off(options.fluent)) {
    // An empty list counts as no list and leads to the overview. Named types are honoured only
    // while all three sections are off.
    if (options.types && !options.types->empty()) {
      // Checks the names before any writing starts; the first unknown one fails the whole request.
      for (const std::string& type : *options.types) {
        if (!storage::disk::type_indices_contains(graph_type_indices(graph), type)) {
          return std::unexpected(unknown_node_type_message(graph, type, options.hint_syntax));
        }
      }
      return node_type_detail_document(graph, *options.types, options);
    }
    switch (graph_size_tier(graph)) {
      case 0:
        // The compact_overview option matters in this tier only. Tiers 1 and 2 use the compact
        // layout anyway and differ in the limited flag, and larger graphs get their own document.
        if (options.compact_overview) return build_compact_overview(graph, false, options.carried, options.hint_syntax);
        return build_full_overview(graph, options.max_value_length, options.carried, options.hint_syntax);
      case 1: return build_compact_overview(graph, false, options.carried, options.hint_syntax);
      case 2: return build_compact_overview(graph, true, options.carried, options.hint_syntax);
      default: return build_large_overview(graph, options.hint_syntax);
    }
  }
  // SectionOff matches neither branch here or in the two blocks below, so a section that is off
  // adds nothing.
  if (std::holds_alternative<SectionAll>(options.connections)) {
    write_relationship_type_listing(out, graph, schema_overview_connection_types(graph), options.hint_syntax);
  } else if (const auto* named = std::get_if<SectionNames>(&options.connections)) {
    auto written = write_connection_type_detail(out, graph, named->names, options.max_pairs.value_or(kDefaultMaxPairs),
                                                options.max_value_length);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  if (std::holds_alternative<SectionAll>(options.cypher)) {
    write_cypher_overview(out, options.hint_syntax);
  } else if (const auto* named = std::get_if<SectionNames>(&options.cypher)) {
    auto written = write_cypher_topics(out, named->names, options.hint_syntax);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  if (std::holds_alternative<SectionAll>(options.fluent)) {
    write_fluent_overview(out, options.hint_syntax);
  } else if (const auto* named = std::get_if<SectionNames>(&options.fluent)) {
    auto written = write_fluent_topics(out, named->names, options.hint_syntax);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> describe(const dir_graph::DirGraph& graph, const DescribeOptions& options) {
  // The description reads records outside any statement (samples, property summaries); what it read from a
  // column that failed to decode is refused as a statement refuses it.
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  auto document = described(graph, options);
  // Has to run after the document is built, since it judges the reads made on the way. It also
  // runs when described failed, and a read fault then replaces that error: a message based on
  // damaged reads could mislead. The guard is a named local so that it lasts through both steps.
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return std::unexpected(intact.error().message());
  return document;
}

}  // namespace tessel::graph::description
