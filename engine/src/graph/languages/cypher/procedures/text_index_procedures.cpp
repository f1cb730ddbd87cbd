#include "graph/languages/cypher/procedures/text_index_procedures.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using executor::fail;
using namespace embedding_args;
namespace text_index = algorithms::text_index;

namespace {

constexpr std::string_view kPrefix = "db.node_text_index.";

std::string_view leaf_of(std::string_view name) { return name.substr(kPrefix.size()); }

Value int_value(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

ProcedureRows one_row(const std::vector<YieldItem>& items,
                      std::initializer_list<std::pair<std::string_view, Value>> columns) {
  executor::ResultRow row;
  for (const auto& [column, value] : columns) bind_yielded(row, items, column, value);
  return std::vector<executor::ResultRow>{std::move(row)};
}

const text_index::TextIndexMap* node_indexes(const dir_graph::DirGraph& graph) {
  return graph.embeddings.text_indexes ? &graph.embeddings.text_indexes->nodes : nullptr;
}

// Installs (or, with no index, removes) the index under the key in a new record, so that the record a
// statement began with stays its before-image.
void install(dir_graph::DirGraph& graph, const text_index::TextIndexKey& key,
             std::shared_ptr<const text_index::TextIndex> index) {
  auto next = graph.embeddings.text_indexes ? std::make_shared<text_index::TextIndexes>(*graph.embeddings.text_indexes)
                                            : std::make_shared<text_index::TextIndexes>();
  if (index) next->nodes.insert_or_assign(key, std::move(index));
  else next->nodes.erase(key);
  graph.embeddings.text_indexes = std::move(next);
}

struct Built {
  std::shared_ptr<text_index::TextIndex> index;
  std::uint64_t listed = 0;  // node ids the type index listed
};

// Every node of the type, in type-index order, with its document read from the (alias-resolved) property.
Built build_index(const dir_graph::DirGraph& graph, std::string_view type, std::string_view column) {
  Built out;
  out.index = std::make_shared<text_index::TextIndex>();
  text_index::TextIndex& index = *out.index;
  index.text_column = std::string(dir_graph::resolve_field_alias(graph, type, column));
  const auto view = storage::disk::type_indices_get(graph.store.type_indices, type);
  if (!view) return out;
  const auto name = storage::property_name(graph.store.interner, index.text_column);
  storage::disk::TypeIndexIter nodes = storage::disk::type_indices_view_iter(*view);
  for (auto node = nodes.next(); node; node = nodes.next()) {
    ++out.listed;
    const auto node_view = storage::storage_node_view(graph.store.backend, *node);
    if (!node_view) continue;
    std::optional<std::string> text;
    if (name) {
      const storage::PropertyRead read = storage::node_properties_field_by_name(*node_view, *name);
      if (const Value* value = read.get()) text = text_index::document_text(*value);
    }
    if (!text || *node > UINT32_MAX) {
      ++index.skipped;
      continue;
    }
    const auto slot = static_cast<std::uint32_t>(*node);
    text_index::IndexedDocument document = index.body.analyze(*text);
    for (const auto& [term, frequency] : document.terms) index.body.postings[term].push_back({slot, frequency});
    index.body.total_len += document.length;
    index.body.documents.insert_or_assign(slot, std::move(document));
  }
  text_index::sort_postings(index.body);
  return out;
}

std::uint64_t live_terms(const text_index::TextIndexBody& body) { return body.term_dictionary.size(); }

ProcedureRows build_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                              const std::vector<YieldItem>& items, const std::string& type,
                              const std::string& column) {
  auto limit = optional_non_negative_int_arg(args, "auto_refresh_limit", name);
  if (!limit) return fail(std::move(limit.error()));
  if (graph.store.backend.kind() == storage::BackendKind::Disk)
    return fail(call_prefix(name) + "build_text_index('" + type + "', '" + column +
                "') is not supported on a disk-backed graph: the BM25 index is heap-resident, and building one over a "
                "graph sized for the disk backend is the memory cliff that backend exists to avoid. Use the default "
                "(in-memory) or 'mapped' storage mode.");
  if (!graph.has_node_type(type))
    return fail(call_prefix(name) + "Unknown node type '" + type +
                "'. build_text_index() indexes one node type's property; list the graph's node types to see what exists.");
  Built built = build_index(graph, type, column);
  text_index::TextIndex& index = *built.index;
  if (built.listed > 0 && index.body.documents.empty())
    return fail(call_prefix(name) + "No '" + type + "' node carries text or a string/null list for '" + column +
                "' \u2014 all " + std::to_string(built.listed) +
                " were absent or not text documents, so there is nothing to index. Check the spelling, and note that "
                "numbers and lists containing non-text members are not indexable.");
  const auto* previous = node_indexes(graph) ? text_index::find_text_index(*node_indexes(graph), type, column) : nullptr;
  index.auto_refresh_limit = limit->value_or(previous != nullptr ? previous->auto_refresh_limit
                                                                 : text_index::TextIndex::kDefaultAutoRefreshLimit);
  index.built_node_count = storage::storage_node_count(graph.store.backend);
  if (previous != nullptr) index.generation.store(previous->generation.load() + 1);
  const std::uint64_t documents = index.body.documents.size();
  const std::uint64_t terms = live_terms(index.body);
  const std::uint64_t skipped = index.skipped;
  install(graph, {type, column}, std::move(built.index));
  return one_row(items, {{"indexed", int_value(documents)}, {"skipped", int_value(skipped)}, {"terms", int_value(terms)}});
}

ProcedureRows refresh_procedure(dir_graph::DirGraph& graph, std::string_view name, const std::vector<YieldItem>& items,
                                const std::string& type, const std::string& column) {
  const auto* previous = node_indexes(graph) ? text_index::find_text_index(*node_indexes(graph), type, column) : nullptr;
  if (previous == nullptr)
    return fail(call_prefix(name) + "no node text index on '" + type + "." + column +
                "'. Build one with CALL db.node_text_index.build({type: '" + type + "', text_column: '" + column + "'}).");
  // The index is rebuilt from the type's nodes as they are now: whatever was written since, it holds
  // exactly what a fresh build would.
  Built built = build_index(graph, type, column);
  built.index->auto_refresh_limit = previous->auto_refresh_limit;
  built.index->built_node_count = storage::storage_node_count(graph.store.backend);
  built.index->generation.store(previous->generation.load() + 1);
  install(graph, {type, column}, std::move(built.index));
  return one_row(items, {{"refreshed", int_value(built.listed)}});
}

ProcedureRows drop_procedure(dir_graph::DirGraph& graph, const std::vector<YieldItem>& items, const std::string& type,
                             const std::string& column) {
  const bool had = node_indexes(graph) && text_index::find_text_index(*node_indexes(graph), type, column) != nullptr;
  if (had) install(graph, {type, column}, nullptr);
  return one_row(items, {{"dropped", Value::boolean(had)}});
}

}  // namespace

bool is_node_text_index_procedure(std::string_view name) {
  return name.starts_with(kPrefix) &&
         (leaf_of(name) == "build" || leaf_of(name) == "refresh" || leaf_of(name) == "drop" || leaf_of(name) == "list");
}

bool is_node_text_index_read_procedure(std::string_view name) {
  return is_node_text_index_procedure(name) && leaf_of(name) == "list";
}

ProcedureRows call_node_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                   const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const std::string_view leaf = leaf_of(name);
  const std::vector<std::string_view> keys = leaf == "build"
                                                 ? std::vector<std::string_view>{"type", "text_column", "auto_refresh_limit"}
                                                 : std::vector<std::string_view>{"type", "text_column"};
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  auto type = require_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = require_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  if (leaf == "build") return build_procedure(graph, name, args, items, *type, *column);
  if (leaf == "refresh") return refresh_procedure(graph, name, items, *type, *column);
  if (leaf == "drop") return drop_procedure(graph, items, *type, *column);
  return fail("internal error: entered unreachable code: " + std::string(name) + " routed as a text-index write");
}

ProcedureRows call_node_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                  const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const std::array<std::string_view, 2> keys{"type", "text_column"};
  if (auto ok = check_procedure_parameters("CALL " + std::string(name), args, keys); !ok)
    return fail(std::move(ok.error()));
  auto type = optional_string_arg(args, "type", name);
  if (!type) return fail(std::move(type.error()));
  auto column = optional_string_arg(args, "text_column", name);
  if (!column) return fail(std::move(column.error()));
  std::vector<executor::ResultRow> rows;
  const dir_graph::DirGraph& graph = *ex.graph;
  const auto* indexes = node_indexes(graph);
  if (indexes == nullptr) return rows;
  for (const auto& [key, index] : *indexes) {
    if ((*type && key.first != **type) || (*column && key.second != **column)) continue;
    std::shared_lock held(index->lock);
    const std::uint64_t delta = executor::scalar_functions::node_text_index_delta(graph, *index);
    const bool stale = executor::scalar_functions::node_text_index_stale(graph, *index);
    executor::ResultRow row;
    bind_yielded(row, items, "entity", Value::string("node"));
    bind_yielded(row, items, "type", Value::string(key.first));
    bind_yielded(row, items, "text_column", Value::string(key.second));
    bind_yielded(row, items, "documents", int_value(index->body.documents.size()));
    bind_yielded(row, items, "terms", int_value(live_terms(index->body)));
    bind_yielded(row, items, "skipped", int_value(index->skipped));
    bind_yielded(row, items, "index_state", Value::string(stale ? "stale" : "online"));
    bind_yielded(row, items, "delta", int_value(delta));
    bind_yielded(row, items, "auto_refresh_limit", int_value(index->auto_refresh_limit));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
