/*
 * Runs the db.node_embeddings.* and db.relationship_embeddings.* procedures, with one
 * implementation for both families that takes a Family descriptor to pick the store map, the
 * argument names and the wording. Writing calls enter through call_embedding_write_procedure,
 * which checks the parameter names, reads the target type and text column (embed reads its own)
 * and hands over to one function per leaf; list and query enter through
 * call_embedding_read_procedure and see a const graph. All of them share the graph's embedding
 * stores, keyed by type and a store name derived from the text column. Writers find the store
 * through the const path, finish checking their arguments, and take the mutable map after that.
 * Each function returns either result rows or the error text of the first check that failed.
 */
#include "graph/languages/cypher/procedures/embedding_procedures.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_writes.hpp"
#include "graph/embeddings/store_search.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/embeddings/text_generation.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;
using embeddings::EmbeddingStore;
using embeddings::StoreMap;
using executor::fail;
using namespace embedding_args;

namespace {

// Messages append a dot and a leaf name to these prefixes, so they carry no trailing dot
// themselves.
constexpr std::string_view kNodeFamily = "db.node_embeddings";
constexpr std::string_view kEdgeFamily = "db.relationship_embeddings";
// One call's vectors are checked before any is written; past this many the call is refused before a single
// vector is converted, so a runaway list never doubles its memory here.
constexpr std::size_t kMaxEntriesPerCall = 1'000'000;
// Used by embed when the call gives no batch_size.
constexpr std::uint64_t kDefaultBatchSize = 256;

// What tells the two families apart.
struct Family {
  // Chooses between the two store maps, the two entity resolvers and the two duplicate checks
  // throughout this code.
  bool relationships = false;
  std::string_view prefix;      // db.node_embeddings / db.relationship_embeddings
  // The key that names the entity inside one entry map of set; list_key below is the argument that
  // holds the whole list for remove and embed.
  std::string_view entity_key;  // node / relationship
  std::string_view list_key;    // nodes / relationships
  // Appears in messages and as the value of the "entity" column of list.
  std::string_view word;        // node / relationship
};

// Both descriptors have static storage, so the pointer from family_of and the references captured
// in lambdas stay valid for the whole run.
constexpr Family kNodes{false, kNodeFamily, "node", "nodes", "node"};
constexpr Family kEdges{true, kEdgeFamily, "relationship", "relationships", "relationship"};

// The trailing dot is part of the match, so "db.node_embeddings.set" belongs to the node family
// while a bare "db.node_embeddings" gives null. The leaf is not looked at here; an unknown leaf is
// refused later, by the dispatcher.
const Family* family_of(std::string_view name) {
  if (name.starts_with("db.node_embeddings.")) return &kNodes;
  if (name.starts_with("db.relationship_embeddings.")) return &kEdges;
  return nullptr;
}

// Gives "set" for "db.node_embeddings.set". A name without a dot comes back whole, because npos +
// 1 wraps to 0. The result is a view into the argument and lives no longer than it does.
std::string_view leaf_of(std::string_view name) { return name.substr(name.rfind('.') + 1); }

// The parameter names a leaf may receive; any other name is rejected before the procedure starts.
// A new parameter must be added here as well as read in its procedure, or calls that pass it never
// get that far.
std::vector<std::string_view> accepted_keys(const Family& family, std::string_view leaf) {
  if (leaf == "set") return {"type", "text_column", "entries", "metric"};
  if (leaf == "embed") return {"type", "types", "text_column", family.list_key, "mode", "batch_size", "metric"};
  if (leaf == "remove") return {"type", "text_column", family.list_key};
  if (leaf == "build_index")
    return {"type", "text_column", "m", "ef_construction", "ef_search", "metric", "auto_refresh_limit"};
  // "text" is accepted at this point so that the call reaches query_procedure, which answers it
  // with a specific message about query preparation.
  if (leaf == "query") return {"type", "types", "text_column", "vector", "text", "top_k", "exact", "metric"};
  // Covers drop, refresh_index, drop_index and list, and also unknown leaves, which pass through
  // here and fail at the end of the dispatcher.
  return {"type", "text_column"};
}

// Reaching the map this way may give the graph its own copy of it. A store pointer obtained
// earlier from find_store must therefore not be used for writing; look the store up again in the
// returned map.
StoreMap& family_stores(dir_graph::DirGraph& graph, const Family& family) {
  embeddings::EmbeddingStores& stores = graph_embedding_stores_mut(graph);
  return family.relationships ? stores.relationships : stores.nodes;
}

// Null means the graph has no embedding stores at all; callers treat that the same as an empty
// map.
const StoreMap* family_stores(const dir_graph::DirGraph& graph, const Family& family) {
  if (!graph_embedding_stores(graph)) return nullptr;
  return family.relationships ? &graph_embedding_stores(graph)->relationships : &graph_embedding_stores(graph)->nodes;
}

// Takes the store name, not the text column, so callers convert with embedding_store_name first.
// Null covers both a graph without stores and a missing key. The pointer refers into the map and
// is good only until that entry is changed or erased.
const EmbeddingStore* find_store(const dir_graph::DirGraph& graph, const Family& family, std::string_view type,
                                 std::string_view store_name) {
  const StoreMap* stores = family_stores(graph, family);
  if (stores == nullptr) return nullptr;
  const auto found = stores->find(std::pair<std::string_view, std::string_view>(type, store_name));
  return found == stores->end() ? nullptr : &found->second;
}

// The (type, text column) pairs of a family's stores, in byte order.
std::vector<std::pair<std::string, std::string>> store_columns(const dir_graph::DirGraph& graph, const Family& family) {
  // Copies the names, so the result does not depend on the map staying unchanged.
  std::vector<std::pair<std::string, std::string>> out;
  if (const StoreMap* stores = family_stores(graph, family)) {
    for (const auto& [key, store] : *stores) {
      // A store whose name lacks the embedding suffix has no text column to report and is left
      // out.
      if (auto column = embeddings::strip_emb_suffix(key.second)) out.emplace_back(key.first, std::move(*column));
    }
  }
  // Order by store name and order by column can differ: "a_b_emb" sorts before "a_emb", but column
  // "a" sorts before "a_b". Sorting the stripped pairs gives the column order, and the unique
  // below needs equal pairs side by side.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The sentence that points at the store a caller most likely meant; empty when nothing fits.
std::string missing_store_hint(const dir_graph::DirGraph& graph, const Family& family, std::string_view type,
                               std::string_view column) {
  // The hints are tried from most to least specific: the store's own name used as the column, the
  // same store in the other family, the other columns of this type, the other types with this
  // column, and last a list of what exists. The sentences built here start with a space so that
  // callers can append them straight after a full stop.
  const auto columns = store_columns(graph, family);
  const Family& other = family.relationships ? kNodes : kEdges;
  // The store's own name passed as the text column: the store of the stripped column carries that name.
  if (auto stripped = embeddings::strip_emb_suffix(column); stripped && find_store(graph, family, type, column)) {
    // With column "body_emb", the lookup uses that text unchanged as a store name. A hit shows
    // that store "body_emb" exists and that the caller meant column "body".
    return " Did you mean '" + *stripped + "'? The text column is '" + *stripped + "'; '" + std::string(column) +
           "' is the embedding store's own name.";
  }
  // The other family is asked with the derived store name, so column "body" here matches its
  // "body_emb" store under the same type name.
  if (find_store(graph, other, type, embeddings::embedding_store_name(column)) != nullptr)
    return " '" + std::string(type) + "." + std::string(column) + "' is a " + std::string(other.word) +
           " embedding store \u2014 use " + std::string(other.prefix) + ".*.";
  const std::string label = family.relationships ? "Relationship" : "Node";
  std::vector<std::string> same_type;
  std::vector<std::string> same_column;
  // One pass fills both candidate lists: columns that exist for this type, and types that exist
  // for this column.
  for (const auto& [t, c] : columns) {
    if (t == type) same_type.push_back(c);
    if (c == column) same_column.push_back(t);
  }
  // Once the type has any store, this branch returns, either with a spelling suggestion or with
  // the full list of its columns. The candidates by column matter only for a type that has none.
  if (!same_type.empty()) {
    if (auto hint = mutation::did_you_mean_hint(column, same_type); !hint.empty()) return hint;
    std::string joined;
    for (const std::string& c : same_type) joined += (joined.empty() ? "" : ", ") + c;
    return " " + label + " embedding stores of '" + std::string(type) + "': " + joined + ".";
  }
  // Here the type is the doubtful part, so its spelling is compared with the types that do have
  // this column. Without a suggestion, control falls through to the general list.
  if (!same_column.empty()) {
    if (auto hint = mutation::did_you_mean_hint(type, same_column); !hint.empty()) return hint;
  }
  if (columns.empty()) return {};
  std::string listed;
  // Keeps the message short: at most 12 stores are named, so 15 stores give 12 names followed by
  // "and 3 more".
  for (std::size_t i = 0; i < columns.size() && i < 12; ++i)
    listed += (i == 0 ? "" : ", ") + columns[i].first + "." + columns[i].second;
  if (columns.size() > 12) listed += " and " + std::to_string(columns.size() - 12) + " more";
  return " " + label + " embedding stores: " + listed + ".";
}

// Builds a call the user can copy, such as CALL db.node_embeddings.build_index({type: 'Doc',
// text_column: 'body'}).
std::string call_text(const Family& family, std::string_view leaf, std::string_view type, std::string_view column) {
  return "CALL " + std::string(family.prefix) + "." + std::string(leaf) + "({type: '" + std::string(type) +
         "', text_column: '" + std::string(column) + "'})";
}

// Has no closing punctuation, because one caller ends a sentence with it and another places it
// inside parentheses.
std::string write_remedy(const Family& family, std::string_view type, std::string_view column) {
  return "CALL " + std::string(family.prefix) + ".embed or " + std::string(family.prefix) + ".set with {type: '" +
         std::string(type) + "', text_column: '" + std::string(column) + "'}";
}

// Gives build_index its own wording for the two common cases and leaves the rest to
// missing_store_hint. The message names the derived store, the hint names text columns, and the
// closing sentence says how to create the store.
std::string missing_store_to_index_message(const dir_graph::DirGraph& graph, const Family& family,
                                           std::string_view type, std::string_view column) {
  const std::string store_name = embeddings::embedding_store_name(column);
  std::string hint;
  std::vector<std::string> type_columns;
  for (const auto& [t, c] : store_columns(graph, family))
    if (t == type) type_columns.push_back(c);
  if (auto stripped = embeddings::strip_emb_suffix(column);
      stripped && find_store(graph, family, type, column) != nullptr) {
    // The lookup hit with the column taken as a store name, so the caller passed the store's name
    // where the text column belongs.
    hint = " Did you mean '" + *stripped + "'? " + std::string(family.prefix) +
           ".build_index takes the text column; '" + std::string(column) + "' is the embedding store's own name.";
  } else if (!type_columns.empty()) {
    // The type has stores, so the column is the doubtful part: first a spelling suggestion, then
    // the list of columns that could be indexed.
    hint = mutation::did_you_mean_hint(column, type_columns);
    if (hint.empty()) {
      std::string joined;
      for (const std::string& c : type_columns) joined += (joined.empty() ? "" : ", ") + c;
      hint = " Embedded text columns: " + joined + ".";
    }
  } else {
    // Reached only when this type has no store in this family, which leaves the other family,
    // other types or the general list to point at.
    hint = missing_store_hint(graph, family, type, column);
  }
  return "No embedding store '" + std::string(type) + "." + store_name + "' to index." + hint + " Write one first with " +
         write_remedy(family, type, column) + ".";
}

// Starts in lower case because refresh_index_procedure puts its own "refresh_vector_index: "
// prefix in front. The relationship wording also names endpoint deletes, since deleting an
// endpoint can take the embedded relationship with it.
std::string no_index_to_refresh_message(const Family& family, std::string_view type, std::string_view column) {
  return "no vector index on " + std::string(family.relationships ? "relationship store " : "") + "'" +
         std::string(type) + "." + embeddings::embedding_store_name(column) +
         "' to refresh \u2014 none was built, or " +
         (family.relationships ? "a delete of an embedded relationship or an endpoint" : "a delete of an embedded node") +
         " (or a vacuum()) dropped it. Build one with " + call_text(family, "build_index", type, column) + ".";
}

// Passes each column together with the call's YIELD items to bind_yielded, so a procedure lists
// all its columns here without checking which of them were asked for.
executor::ResultRow yield_row(const std::vector<YieldItem>& items,
                              std::initializer_list<std::pair<std::string_view, Value>> columns) {
  executor::ResultRow row;
  for (const auto& [column, value] : columns) bind_yielded(row, items, column, value);
  return row;
}

// Every write procedure here answers with exactly one summary row, also when it changed nothing.
ProcedureRows one_row(executor::ResultRow row) { return std::vector<executor::ResultRow>{std::move(row)}; }

// Values below 2^63 keep their number; query languages of this kind have signed 64-bit integers,
// so counts and dimensions are converted here in one place.
Value int_value(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// ---- set ----

executor::Outcome<std::vector<embeddings::VectorEntry>> read_entries(
    const dir_graph::DirGraph& graph, const Family& family, std::string_view name, std::string_view type,
    const std::vector<Value>& list, const executor::expression::IdentityTracker* tracker) {
  // Tested before the reserve below and before any vector is converted, so the memory taken here
  // is bounded. Exactly 1,000,000 entries still pass.
  if (list.size() > kMaxEntriesPerCall)
    return fail(call_prefix(name) + "'entries' holds " + std::to_string(list.size()) + " entries, more than the " +
                std::to_string(kMaxEntriesPerCall) + " one call accepts; split them over several calls");
  std::vector<embeddings::VectorEntry> entries;
  // Runs parallel to `entries`; it exists because the duplicate checks take a plain span of ids.
  std::vector<std::uint32_t> ids;
  entries.reserve(list.size());
  for (std::size_t n = 0; n < list.size(); ++n) {
    const Value& entry = list[n];
    // The kind is tested first because the lines below call as_map on the entry.
    if (!entry.is(ValueKind::Map)) return fail(call_prefix(name) + "each entry must be a map");
    // A misspelt key is reported as such here, before the lookups below could report it as a
    // missing entity or vector.
    if (auto ok = check_entry_keys(entry, name, family.entity_key); !ok) return fail(std::move(ok.error()));
    const Value* who = entry.as_map().get(family.entity_key);
    if (who == nullptr) return fail(call_prefix(name) + "each entry requires '" + std::string(family.entity_key) + "'");
    // The index in the label counts from zero, so the first entry is reported as entries[0].
    const std::string label = "entries[" + std::to_string(n) + "]";
    // Both resolvers check against the store's type, so an entity of another type is refused and
    // the store holds one type only. Relationships also need the statement's tracker, to show that
    // the value still denotes the same edge.
    auto id = family.relationships ? resolve_relationship_arg(graph, tracker, *who, name, label, type)
                                   : resolve_node_of_type(graph, *who, name, label, type);
    if (!id) return fail(std::move(id.error()));
    // A missing "vector" key arrives as a null pointer, which vector_arg accepts as absent and
    // handles itself.
    auto vector = vector_arg(entry.as_map().get("vector"), name);
    if (!vector) return fail(std::move(vector.error()));
    ids.push_back(*id);
    entries.push_back({*id, std::move(*vector)});
  }
  // Runs on the resolved ids rather than the values given, so two entries that lead to the same
  // entity are caught however each was written.
  auto dup = family.relationships ? check_duplicate_relationships(graph, ids, name, "entries")
                                  : check_duplicate_nodes(graph, ids, name, "entries");
  if (!dup) return fail(std::move(dup.error()));
  return entries;
}

// The returned callback holds references to the graph and the family, so the checks must not
// outlive the call they were made for. Nodes are described by type and id, relationships by their
// edge index. The narrowing cast loses nothing here, since the ids set passes on began as 32-bit
// values.
embeddings::EntityChecks entity_labels(const dir_graph::DirGraph& graph, const Family& family) {
  embeddings::EntityChecks checks;
  checks.label = [&graph, &family](std::uint64_t id) {
    return family.relationships ? std::to_string(id) : node_description(graph, static_cast<std::uint32_t>(id));
  };
  return checks;
}

// Runs `change` on the store under (type, store name), taken out of the map as an optional and put back
// (or left out when it is still absent); the map is made private first.
template <typename Change>
auto with_store_slot(dir_graph::DirGraph& graph, const Family& family, const std::string& type,
                     const std::string& store_name, Change&& change) {
  StoreMap& stores = family_stores(graph, family);
  // An empty slot tells `change` that there is no store yet; it creates one by filling the slot.
  std::optional<EmbeddingStore> slot;
  const auto found = stores.find(std::pair<std::string_view, std::string_view>(type, store_name));
  if (found != stores.end()) {
    // The store is moved out and its entry erased, so any pointer found earlier with find_store
    // dangles from here on.
    slot = std::move(found->second);
    stores.erase(found);
  }
  // The result is kept until the store is back in the map. A refusal takes the same path as a
  // success, so an existing store returns to its key in both cases, and a refused first write that
  // left the slot empty adds no entry.
  auto result = change(slot);
  if (slot) stores.insert_or_assign(embeddings::StoreKey{type, store_name}, std::move(*slot));
  return result;
}

// A relationship store's text column must be a property that some relationship of the type carries; an existing
// store proves it. The usual mistake it catches is the store's own name ("context_emb") passed as the column,
// which would otherwise create a second store that nothing can embed into.
std::expected<void, std::string> check_relationship_text_column(const dir_graph::DirGraph& graph, const Family& family,
                                                               const std::string& type, const std::string& column) {
  // With a store already in place the scan over the edges is skipped altogether.
  if (find_store(graph, family, type, embeddings::embedding_store_name(column)) != nullptr) return {};
  const auto type_key = storage::InternedKey::from_name(type);
  const auto column_key = storage::InternedKey::from_name(column);
  // A set, so the names in the message come out sorted and without repeats.
  std::set<std::string> carried;
  // Walks the edges of the whole graph and stops at the first one of this type that has the
  // property. A column nobody carries therefore costs a full pass.
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    if (edge->connection_type != type_key) continue;
    for (const auto& property : edge->record->properties) {
      // Only the presence of the key counts, not the kind of its value. An edge with a number
      // under this name is enough to pass; embed later treats such a value as no text.
      if (property.first == column_key) return {};
      // Keys that the interner cannot turn back into a name are left out of the suggestion.
      if (const auto key_name = graph_interner(graph).try_resolve(property.first)) carried.emplace(*key_name);
    }
  }
  std::string message = "Text column '" + column + "' not found on any '" + type +
                        "' relationship. text_column names the relationship property holding the text (e.g. "
                        "'context'), not the embedding store name.";
  // A type with no edges, or whose edges have no nameable properties, gets the first sentence
  // alone.
  if (!carried.empty()) {
    message += " '" + type + "' relationships carry: ";
    bool first = true;
    for (const std::string& key_name : carried) {
      message += (first ? "" : ", ") + key_name;
      first = false;
    }
    message += ".";
  }
  return std::unexpected(std::move(message));
}

// Resolves and checks the entire batch before the store is taken out of the map, so a bad entry at
// the end of the list means nothing before it has been written.
ProcedureRows set_procedure(dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                            const ProcedureArgs& args, const std::vector<YieldItem>& items, const std::string& type,
                            const std::string& column, const executor::expression::IdentityTracker* tracker) {
  auto list = require_list_arg(args, "entries", name);
  if (!list) return fail(std::move(list.error()));
  // `list` wraps a pointer to the vector inside the arguments, hence the double dereference; the
  // list itself is not copied.
  auto entries = read_entries(graph, family, name, type, **list, tracker);
  if (!entries) return fail(std::move(entries.error()));
  // Even an empty batch names a type the graph has: a misspelt one would otherwise answer as if all was well.
  if (!family.relationships && !graph_has_node_type(graph, type))
    return fail("Node type '" + type + "' does not exist in the graph");
  // An empty batch creates no store, so there is no column to verify and the edge scan is skipped.
  if (family.relationships && !entries->empty()) {
    if (auto carried = check_relationship_text_column(graph, family, type, column); !carried)
      return fail(call_prefix(name) + carried.error());
  }
  auto metric = optional_string_arg(args, "metric", name);
  if (!metric) return fail(std::move(metric.error()));
  const std::string store_name = embeddings::embedding_store_name(column);
  // A store without a declared metric counts as cosine: asking for 'dot_product' on it is refused,
  // asking for 'cosine' passes. When there is no store yet, the requested metric is handed on to
  // the write below.
  if (*metric) {
    if (const EmbeddingStore* store = find_store(graph, family, type, store_name)) {
      const std::string stored = store->metric().value_or("cosine");
      if (stored != **metric) return fail("Store metric is '" + stored + "', but this batch requested '" + **metric + "'");
    }
  }
  // Placed after the metric comparison, so an empty batch with a conflicting metric still fails.
  // It reports dimension 0 even when the store exists, and leaves the map untouched.
  if (entries->empty()) return one_row(yield_row(items, {{"stored", int_value(0)}, {"dimension", int_value(0)}}));
  const embeddings::EntityChecks checks = entity_labels(graph, family);
  const auto kind = family.relationships ? embeddings::EntityKind::Relationship : embeddings::EntityKind::Node;
  // The slot is passed by reference so that the first write for this type and column can create
  // the store. The metric travels as a view into `metric`, which outlives the call.
  auto result = with_store_slot(graph, family, type, store_name, [&](std::optional<EmbeddingStore>& slot) {
    return embeddings::set_embeddings_checked(
        slot, kind, *entries, *metric ? std::optional<std::string_view>(**metric) : std::nullopt, "entries", checks);
  });
  if (!result) return fail(std::move(result.error()));
  return one_row(yield_row(items, {{"stored", int_value(result->stored)}, {"dimension", int_value(result->dimension)}}));
}

// ---- remove, drop ----

ProcedureRows remove_procedure(dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                               const ProcedureArgs& args, const std::vector<YieldItem>& items, const std::string& type,
                               const std::string& column, const executor::expression::IdentityTracker* tracker) {
  // All listed entities are resolved and checked for repeats before the store is looked at, so one
  // bad element refuses the entire removal.
  auto list = require_list_arg(args, family.list_key, name);
  if (!list) return fail(std::move(list.error()));
  std::vector<std::uint32_t> ids;
  for (std::size_t n = 0; n < (*list)->size(); ++n) {
    const std::string label = std::string(family.list_key) + "[" + std::to_string(n) + "]";
    auto id = family.relationships ? resolve_relationship_arg(graph, tracker, (**list)[n], name, label, type)
                                   : resolve_node_of_type(graph, (**list)[n], name, label, type);
    if (!id) return fail(std::move(id.error()));
    ids.push_back(*id);
  }
  auto dup = family.relationships ? check_duplicate_relationships(graph, ids, name, family.list_key)
                                  : check_duplicate_nodes(graph, ids, name, family.list_key);
  if (!dup) return fail(std::move(dup.error()));
  const std::string store_name = embeddings::embedding_store_name(column);
  const EmbeddingStore* store = find_store(graph, family, type, store_name);
  // A missing store is an error here, whereas drop answers it with false.
  if (store == nullptr) return fail("No embedding store '" + type + "." + store_name + "'");
  // Asks the const store first, so a call whose entities have no vectors never takes the mutable
  // map.
  const bool any = std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return store->slot_of(id).has_value(); });
  std::uint64_t removed = 0;
  if (any) {
    // The result of find is used without comparing it to end, because find_store has just seen
    // this key.
    EmbeddingStore& owned =
        family_stores(graph, family).find(std::pair<std::string_view, std::string_view>(type, store_name))->second;
    // Counts vectors that were really there: with three entities listed and two embedded,
    // `removed` is 2.
    for (const std::uint32_t id : ids) removed += owned.remove_embedding(id).has_value() ? 1 : 0;
  }
  return one_row(yield_row(items, {{"removed", int_value(removed)}}));
}

// Erases the whole store together with any index it holds. Dropping a store that does not exist is
// not an error; it yields false.
ProcedureRows drop_procedure(dir_graph::DirGraph& graph, const Family& family, const std::vector<YieldItem>& items,
                             const std::string& type, const std::string& column) {
  const std::string store_name = embeddings::embedding_store_name(column);
  const bool existed = find_store(graph, family, type, store_name) != nullptr;
  // The mutable map is requested only when there is something to erase, and the erase by iterator
  // relies on that same test.
  if (existed) {
    StoreMap& stores = family_stores(graph, family);
    stores.erase(stores.find(std::pair<std::string_view, std::string_view>(type, store_name)));
  }
  return one_row(yield_row(items, {{"dropped", Value::boolean(existed)}}));
}

// ---- the index ----

ProcedureRows build_index_procedure(dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                                    const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                    const std::string& type, const std::string& column) {
  // Positions 0, 1 and 2 correspond to tuning_keys below and are used by number further down, so
  // the two arrays must keep the same order.
  std::array<std::optional<std::uint64_t>, 3> tuning;
  const std::array<std::string_view, 3> tuning_keys{"m", "ef_construction", "ef_search"};
  for (std::size_t i = 0; i < tuning.size(); ++i) {
    auto value = optional_positive_int_arg(args, tuning_keys[i], name);
    if (!value) return fail(std::move(value.error()));
    tuning[i] = *value;
  }
  auto metric = optional_string_arg(args, "metric", name);
  if (!metric) return fail(std::move(metric.error()));
  // Read with the non-negative reader, so 0 is a valid limit here, unlike for the three tuning
  // values above.
  auto limit = optional_non_negative_int_arg(args, "auto_refresh_limit", name);
  if (!limit) return fail(std::move(limit.error()));
  const std::string store_name = embeddings::embedding_store_name(column);
  const EmbeddingStore* existing = find_store(graph, family, type, store_name);
  if (existing == nullptr) return fail(missing_store_to_index_message(graph, family, type, column));
  // Compared only when both sides name a metric. A store that declares none can be indexed under
  // whichever metric the call asks for.
  if (*metric && existing->metric() && *existing->metric() != **metric)
    return fail("Embedding store '" + type + "." + store_name + "' declares metric '" + *existing->metric() +
                "', but this build requested '" + **metric + "'. Build with '" + *existing->metric() +
                "', or replace the store with set_embeddings(metric='" + **metric + "') first.");
  // The requested metric wins, then the declared one, then cosine. A call without metric on a
  // store that declares 'euclidean' builds a euclidean index.
  const std::string used = metric->value_or(existing->metric().value_or("cosine"));
  const auto parsed = embeddings::parse_vector_metric(used);
  // Tested before the parse result, so this name gets its own explanation whether or not the
  // parser knows it.
  if (used == "poincare")
    return fail("build_vector_index: the 'poincare' metric is not supported by HNSW; Poincar\u00e9 search stays on the "
                "exact (brute-force) path.");
  if (!parsed) return fail("Unknown metric '" + used + "'. Use 'cosine', 'dot_product', or 'euclidean'.");
  // Starts from the default parameters; a tuning value that was not passed leaves its default in
  // place.
  embeddings::HnswParams params;
  // The families differ for a value of 1: relationships refuse it here, while for nodes the next
  // line raises it to 2.
  if (family.relationships && tuning[0] && *tuning[0] < 2) return fail("HNSW option 'm' must be at least 2");
  if (tuning[0]) params.m = std::max<std::uint64_t>(2, *tuning[0]);
  if (tuning[1]) params.ef_construction = *tuning[1];
  if (tuning[2]) params.ef_search = *tuning[2];
  // From here on the store is reached through the mutable map; `existing` came from the const
  // lookup and is not used again.
  EmbeddingStore& store =
      family_stores(graph, family).find(std::pair<std::string_view, std::string_view>(type, store_name))->second;
  // A refused build leaves the store as it was, so its settings change only once the index stands.
  auto built = embeddings::build_store_hnsw_index(store, *parsed, params, embeddings::store_index_seed(store));
  // Returning here skips the two setters below, so a failed build records neither the limit nor
  // the metric.
  if (!built) return fail(std::move(built.error()));
  if (*limit) store.tracker().set_auto_refresh_limit(**limit);
  // Only a metric the caller named is recorded. When cosine was merely the fallback, the store
  // stays undeclared.
  if (*metric) store.set_metric(**metric);
  // Reports the values in effect: the metric after the fallbacks and `m` after it was raised,
  // which may differ from what was passed.
  return one_row(yield_row(items, {{"indexed", int_value(store.slot_count())},
                                   {"metric", Value::string(used)},
                                   {"m", int_value(params.m)}}));
}

// Both a missing store and a missing index are errors, each with the call that would create it. An
// index that is already up to date is not, and yields 0.
ProcedureRows refresh_index_procedure(dir_graph::DirGraph& graph, const Family& family,
                                      const std::vector<YieldItem>& items, const std::string& type,
                                      const std::string& column) {
  const std::string store_name = embeddings::embedding_store_name(column);
  const EmbeddingStore* existing = find_store(graph, family, type, store_name);
  if (existing == nullptr)
    return fail("refresh_vector_index: no embedding store '" + type + "." + store_name + "'." +
                missing_store_hint(graph, family, type, column) + " Embed '" + type + "." + column + "' first (" +
                write_remedy(family, type, column) + "), then " + call_text(family, "build_index", type, column) + ".");
  if (!existing->has_index()) return fail("refresh_vector_index: " + no_index_to_refresh_message(family, type, column));
  std::uint64_t refreshed = 0;
  // With nothing pending the mutable map is not touched.
  if (existing->pending_count() > 0) {
    refreshed = family_stores(graph, family)
                    .find(std::pair<std::string_view, std::string_view>(type, store_name))
                    ->second.refresh_hnsw();
  }
  return one_row(yield_row(items, {{"refreshed", int_value(refreshed)}}));
}

ProcedureRows drop_index_procedure(dir_graph::DirGraph& graph, const Family& family,
                                   const std::vector<YieldItem>& items, const std::string& type,
                                   const std::string& column) {
  const std::string store_name = embeddings::embedding_store_name(column);
  const EmbeddingStore* existing = find_store(graph, family, type, store_name);
  // A missing store and a store without an index give the same answer, false, so the call can be
  // repeated.
  const bool had = existing != nullptr && existing->has_index();
  if (had) {
    // Only the index is discarded; the store remains in the map.
    family_stores(graph, family)
        .find(std::pair<std::string_view, std::string_view>(type, store_name))
        ->second.discard_index();
  }
  return one_row(yield_row(items, {{"dropped", Value::boolean(had)}}));
}

// ---- embed ----

struct TypeOutcome {
  // Number of vectors written for this type, not the size of the store afterwards.
  std::uint64_t embedded = 0;
  std::uint64_t skipped = 0;
  // Stays empty when the type has no store and nothing was embedded; embed then yields null for
  // it. The model below may also be empty because the store's vectors have no single known model.
  std::optional<std::uint64_t> dimension;
  std::optional<std::string> model;
  // Lets common_value pass over types that the call named but listed no entities for.
  bool had_selection = false;
};

// A missing property, a value that is not a string and an empty string all count as no text. The
// number 42, for instance, is not converted to "42".
std::optional<std::string> entity_text(const dir_graph::DirGraph& graph, const Family& family, std::uint32_t id,
                                       std::string_view column) {
  const auto key = storage::InternedKey::from_name(column);
  const auto value = family.relationships ? storage::storage_edge_property(graph_backend(graph), id, key)
                                          : storage::storage_node_property(graph_backend(graph), id, key);
  if (!value || !value->is(ValueKind::String) || value->as_string().empty()) return std::nullopt;
  return value->as_string();
}

// Cuts the leaf off the procedure's name and appends ".set", so "db.node_embeddings.embed" points
// the reader to "db.node_embeddings.set".
std::string no_embedder_text(std::string_view name) {
  return call_prefix(name) +
         "no embedding model is registered with this graph. Register one (embedder= of vantrel._run_cli in Python, "
         "Engine::set_embedder in C++), or pass the vectors with " +
         std::string(name.substr(0, name.rfind('.'))) + ".set";
}

// Embeds the selected entities of one type whose text needs it under the mode, then writes their vectors.
executor::Outcome<TypeOutcome> embed_type(dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                                          const std::string& type, const std::string& column,
                                          const std::vector<std::uint32_t>& selected, EmbedMode mode,
                                          std::uint64_t batch_size, const std::optional<std::string>& metric,
                                          embeddings::EmbedderHolder* holder, const executor::QueryDeadline* deadline) {
  TypeOutcome outcome;
  outcome.had_selection = !selected.empty();
  const std::string store_name = embeddings::embedding_store_name(column);
  // Null on the first pass for this column. The pointer serves only the checks; nothing below
  // reads it once the mutable map has been requested.
  const EmbeddingStore* store = find_store(graph, family, type, store_name);
  // The name is validated first, so an unknown metric is reported as unknown and not as a mismatch
  // with the store.
  if (metric) {
    if (auto ok = embeddings::check_metric_name(*metric); !ok) return fail(call_prefix(name) + ok.error());
    if (store && store->metric().value_or("cosine") != *metric)
      return fail("Store metric is '" + store->metric().value_or("cosine") + "', but this batch requested '" + *metric +
                  "'");
  }
  embeddings::TextSelection selection;
  // Mode all rebuilds what the pass lists: a listed entity that lost its text loses its vector too.
  std::vector<std::uint32_t> removals;
  // Compared later with the store's size to tell whether this pass covers every vector the store
  // holds.
  std::uint64_t listed_with_vector = 0;
  for (const std::uint32_t id : selected) {
    const auto text = entity_text(graph, family, id, column);
    const bool has_vector = store != nullptr && store->vector_of(id).has_value();
    listed_with_vector += has_vector ? 1 : 0;
    // Only mode all takes vectors away. In the other modes an entity that lost its text keeps its
    // old vector and is counted as skipped.
    if (mode == EmbedMode::All && has_vector && !text) removals.push_back(id);
    embeddings::select_text(selection, store, mode, id,
                            text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  // This procedure's `skipped` counts the entities without text and those whose vector the mode keeps.
  outcome.skipped = selection.no_text + selection.skipped;
  const std::vector<embeddings::GenerationItem>& work = selection.items;
  // Filled in before the early return, so a pass with nothing to do still reports the existing
  // store's dimension and model.
  if (store != nullptr) {
    outcome.dimension = store->dimension();
    outcome.model = store->model();
  }
  // Comes before the embedder is asked for, so a pass whose vectors are all kept succeeds on a
  // graph with no model registered. A pass that only removes vectors goes on and does need one.
  if (work.empty() && removals.empty()) return outcome;
  if (holder == nullptr) return fail(no_embedder_text(name));
  // Three outcomes are told apart: a holder that fails reports its own error, a null embedder gets
  // the same advice as no holder at all, and anything else is used.
  auto embedder = holder->get();
  if (!embedder) return fail(call_prefix(name) + embedder.error());
  if (*embedder == nullptr) return fail(no_embedder_text(name));
  // Asked once the embedder is made: a model that names itself is known only then.
  const std::optional<std::string> model = holder->model_name();
  // Vectors of two models are not comparable: a pass that keeps the store's other vectors must use its model.
  if (mode != EmbedMode::All && store != nullptr && store->model() && model != store->model()) {
    return fail(call_prefix(name) + "the existing " + (family.relationships ? "relationship " : "") +
                "embedding store was generated by model '" + *store->model() + "', but the current model is " +
                (model ? "'" + *model + "'" : std::string("unknown")) + "; use mode='all' to rebuild the selected " +
                (family.relationships ? "slice" : "nodes"));
  }
  // Whether the store holds vectors of entities this pass does not list (every listed id is distinct).
  const bool retained = store != nullptr && store->slot_count() > listed_with_vector;
  // Stays empty for a pass that only removes vectors. The dimension then keeps the store's own
  // value, so such a pass is never taken for a rebuild.
  std::vector<embeddings::GeneratedVector> vectors;
  std::size_t dimension = store != nullptr ? store->dimension() : 0;
  if (!work.empty()) {
    embeddings::GenerationControl control;
    control.embedder = *embedder;
    // Hands the statement's time limit and cancel flag to the generator, so a long run can end
    // early. The flag is a borrowed pointer, owned by `deadline` for the length of this call.
    if (deadline != nullptr) {
      control.deadline = deadline->deadline;
      control.cancel = deadline->cancel_flag.get();
    }
    // Serves both families despite its name; the description callback and the family word are what
    // differ.
    auto generated = embeddings::generate_relationship_embeddings(
        control, work, batch_size,
        [&](std::uint32_t id) { return family.relationships ? std::to_string(id) : node_description(graph, id); },
        family.word);
    // No store has been changed up to this point, so a failed generation leaves this type as it
    // was.
    if (!generated) return fail(call_prefix(name) + generated.error());
    vectors = std::move(*generated);
    // Every generated vector has the model's dimension, checked by the generator.
    dimension = vectors.front().vector.size();
  }
  // A store of another dimension is rebuilt only by a pass in mode all that lists every entity it holds.
  const bool rebuild = store != nullptr && store->dimension() != dimension;
  // Take a store of ten vectors and a model of another dimension. Listing eight of the ten in mode
  // all leaves two old vectors, so `retained` is true and the pass is refused. Listing all ten
  // makes it false, and the store is rebuilt.
  if (rebuild && (mode != EmbedMode::All || retained)) {
    return fail(call_prefix(name) + "the model produces " + std::to_string(dimension) + "-d vectors but the existing " +
                std::string(family.word) + " store is " + std::to_string(store->dimension()) +
                "-d and retained vectors would remain");
  }
  // Both values are copied out before the mutable map is requested, because `store` is not to be
  // read after that, and the writes below would change what it says.
  const std::optional<std::string> before_model = store != nullptr ? store->model() : std::nullopt;
  const bool had_vectors = store != nullptr && store->slot_count() > 0;
  StoreMap& stores = family_stores(graph, family);
  auto found = stores.find(std::pair<std::string_view, std::string_view>(type, store_name));
  // No store yet: it is created with the generated dimension and the requested metric, which may
  // be absent.
  if (found == stores.end()) {
    found = stores.emplace(embeddings::StoreKey{type, store_name}, EmbeddingStore::with_metric(dimension, metric)).first;
  } else if (rebuild) {
    // A metric the old store declared survives the rebuild; the requested one is used only when it
    // declared none.
    std::optional<std::string> kept_metric = found->second.metric() ? found->second.metric() : metric;
    found->second = EmbeddingStore::with_metric(dimension, std::move(kept_metric));
  }
  EmbeddingStore& owned = found->second;
  // A rebuilt store starts empty, so there is nothing to remove from it.
  if (!rebuild)
    for (const std::uint32_t id : removals) owned.remove_embedding(id);
  // `slot` carries the entity's id here, the same id that `selected` holds. The source hash is
  // recorded only after the vector has been accepted.
  for (const embeddings::GeneratedVector& generated : vectors) {
    if (auto written = owned.set_embedding(generated.slot, generated.vector); !written)
      return fail("internal error: " + written.error());
    owned.set_source_hash(generated.slot, generated.source_hash);
  }
  // A store keeps a model name only while every vector it holds came from that model.
  if (before_model && model == before_model) {
    // Same model as before: whatever the store still holds came from it too, so the name stays.
    owned.set_model(before_model);
  } else if (had_vectors && (mode != EmbedMode::All || retained)) {
    // Older vectors remain beside the new ones and no common model can be named. Outside mode all,
    // a store with a different named model was refused above, so that case gets here only when the
    // old vectors had no recorded model. In mode all it takes vectors that this pass did not list.
    owned.set_model(std::nullopt);
  } else {
    // The store is new, was empty, or had all its vectors covered by this pass, so the current
    // model accounts for what it holds.
    owned.set_model(model);
  }
  outcome.embedded = vectors.size();
  outcome.dimension = dimension;
  // Read back from the store, so the result is empty when the name was cleared above.
  outcome.model = owned.model();
  return outcome;
}

// One value for the whole call, taken from the per-type results: the dimension or the model, by
// the flag. Types with dimensions 384 and 384 give 384; 384 and 768 give null, and so do 384 and a
// type that has none.
Value common_value(const std::vector<TypeOutcome>& outcomes, bool dimension) {
  bool any_selected = std::any_of(outcomes.begin(), outcomes.end(), [](const TypeOutcome& o) { return o.had_selection; });
  std::optional<Value> common;
  for (const TypeOutcome& o : outcomes) {
    // A type without listed entities is ignored as long as another type had some. When no type had
    // any, all of them are compared.
    if (any_selected && !o.had_selection) continue;
    Value here = dimension ? (o.dimension ? int_value(*o.dimension) : Value::null())
                           : (o.model ? Value::string(*o.model) : Value::null());
    if (!common) {
      common = std::move(here);
    } else if (!(*common == here)) {
      return Value::null();
    }
  }
  return common.value_or(Value::null());
}

// Checks the complete list, across all types, before the first type is embedded. The entities are
// then grouped by type, since each type has its own store.
ProcedureRows embed_procedure(dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                              const ProcedureArgs& args, const std::vector<YieldItem>& items,
                              const executor::expression::IdentityTracker* tracker,
                              embeddings::EmbedderHolder* embedder, const executor::QueryDeadline* deadline) {
  auto filter = resolve_type_filter(args, name, "or pass type", family.word);
  if (!filter) return fail(std::move(filter.error()));
  // Unlike query, which ranks all matching stores when no type is given, embed needs to be told
  // the types.
  if (!*filter) return fail(call_prefix(name) + "missing parameter 'type'");
  const std::vector<std::string>& types = **filter;
  auto column = require_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  auto list = require_list_arg(args, family.list_key, name);
  if (!list) return fail(std::move(list.error()));
  // Grouped ids for embed_type; `all` below keeps them in one list for the duplicate check and its
  // message.
  std::map<std::string, std::vector<std::uint32_t>> selection;
  std::vector<std::uint32_t> all;
  for (std::size_t n = 0; n < (*list)->size(); ++n) {
    const Value& element = (**list)[n];
    const std::string label = std::string(family.list_key) + "[" + std::to_string(n) + "]";
    std::string type;
    std::uint32_t id = 0;
    if (family.relationships) {
      // The kind is tested first because as_relationship is called right after.
      if (!element.is(ValueKind::Relationship))
        return fail(call_prefix(name) + "'relationships' must contain relationships");
      const auto& rel = element.as_relationship();
      // A relationship value may carry no type name; the name is then read from the graph by its
      // edge id.
      type = rel.rel_type.empty() ? relationship_type_name(graph, rel.id) : rel.rel_type;
      if (types.size() > 1 && std::find(types.begin(), types.end(), type) == types.end())
        return fail(call_prefix(name) + label + " has type '" + type + "', expected one of " + quoted_list(types));
      // With a single expected type the name found above is replaced by it, which leaves the
      // mismatch to resolve_relationship_arg and its own message. With several types the check
      // just above has already matched the name.
      if (types.size() == 1) type = types.front();
      auto resolved = resolve_relationship_arg(graph, tracker, element, name, label, type);
      if (!resolved) return fail(std::move(resolved.error()));
      id = *resolved;
    } else {
      // Nodes are resolved without an expected type, because more than one may be allowed; the
      // comparison with the filter follows.
      auto resolved = resolve_node_arg(graph, element, name, label);
      if (!resolved) return fail(std::move(resolved.error()));
      if (std::find(types.begin(), types.end(), resolved->type) == types.end())
        return fail(call_prefix(name) + label + " has type '" + resolved->type + "', expected " +
                    (types.size() == 1 ? "'" + types.front() + "'" : "one of " + quoted_list(types)));
      type = resolved->type;
      id = resolved->node;
    }
    selection[type].push_back(id);
    all.push_back(id);
  }
  auto dup = family.relationships ? check_duplicate_relationships(graph, all, name, family.list_key)
                                  : check_duplicate_nodes(graph, all, name, family.list_key);
  if (!dup) return fail(std::move(dup.error()));
  if (family.relationships) {
    for (const std::string& type : types) {
      // Types with nothing listed skip the edge scan. The lookup adds an empty group for such a
      // type, which the loop below would add anyway.
      if (selection[type].empty()) continue;
      if (auto carried = check_relationship_text_column(graph, family, type, *column); !carried)
        return fail(call_prefix(name) + carried.error());
    }
  }
  // The remaining options are read before the loop, so a bad mode, batch size or metric is
  // reported before any text is embedded.
  auto mode = embed_mode_arg(args, name);
  if (!mode) return fail(std::move(mode.error()));
  auto batch = optional_positive_int_arg(args, "batch_size", name);
  if (!batch) return fail(std::move(batch.error()));
  auto metric = optional_string_arg(args, "metric", name);
  if (!metric) return fail(std::move(metric.error()));
  std::vector<TypeOutcome> outcomes;
  // Types run in the filter's order, and each writes its own store before the next begins; the
  // first failure ends the loop. A type without listed entities still runs and contributes its
  // store's dimension and model with zero counts.
  for (const std::string& type : types) {
    auto outcome =
        embed_type(graph, family, name, type, *column, selection[type], *mode,
                                batch->value_or(kDefaultBatchSize), *metric, embedder, deadline);
    if (!outcome) return fail(std::move(outcome.error()));
    outcomes.push_back(std::move(*outcome));
  }
  std::uint64_t embedded = 0;
  std::uint64_t skipped = 0;
  for (const TypeOutcome& o : outcomes) {
    embedded += o.embedded;
    skipped += o.skipped;
  }
  // `dimension` and `model` are null when the types disagree, so a caller working with several
  // types should expect that.
  return one_row(yield_row(items, {{"embedded", int_value(embedded)},
                                   {"skipped", int_value(skipped)},
                                   {"dimension", common_value(outcomes, true)},
                                   {"model", common_value(outcomes, false)}}));
}

// ---- list ----

std::uint64_t live_entities_of_type(const dir_graph::DirGraph& graph, const Family& family, std::string_view type) {
  // Relationships are counted by walking all edges and comparing type names. Nodes are walked by
  // type and counted only when their view can still be read, so stale entries do not add to the
  // total.
  std::uint64_t count = 0;
  if (family.relationships) {
    auto edges = storage::storage_edge_references(graph_backend(graph));
    while (auto edge = edges.next())
      if (graph_interner(graph).try_resolve(edge->connection_type).value_or("") == type) ++count;
  } else {
    dir_graph::for_each_node_of_type(graph, type, [&](std::uint32_t node) {
      if (storage::storage_node_view(graph_backend(graph), node)) ++count;
    });
  }
  return count;
}

ProcedureRows list_procedure(const dir_graph::DirGraph& graph, const Family& family, std::string_view name,
                             const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto type = optional_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = optional_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  // Holds a pointer into the store map, which is sound because this procedure only reads the
  // graph.
  struct Listed {
    std::string type;
    std::string column;
    const EmbeddingStore* store;
    std::string store_name;
  };
  std::vector<Listed> listed;
  if (const StoreMap* stores = family_stores(graph, family)) {
    for (const auto& [key, store] : *stores) {
      auto text_column = embeddings::strip_emb_suffix(key.second);
      // A store whose name does not end in the embedding suffix is not listed, even when no filter
      // was given.
      if (!text_column) continue;
      if (*type && key.first != **type) continue;
      if (*column && *text_column != **column) continue;
      listed.push_back({key.first, std::move(*text_column), &store, key.second});
    }
  }
  // Nodes list by text column, relationships by store name; the two differ when one column is another's
  // prefix followed by an underscore.
  if (!family.relationships) {
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
      return std::tie(a.type, a.column) < std::tie(b.type, b.column);
    });
  }
  std::vector<executor::ResultRow> rows;
  for (const Listed& entry : listed) {
    const EmbeddingStore& store = *entry.store;
    const std::uint64_t count = store.slot_count();
    // Walks the graph again for each listed store, so the cost grows with the number of stores as
    // well as with the size of the graph.
    const std::uint64_t live = live_entities_of_type(graph, family, entry.type);
    const std::uint64_t delta = store.has_index() ? store.pending_count() : 0;
    // No index gives "none", an index with no pending changes "online", and one with pending
    // changes "stale".
    const std::string_view state = !store.has_index() ? "none" : delta == 0 ? "online" : "stale";
    // Without an index, `delta` is the full vector count, since none of the vectors are indexed.
    // `unembedded` stops at zero: 10 live entities and 7 vectors give 3, while 5 live and 7
    // vectors give 0 instead of wrapping around.
    rows.push_back(yield_row(items, {{"entity", Value::string(std::string(family.word))},
                                     {"type", Value::string(entry.type)},
                                     {"text_column", Value::string(entry.column)},
                                     {"store", Value::string(entry.store_name)},
                                     {"dimension", int_value(store.dimension())},
                                     {"count", int_value(count)},
                                     {"metric", Value::string(store.metric().value_or("cosine"))},
                                     {"model", store.model() ? Value::string(*store.model()) : Value::null()},
                                     {"index_state", Value::string(std::string(state))},
                                     {"delta", int_value(store.has_index() ? delta : count)},
                                     {"unembedded", int_value(live > count ? live - count : 0)}}));
  }
  return rows;
}

// ---- query ----

struct RankedHit {
  // Larger is better, whatever the metric; the merge sorts on this in descending order.
  double score = 0.0;
  std::string type;
  std::uint64_t id = 0;
  // Points at one of four string literals in query_procedure, so copying a hit needs no ownership
  // of the text.
  std::string_view method;
};

// Validates the arguments and every chosen store first, then searches the stores one by one,
// merges the hits into one ranking and binds the winners to rows.
ProcedureRows query_procedure(const executor::CypherExecutor& ex, const Family& family, std::string_view name,
                              const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const dir_graph::DirGraph& graph = *ex.graph;
  // Under FOR VALID_TIME AS OF only entities valid at the instant may be returned, from every store alike.
  auto mask = pattern::retrieval_valid_time_mask(ex);
  if (!mask) return fail(std::move(mask.error()));
  // Left empty when there is no valid-time restriction; the search_method label below depends on
  // that.
  std::function<bool(std::uint64_t)> admit;
  // The lambdas capture the shared pointer by value, which keeps the filter alive for as long as a
  // copy of `admit` exists.
  if (const std::shared_ptr<const pattern::RowFilter> valid = *mask) {
    if (family.relationships) {
      admit = [valid, &graph](std::uint64_t id) {
        return pattern::hop_admits_edge_index(*valid, graph, static_cast<storage::EdgeIndex>(id));
      };
    } else {
      admit = [valid, &graph](std::uint64_t id) {
        return pattern::filter_admits_node(*valid, graph, static_cast<storage::NodeIndex>(id));
      };
    }
  }
  // By the time a query runs here, a text must already have been replaced by its vector; one that
  // is still present cannot be searched.
  if (argument(args, "text") != nullptr)
    return fail(call_prefix(name) +
                "'text' reached execution unembedded; this execution path skipped query preparation, so pass the query "
                "as 'vector'");
  auto column = require_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  auto filter = resolve_type_filter(args, name, "or omit it to rank every '" + *column + "' store", family.word);
  if (!filter) return fail(std::move(filter.error()));
  const std::string store_name = embeddings::embedding_store_name(*column);
  std::vector<std::string> types;
  if (*filter) {
    types = **filter;
  } else {
    // Without a type filter, each type that has a store for this text column takes part.
    if (const StoreMap* stores = family_stores(graph, family))
      for (const auto& [key, store] : *stores)
        if (key.second == store_name) types.push_back(key.first);
    if (types.empty()) {
      return fail(call_prefix(name) + "no " + std::string(family.word) + " embedding store for text_column '" + *column +
                  "'" + (family.relationships ? "." + missing_store_hint(graph, family, "", *column) : std::string()));
    }
  }
  auto vector = vector_arg(argument(args, "vector"), name);
  if (!vector) return fail(std::move(vector.error()));
  const std::string invalid = family.relationships ? "Invalid relationship embedding query: "
                                                   : "Invalid node embedding query: ";
  // NaN and infinite coordinates are refused before any store is searched, since no meaningful
  // score can come from them.
  if (auto bad = embeddings::first_non_finite(*vector))
    return fail(invalid + embeddings::non_finite_coordinate_text(bad->first, bad->second));
  std::vector<std::pair<std::string, EmbeddingStore*>> chosen;
  for (const std::string& type : types) {
    const EmbeddingStore* store = find_store(graph, family, type, store_name);
    // A type named in the filter must have a store; it is not silently passed over. Types
    // collected from the map above always pass this test.
    if (store == nullptr) {
      if (family.relationships)
        return fail("No relationship embedding store '" + type + "." + *column + "'." +
                    missing_store_hint(graph, family, type, *column));
      return fail("No node embedding store '" + type + "." + *column + "'");
    }
    // Searching never changes vectors; only a present index's own lock guards its reads.
    chosen.emplace_back(type, const_cast<EmbeddingStore*>(store));
  }
  auto top_k = optional_non_negative_int_arg(args, "top_k", name);
  if (!top_k) return fail(std::move(top_k.error()));
  auto exact = exact_arg(args, name);
  if (!exact) return fail(std::move(exact.error()));
  auto metric = optional_string_arg(args, "metric", name);
  if (!metric) return fail(std::move(metric.error()));
  // Ten hits by default. An explicit 0 is allowed: all the checks still run and the result is
  // empty.
  const std::size_t k = top_k->value_or(10);
  const std::string label = family.relationships ? "Relationship" : "Node";
  // Checked for all stores before the first search, so a mismatch in the last one does not cost
  // the searches before it.
  for (const auto& [type, store] : chosen) {
    if (store->dimension() != vector->size())
      return fail("Query dimension " + std::to_string(vector->size()) + " does not match store dimension " +
                  std::to_string(store->dimension()) + " of '" + type + "." + *column + "'");
  }
  // An explicit metric scores all stores alike, so differing declarations matter only without one.
  // A store that declares none counts as cosine and may be merged with one that declares it.
  if (!*metric) {
    for (std::size_t i = 1; i < chosen.size(); ++i) {
      const std::string first = chosen.front().second->metric().value_or("cosine");
      const std::string here = chosen[i].second->metric().value_or("cosine");
      if (first == here) continue;
      return fail(label + " embedding stores '" + chosen.front().first + "." + *column + "' (metric '" + first +
                  "') and '" + chosen[i].first + "." + *column + "' (metric '" + here +
                  "') score under different metrics, so one merged ranking would compare scores on different scales. "
                  "Query the types separately, or pass metric to score every store under one.");
    }
  }
  std::vector<RankedHit> hits;
  if (k > 0) {
    for (const auto& [type, store] : chosen) {
      // An empty store can add no hits, so the search is not started.
      if (store->slot_count() == 0) continue;
      embeddings::StoreSearch search;
      search.query = *vector;
      // Each store is asked for the full k, because all of the best k may come from a single
      // store.
      search.k = k;
      if (*metric) search.metric = **metric;
      search.exact = *exact;
      search.refresh_allowed = false;  // a read never folds changes into a shared index
      search.admit = admit;
      auto found = embeddings::search_store(*store, search);
      if (!found) return fail(std::move(found.error()));
      const bool by_index = found->route == embeddings::SearchRoute::Index;
      // "hnsw" or "exact" tells which route the store took, and the "_mask" ending that a
      // valid-time filter was applied. The label is per store, so rows of one result can differ in
      // it.
      const std::string_view method = admit ? (by_index ? "hnsw_mask" : "exact_mask") : (by_index ? "hnsw" : "exact");
      for (const embeddings::VectorHit& hit : found->hits) hits.push_back({hit.score, type, hit.id, method});
    }
  }
  // strong_order gives doubles a total order, which keeps the comparison valid for std::sort with
  // any bit pattern. Equal scores fall back to type name and then id, so ties come out in the same
  // order each time: 0.9 in "A" stands before 0.9 in "B".
  std::sort(hits.begin(), hits.end(), [](const RankedHit& a, const RankedHit& b) {
    if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
    if (a.type != b.type) return a.type < b.type;
    return a.id < b.id;
  });
  // Two stores with k = 10 can deliver 20 hits; the cut comes after the sort, so the best ten
  // overall remain.
  if (hits.size() > k) hits.resize(k);
  std::vector<executor::ResultRow> rows;
  rows.reserve(hits.size());
  for (const RankedHit& hit : hits) {
    executor::ResultRow row;
    // Holds the id for both families; for nodes it is the node index.
    const auto edge = static_cast<std::uint32_t>(hit.id);
    if (family.relationships) {
      // The endpoints are needed for the binding, and their absence shows that the store still
      // names an edge that is gone. That ends the query with an error instead of dropping the row.
      const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge);
      if (!ends) return fail("Relationship embedding query returned deleted slot " + std::to_string(hit.id));
      const std::string current = relationship_type_name(graph, edge);
      // An edge slot may by now hold a relationship of another type, so the type is compared
      // before the row is built.
      if (current != hit.type)
        return fail("Relationship embedding query returned slot " + std::to_string(hit.id) + " with type '" + current +
                    "', expected '" + hit.type + "'");
      // Loops over the YIELD items because the binding needs the output name, and an item that was
      // not asked for must not be bound.
      for (const YieldItem& item : items) {
        if (item.name != "relationship") continue;
        // The incarnation comes from the statement's tracker and lets a later use of this value be
        // checked against the edge it was bound to.
        row.bind_edge(output_name(item),
                      executor::EdgeBinding{executor::expression::relationship_incarnation_of(ex.identity_tracker, edge),
                                            ends->first, ends->second, edge});
      }
    } else {
      for (const YieldItem& item : items)
        if (item.name == "node") row.bind_node(output_name(item), edge);
    }
    bind_yielded(row, items, "score", Value::float64(hit.score));
    bind_yielded(row, items, "search_method", Value::string(std::string(hit.method)));
    bind_yielded(row, items, "type", Value::string(hit.type));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// Looks at the prefix only, so it is also true for a leaf that does not exist; the dispatcher then
// reports that one.
bool is_embedding_procedure(std::string_view name) { return family_of(name) != nullptr; }

// Decides which of the two entry points below a call belongs to: list and query read, and every
// other leaf takes the writing path.
bool is_embedding_read_procedure(std::string_view name) {
  return family_of(name) != nullptr && (leaf_of(name) == "list" || leaf_of(name) == "query");
}

// Expects a name for which is_embedding_procedure holds and is_embedding_read_procedure does not;
// other names get an internal error. `tracker`, `embedder` and `deadline` matter only to the
// leaves they are passed on to.
ProcedureRows call_embedding_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                             const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                             const executor::expression::IdentityTracker* tracker,
                                             embeddings::EmbedderHolder* embedder,
                                             const executor::QueryDeadline* deadline) {
  const Family* family = family_of(name);
  // The leaf is taken only when a family matched; otherwise it stays empty and the test below
  // refuses the call.
  const std::string_view leaf = family != nullptr ? leaf_of(name) : std::string_view();
  if (family == nullptr || leaf == "list" || leaf == "query")
    return fail("internal error: entered unreachable code: non-" +
                std::string(family != nullptr && family->relationships ? "edge" : "node") +
                "-embedding procedure routed here: " + std::string(name));
  // Unknown parameter names are rejected before any value is read or the graph is touched.
  const auto keys = accepted_keys(*family, leaf);
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  // Dispatched before `type` is read, because embed also accepts `types` and reads its own filter.
  if (leaf == "embed") return embed_procedure(graph, *family, name, args, items, tracker, embedder, deadline);
  auto type = require_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = require_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  if (leaf == "set") return set_procedure(graph, *family, name, args, items, *type, *column, tracker);
  if (leaf == "remove") return remove_procedure(graph, *family, name, args, items, *type, *column, tracker);
  if (leaf == "drop") return drop_procedure(graph, *family, items, *type, *column);
  if (leaf == "build_index") return build_index_procedure(graph, *family, name, args, items, *type, *column);
  if (leaf == "refresh_index") return refresh_index_procedure(graph, *family, items, *type, *column);
  if (leaf == "drop_index") return drop_index_procedure(graph, *family, items, *type, *column);
  // Reached by a name with a known prefix and an unknown leaf, after its type and text column were
  // read.
  return fail("internal error: entered unreachable code: non-node-embedding procedure routed here: " + std::string(name));
}

// Works from the executor because query needs its identity tracker and valid-time setting as well
// as the graph; list needs the graph alone.
ProcedureRows call_embedding_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                            const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const Family* family = family_of(name);
  // The null test on the graph protects the dereferences below, and the last condition keeps
  // writing leaves off this const path.
  if (family == nullptr || ex.graph == nullptr || !is_embedding_read_procedure(name))
    return fail("internal error: entered unreachable code: non-node-embedding procedure routed here: " + std::string(name));
  const auto keys = accepted_keys(*family, leaf_of(name));
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  if (leaf_of(name) == "list") return list_procedure(*ex.graph, *family, name, args, items);
  return query_procedure(ex, *family, name, args, items);
}

}  // namespace tessel::graph::languages::cypher::procedures
