/*
 * Decides whether a statement's row filter lets a node, a relationship or a whole hop through at
 * the filter's instant. admits_hop combines the precomputed masks with guard_admits_edge and
 * guard_admits_node, which read the validity bounds and compare them through valid_at_bounds. A
 * bound that cannot be converted refuses the element, and its text goes to the filter's single
 * diagnostic slot, where the first one offered stays.
 */
#include "graph/languages/cypher/pattern/row_filter.hpp"

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using features::temporal::valid_at_bounds;

// The exchange succeeds only while the slot is null, and the slot then holds the new string. If
// two threads offer at once, one text is stored and the other thread deletes its own copy. The
// release half of the ordering makes the string's contents visible to a thread that loads the
// pointer with acquire.
void RowFilter::offer_diagnostic(std::string text) const {
  auto* offered = new std::string(std::move(text));
  const std::string* empty = nullptr;
  if (!diagnostic_.compare_exchange_strong(empty, offered, std::memory_order_acq_rel)) delete offered;
}

namespace {

// "node '<id>', property '<name>': <value> (<kind>) is not ...", the id "?" for a node without one.
std::string malformed_node_diagnostic(const dir_graph::DirGraph& graph, NodeIndex node, const ValidityBounds& bounds,
                                      const features::temporal::BoundConversionError& error) {
  const auto id = storage::storage_node_id(graph_backend(graph), node);
  const std::string id_text = id && !id->is_null() ? datatypes::value_to_text(*id) : "?";
  // The error says which end failed, and that picks the property name shown in the text.
  const std::string& property = error.end == features::temporal::BoundEnd::From ? bounds.from : bounds.to;
  return std::string(kRowFilterLabel) + ": node '" + id_text + "', property '" + property +
         "': " + features::temporal::property_value_kind_error(error);
}

}  // namespace

// A node must pass each guard whose label it carries; guards for other labels are skipped, so a
// node with no guarded label is admitted.
bool guard_admits_node(const RowFilter& filter, const dir_graph::DirGraph& graph, NodeIndex node) {
  std::optional<storage::NodeProperties> view;
  for (const NodeGuard& guard : filter.node_guards) {
    if (!node_has_label(graph, node, guard.label)) continue;
    // Loaded at the first guard that applies and reused for later ones, so an unguarded node costs
    // only its label tests.
    if (!view) view = storage::storage_node_view(graph_backend(graph), node);
    if (!view) return true;  // no live node carries no bounds to refuse it by
    const ValidityBounds& b = guard.bounds;
    const storage::PropertyRead from = dir_graph::node_property_read(graph, *view, b.from, b.from_key, b.from_stored);
    const storage::PropertyRead to = dir_graph::node_property_read(graph, *view, b.to, b.to_key, b.to_stored);
    // Takes the place of a bound the node does not have, so a missing property is not treated as a
    // malformed one.
    static const Value kOpen;
    const auto admitted = valid_at_bounds(from.present() ? *from.get() : kOpen, to.present() ? *to.get() : kOpen,
                                          filter.instant, guard.bounds.convention);
    // There are three outcomes: admitted goes on to the next guard, not valid at the instant
    // refuses silently, and a conversion error refuses after offering a diagnostic.
    if (admitted && *admitted) continue;
    // A bound that is no instant hides the node; the statement's first such node is what the mask and slice
    // builders fail with, rather than leave it out unseen.
    if (!admitted && filter.diagnostic() == nullptr)
      filter.offer_diagnostic(malformed_node_diagnostic(graph, node, guard.bounds, admitted.error()));
    return false;
  }
  return true;
}

namespace {

// The declaration that governs a relationship from a node of `source_type`: the first one naming that type,
// else the first naming none.
const EdgeGuardEntry* entry_for(const EdgeGuardGroup& group, std::optional<storage::InternedKey> source_type) {
  // With entries for no type, Person and no type again, a Person source gets the second entry and
  // a City source the first. The typed search has to finish first, or an untyped entry listed
  // earlier would hide the specific one.
  if (source_type) {
    for (const EdgeGuardEntry& entry : group.entries)
      if (entry.source_type == source_type) return &entry;
  }
  for (const EdgeGuardEntry& entry : group.entries)
    if (!entry.source_type) return &entry;
  return nullptr;
}

std::string malformed_edge_diagnostic(const dir_graph::DirGraph& graph, NodeIndex source,
                                      const features::temporal::BoundConversionError& error) {
  const auto id = storage::storage_node_id(graph_backend(graph), source);
  const std::string id_text = id && !id->is_null() ? datatypes::value_to_text(*id) : "?";
  return std::string(kRowFilterLabel) + ": relationship from node '" + id_text + "', " +
         features::temporal::property_value_kind_error(error);
}

}  // namespace

// Only the first group with the relationship's type is consulted, and within it one entry chosen
// by the type of `source`. A type without a group is admitted.
bool guard_admits_edge(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge,
                       storage::InternedKey type, NodeIndex source) {
  const EdgeGuardGroup* group = nullptr;
  for (const EdgeGuardGroup& g : filter.edge_guard_groups) {
    if (g.type == type) {
      group = &g;
      break;
    }
  }
  if (group == nullptr) return true;
  const EdgeGuardEntry* entry = entry_for(*group, dir_graph::node_type_key(graph_backend(graph), source));
  // An entry that is untargeted or masked admits without reading the bounds. Since entry_for has
  // already settled on one entry, a typed entry of that kind does not fall back to the untyped
  // one.
  if (entry == nullptr || !entry->targeted || entry->masked) return true;
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  // An absent record is handled like a record with neither property: both bounds become `kOpen`
  // below.
  const Value* from = record != nullptr ? storage::edge_record_property(*record, entry->bounds.from_key) : nullptr;
  const Value* to = record != nullptr ? storage::edge_record_property(*record, entry->bounds.to_key) : nullptr;
  static const Value kOpen;
  const auto admitted = valid_at_bounds(from != nullptr ? *from : kOpen, to != nullptr ? *to : kOpen, filter.instant,
                                        entry->bounds.convention);
  if (admitted) return *admitted;
  // Looking at the slot first avoids composing the text for later malformed bounds;
  // offer_diagnostic still settles a race between threads that both saw it empty.
  if (filter.diagnostic() == nullptr) filter.offer_diagnostic(malformed_edge_diagnostic(graph, source, admitted.error()));
  return false;
}

// The relationship, the peer and the source must all pass, and the first refusal ends the test.
// For each of them the mask comes before the guard, so an element the mask refuses has no bounds
// read and leaves no diagnostic. `source` and `peer` are not interchangeable, because the type of
// `source` selects the relationship's declaration.
bool admits_hop(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge, storage::InternedKey type,
                NodeIndex source, NodeIndex peer) {
  // An unset mask restricts nothing; the same holds for the node mask below.
  if (filter.admitted_relationships && !filter.admitted_relationships->admits(edge)) return false;
  if (!filter.edge_guard_groups.empty() && !guard_admits_edge(filter, graph, edge, type, source)) return false;
  const bool node_guards = !filter.node_guards.empty();
  if (filter.admitted_nodes && !filter.admitted_nodes->admits(peer)) return false;
  if (node_guards && !guard_admits_node(filter, graph, peer)) return false;
  if (filter.admitted_nodes && !filter.admitted_nodes->admits(source)) return false;
  if (node_guards && !guard_admits_node(filter, graph, source)) return false;
  return true;
}

}  // namespace tessel::graph::languages::cypher::pattern
