/*
 * Runs the build, refresh, drop and list procedures over the graph's text indexes, for nodes and
 * relationships alike: the public entry points differ only in a flag and a name prefix. A write
 * call has its parameters checked first; build and refresh then scan the whole type into a new
 * index, and install publishes it in a fresh copy of the graph's index record, while drop
 * publishes a copy without the entry. Pointers found in the old record must therefore be used
 * before install replaces it. The list path changes nothing and holds each index's shared lock
 * while it fills that index's row.
 */
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "graph/algorithms/text_index/relationship_text_index.hpp"
#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using executor::fail;
using namespace embedding_args;
namespace text_index = algorithms::text_index;

namespace {

// Both prefixes end in a dot, so a leaf can be cut off or appended directly: the prefix plus
// "build" is a full procedure name.
constexpr std::string_view kNodePrefix = "db.node_text_index.";
constexpr std::string_view kRelationshipPrefix = "db.relationship_text_index.";

// The leaf of a procedure of the family (build, refresh, drop or list); empty for any other name.
std::string_view leaf_in(std::string_view name, std::string_view prefix) {
  // The result is a view into the caller's name, so it is valid only as long as that text is.
  if (!name.starts_with(prefix)) return {};
  const std::string_view leaf = name.substr(prefix.size());
  // Only an exact leaf counts: "db.node_text_index.build" gives "build", while
  // "db.node_text_index.rebuild" gives an empty view and so belongs to no procedure here.
  return leaf == "build" || leaf == "refresh" || leaf == "drop" || leaf == "list" ? leaf : std::string_view{};
}

Value int_value(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

ProcedureRows one_row(const std::vector<YieldItem>& items,
                      std::initializer_list<std::pair<std::string_view, Value>> columns) {
  executor::ResultRow row;
  for (const auto& [column, value] : columns) bind_yielded(row, items, column, value);
  return std::vector<executor::ResultRow>{std::move(row)};
}

// Null means the graph has no index record yet, which callers treat as no indexes at all. The
// pointer leads into the graph's current record, so it must not be kept across an install.
const text_index::TextIndexMap* index_map(const dir_graph::DirGraph& graph, bool relationships) {
  if (!graph_text_indexes(graph)) return nullptr;
  return relationships ? &graph_text_indexes(graph)->relationships : &graph_text_indexes(graph)->nodes;
}

// Looks up by the type and column as the caller wrote them, the same pair that install uses as
// key. Null covers both a missing record and a missing entry.
const text_index::TextIndex* installed(const dir_graph::DirGraph& graph, bool relationships, std::string_view type,
                                       std::string_view column) {
  const auto* map = index_map(graph, relationships);
  return map != nullptr ? text_index::find_text_index(*map, type, column) : nullptr;
}

// Installs (or, with no index, removes) the index under the key in a new record, so that the record a
// statement began with stays its before-image, and every copy of the graph that shares it keeps what it had.
void install(dir_graph::DirGraph& graph, bool relationships, const text_index::TextIndexKey& key,
             std::shared_ptr<const text_index::TextIndex> index) {
  // The copy carries over the entries of both maps, so changing one node index leaves the
  // relationship indexes and the other node indexes in place.
  auto next = graph_text_indexes(graph) ? std::make_shared<text_index::TextIndexes>(*graph_text_indexes(graph))
                                            : std::make_shared<text_index::TextIndexes>();
  text_index::TextIndexMap& map = relationships ? next->relationships : next->nodes;
  if (index) map.insert_or_assign(key, std::move(index));
  else map.erase(key);
  // The swap comes last, once the new record is complete, so the graph goes straight from the old
  // set of indexes to the new one.
  set_graph_text_indexes(graph, std::move(next));
}

// A finished but unpublished index. It is still mutable here because build and refresh set its
// refresh limit and generation before install takes it as const.
struct Built {
  std::shared_ptr<text_index::TextIndex> index;
  std::uint64_t listed = 0;  // entities of the type the build met
};

// Every node of the type, in type-index order, with its document read from the (alias-resolved) property.
Built build_node_index(const dir_graph::DirGraph& graph, std::string_view type, std::string_view column) {
  Built out;
  out.index = std::make_shared<text_index::TextIndex>();
  text_index::TextIndex& index = *out.index;
  // The index remembers the resolved property name, while its key in the record keeps the column
  // as it was passed in. The two differ when the column is an alias.
  index.text_column = std::string(dir_graph::resolve_field_alias(graph, type, column));
  index.built_node_count = storage::storage_node_count(graph_backend(graph));
  auto nodes = storage::scan_type(graph_type_indices(graph), type);
  // A type with no scan yields an empty index with listed at 0, never a null one, so callers can
  // dereference the index without a check.
  if (!nodes) return out;
  // The name is looked up once for the whole scan. If the graph does not know it, no node can have
  // text and each node that has a view is counted as skipped.
  const auto name = storage::property_name(graph_interner(graph), index.text_column);
  for (auto node = nodes->next(); node; node = nodes->next()) {
    // Counted before any check, so listed covers nodes that end up without a document. With three
    // nodes of which two have text, listed is 3, skipped is 1 and two documents are indexed.
    ++out.listed;
    const auto node_view = storage::storage_node_view(graph_backend(graph), *node);
    if (!node_view) continue;
    std::optional<std::string> text;
    if (name) {
      const storage::PropertyRead read = storage::node_properties_field_by_name(*node_view, *name);
      if (const Value* value = read.get()) text = text_index::document_text(*value);
    }
    // Documents and postings are keyed by a 32-bit slot. A larger node id is skipped, since the
    // cast below would otherwise fold it onto another node's slot.
    if (!text || *node > UINT32_MAX) {
      ++index.skipped;
      continue;
    }
    const auto slot = static_cast<std::uint32_t>(*node);
    text_index::IndexedDocument document = index.body.analyze(*text);
    // Postings and the total length are taken from the document before it is moved into the map at
    // the end of the loop body.
    for (const auto& [term, frequency] : document.terms) index.body.postings[term].push_back({slot, frequency});
    index.body.total_len += document.length;
    index.body.documents.insert_or_assign(slot, std::move(document));
  }
  // Postings were appended in scan order; sorting them once after the loop spares a sort for each
  // node.
  text_index::sort_postings(index.body);
  return out;
}

// Adapts the relationship builder's result to Built, with its relationship count as listed, so
// that build and refresh need no separate path. No alias is resolved on this side.
Built build_relationship_index(const dir_graph::DirGraph& graph, std::string_view type, std::string_view column) {
  text_index::RelationshipIndexBuild built = text_index::build_relationship_text_index(graph_backend(graph), type, column);
  return {std::move(built.index), built.relationships};
}

Built build_index(const dir_graph::DirGraph& graph, bool relationships, std::string_view type, std::string_view column) {
  return relationships ? build_relationship_index(graph, type, column) : build_node_index(graph, type, column);
}

// Reads the term dictionary, not the postings, for the terms column of both build and list, so the
// two report the same measure.
std::uint64_t live_terms(const text_index::TextIndexBody& body) { return body.term_dictionary.size(); }

// Why a build cannot start: the backend, then the type. None when it can.
std::optional<std::string> build_refusal(const dir_graph::DirGraph& graph, bool relationships, std::string_view name,
                                         const std::string& type, const std::string& column) {
  const std::string heap_resident =
      " is not supported on a disk-backed graph: the BM25 index is heap-resident, and building one over a graph "
      "sized for the disk backend is the memory cliff that backend exists to avoid. Use the default (in-memory) "
      "storage mode.";
  // Tested before the type, so an unknown type on a disk-backed graph is reported as a storage
  // problem.
  if (!storage::storage_records_resident(graph_backend(graph))) {
    if (relationships)
      return call_prefix(name) + "db.relationship_text_index.build({type: '" + type + "', text_column: '" + column +
             "'})" + heap_resident;
    return call_prefix(name) + "db.node_text_index.build({type: '" + type + "', text_column: '" + column + "'})" +
           heap_resident;
  }
  if (relationships && !graph.has_connection_type(type))
    return call_prefix(name) + "Unknown relationship type '" + type +
           "'. db.relationship_text_index.build indexes one relationship type's property; CALL db.relationshipTypes() "
           "lists the types that exist.";
  if (!relationships && !graph.has_node_type(type))
    return call_prefix(name) + "Unknown node type '" + type +
           "'. db.node_text_index.build indexes one node type's property; CALL db.labels() lists the types that "
           "exist.";
  return std::nullopt;
}

// Replaces an existing index under the same key as well as creating a new one. Each failure
// returns before install, so a refused or empty build leaves the earlier index as it was.
ProcedureRows build_procedure(dir_graph::DirGraph& graph, bool relationships, std::string_view name,
                              const ProcedureArgs& args, const std::vector<YieldItem>& items, const std::string& type,
                              const std::string& column) {
  // The limit is read before the scan, so a bad argument fails without the cost of a build.
  auto limit = optional_non_negative_int_arg(args, "auto_refresh_limit", name);
  if (!limit) return fail(std::move(limit.error()));
  if (auto refusal = build_refusal(graph, relationships, name, type, column)) return fail(std::move(*refusal));
  Built built = build_index(graph, relationships, type, column);
  text_index::TextIndex& index = *built.index;
  // Only a type that has entities but no document is an error, which catches a misspelt property.
  // A type without entities has listed at 0 and gets an empty index.
  if (built.listed > 0 && index.body.documents.empty())
    return fail(call_prefix(name) + "No '" + type + "' " + (relationships ? "relationship" : "node") +
                " carries text or a string/null list for '" + column + "' \u2014 all " + std::to_string(built.listed) +
                " were absent or not text documents, so there is nothing to index. Check the spelling, and note that "
                "numbers and lists containing non-text members are not indexable.");
  const text_index::TextIndex* previous = installed(graph, relationships, type, column);
  // The limit comes from the argument, else from the index being replaced, else from the default.
  // Rebuilding an index that had 50 without the argument keeps 50, and an explicit 0 is stored as
  // 0.
  index.auto_refresh_limit = limit->value_or(previous != nullptr ? previous->auto_refresh_limit
                                                                 : text_index::TextIndex::kDefaultAutoRefreshLimit);
  // A replacement carries a higher generation than the index it replaces, for example 4 after 3,
  // so the two can be told apart.
  if (previous != nullptr) index.generation.store(previous->generation.load() + 1);
  // The counts are copied out now because install takes over the pointer and shares the index
  // through the graph's record.
  const std::uint64_t documents = index.body.documents.size();
  const std::uint64_t terms = live_terms(index.body);
  const std::uint64_t skipped = index.skipped;
  install(graph, relationships, {type, column}, std::move(built.index));
  return one_row(items, {{"indexed", int_value(documents)}, {"skipped", int_value(skipped)}, {"terms", int_value(terms)}});
}

// Rebuilds an index that must already exist; without one the call fails and names the build call
// to use. Unlike build, it accepts a result with no documents, so an index whose entities all lost
// their text becomes empty.
ProcedureRows refresh_procedure(dir_graph::DirGraph& graph, bool relationships, std::string_view name,
                                const std::vector<YieldItem>& items, const std::string& type, const std::string& column) {
  const text_index::TextIndex* previous = installed(graph, relationships, type, column);
  if (previous == nullptr) {
    const std::string family(relationships ? kRelationshipPrefix : kNodePrefix);
    return fail(call_prefix(name) + "no " + (relationships ? "relationship" : "node") + " text index on '" + type + "." +
                column + "'. Build one with CALL " + family + "build({type: '" + type + "', text_column: '" + column +
                "'}).");
  }
  // The index is rebuilt from the type's entities as they are now: whatever was written since, it holds
  // exactly what a fresh build would.
  Built built = build_index(graph, relationships, type, column);
  // Refresh takes no limit parameter, so the setting has to be carried over by hand; the new index
  // would otherwise fall back to its initial value.
  built.index->auto_refresh_limit = previous->auto_refresh_limit;
  built.index->generation.store(previous->generation.load() + 1);
  install(graph, relationships, {type, column}, std::move(built.index));
  // This counts the entities met, including those without text, so it can exceed the number of
  // documents in the index.
  return one_row(items, {{"refreshed", int_value(built.listed)}});
}

ProcedureRows drop_procedure(dir_graph::DirGraph& graph, bool relationships, const std::vector<YieldItem>& items,
                             const std::string& type, const std::string& column) {
  // Dropping an index that does not exist is no error: the row says false, and no new record is
  // installed.
  const bool had = installed(graph, relationships, type, column) != nullptr;
  if (had) install(graph, relationships, {type, column}, nullptr);
  return one_row(items, {{"dropped", Value::boolean(had)}});
}

// Checks the parameters shared by the three write procedures, then dispatches on the leaf. An
// empty leaf or "list" matches no branch and ends in the internal error.
ProcedureRows write_procedure(dir_graph::DirGraph& graph, bool relationships, std::string_view name,
                              std::string_view leaf, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  // Only build accepts auto_refresh_limit; passing it to refresh or drop is left to the parameter
  // check to reject.
  const std::vector<std::string_view> keys = leaf == "build"
                                                 ? std::vector<std::string_view>{"type", "text_column", "auto_refresh_limit"}
                                                 : std::vector<std::string_view>{"type", "text_column"};
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  auto type = require_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = require_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  if (leaf == "build") return build_procedure(graph, relationships, name, args, items, *type, *column);
  if (leaf == "refresh") return refresh_procedure(graph, relationships, name, items, *type, *column);
  if (leaf == "drop") return drop_procedure(graph, relationships, items, *type, *column);
  return fail("internal error: entered unreachable code: " + std::string(name) + " routed as a text-index write");
}

ProcedureRows list_procedure(const dir_graph::DirGraph& graph, bool relationships, std::string_view name,
                             const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const std::array<std::string_view, 2> keys{"type", "text_column"};
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  auto type = optional_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = optional_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  std::vector<executor::ResultRow> rows;
  const auto* indexes = index_map(graph, relationships);
  // With no index record the answer is zero rows, not an error.
  if (indexes == nullptr) return rows;
  for (const auto& [key, index] : *indexes) {
    // Both filters are optional and must hold together: a type alone lists each index on that
    // type, and no filter lists them all. The column is compared with the key, so an aliased
    // column matches under the name used to build it.
    if ((*type && key.first != **type) || (*column && key.second != **column)) continue;
    // Held until the row is complete, so a thread that takes the lock exclusively cannot change
    // the index between the delta and the counts.
    std::shared_lock held(index->lock);
    const std::uint64_t delta = relationships ? text_index::relationship_text_index_delta(graph_backend(graph), *index)
                                              : executor::scalar_functions::node_text_index_delta(graph, *index);
    executor::ResultRow row;
    bind_yielded(row, items, "entity", Value::string(relationships ? "relationship" : "node"));
    bind_yielded(row, items, "type", Value::string(key.first));
    bind_yielded(row, items, "text_column", Value::string(key.second));
    bind_yielded(row, items, "documents", int_value(index->body.documents.size()));
    bind_yielded(row, items, "terms", int_value(live_terms(index->body)));
    bind_yielded(row, items, "skipped", int_value(index->skipped));
    // The state is derived from delta alone: 0 reads as online, and 3 as stale.
    bind_yielded(row, items, "index_state", Value::string(delta != 0 ? "stale" : "online"));
    bind_yielded(row, items, "delta", int_value(delta));
    bind_yielded(row, items, "auto_refresh_limit", int_value(index->auto_refresh_limit));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Also true for list, so a caller that separates reads from writes has to ask the read predicate
// too.
bool is_node_text_index_procedure(std::string_view name) { return !leaf_in(name, kNodePrefix).empty(); }

bool is_node_text_index_read_procedure(std::string_view name) { return leaf_in(name, kNodePrefix) == "list"; }

bool is_relationship_text_index_procedure(std::string_view name) { return !leaf_in(name, kRelationshipPrefix).empty(); }

bool is_relationship_text_index_read_procedure(std::string_view name) {
  return leaf_in(name, kRelationshipPrefix) == "list";
}

// The leaf is cut from the name again here, so the name must have passed the family predicate and
// not be the list procedure.
ProcedureRows call_node_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                   const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  return write_procedure(graph, false, name, leaf_in(name, kNodePrefix), args, items);
}

ProcedureRows call_node_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                  const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  return list_procedure(*ex.graph, false, name, args, items);
}

ProcedureRows call_relationship_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                           const ProcedureArgs& args,
                                                           const std::vector<YieldItem>& items) {
  return write_procedure(graph, true, name, leaf_in(name, kRelationshipPrefix), args, items);
}

ProcedureRows call_relationship_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                          const ProcedureArgs& args,
                                                          const std::vector<YieldItem>& items) {
  return list_procedure(*ex.graph, true, name, args, items);
}

}  // namespace tessel::graph::languages::cypher::procedures
