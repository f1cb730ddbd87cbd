/*
 * Resolves a name to one node of a code graph, to a list of candidate ids, or to nothing. The
 * search gathers the nodes of the requested types, fetches a view of each once, and tries ever
 * looser matches on those views, stopping at the first pass that finds something. A single match
 * is copied out into plain strings and numbers, so the result does not depend on the graph's
 * records. The whole search runs under one read guard, and its answer is handed out only after the
 * graph's reads have been checked.
 */
#include "graph/engine/code_entity.hpp"

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/read_fault.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::engine {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The type is a borrowed view of the caller's text or of a built-in label, so these records must
// not outlive the call.
struct Searched {
  storage::NodeIndex node;
  std::string_view type;
};

// Every node of the searched types, types in order and each type's nodes in index order.
std::vector<Searched> searched_nodes(const dir_graph::DirGraph& graph, std::optional<std::string_view> node_type) {
  std::vector<std::string_view> types;
  if (node_type) {
    types.push_back(*node_type);
  } else {
    types.assign(std::begin(kCodeEntityLabels), std::end(kCodeEntityLabels));
  }
  std::vector<Searched> nodes;
  for (const std::string_view type : types) {
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
    // A type the graph has no index for adds no nodes and is not an error.
    if (!view) continue;
    auto it = storage::disk::type_indices_view_iter(*view);
    while (const auto node = it.next()) nodes.push_back(Searched{*node, type});
  }
  return nodes;
}

// A null value or one of another kind never matches: an integer id 42 is not equal to the text
// "42".
bool is_text(const Value* value, std::string_view text) {
  return value != nullptr && value->is(ValueKind::String) && value->as_string() == text;
}

// The pointer comes from the caller's `read`, so it must be used before the next call overwrites
// that object.
const Value* id_of(const storage::NodeProperties& view, storage::PropertyRead& read) {
  read = storage::node_view_id(view);
  return read.get();
}

// A value that is not a string is converted to text rather than rejected; only an unresolved name
// or a property that is not present gives nothing.
std::optional<std::string> text_property(const storage::NodeProperties& view, const storage::StringInterner& interner,
                                         std::string_view name) {
  const auto checked = storage::property_name(interner, name);
  if (!checked) return std::nullopt;
  const storage::PropertyRead read = storage::node_properties_get_by_name(view, *checked);
  if (!read.present()) return std::nullopt;
  return datatypes::value_to_text(*read.get());
}

// Unlike text_property this converts nothing: a line number stored as the text "12" gives nothing.
std::optional<std::int64_t> integer_property(const storage::NodeProperties& view,
                                             const storage::StringInterner& interner, std::string_view name) {
  const auto checked = storage::property_name(interner, name);
  if (!checked) return std::nullopt;
  const storage::PropertyRead read = storage::node_properties_get_by_name(view, *checked);
  if (!read.present() || !read.get()->is(ValueKind::Int64)) return std::nullopt;
  return read.get()->as_int64();
}

CodeEntityLookup describe(const dir_graph::DirGraph& graph, const Searched& found) {
  const auto view = storage::storage_node_view(graph_backend(graph), found.node);
  // A node that matched but has no view is reported as not found, not as an error.
  if (!view) return CodeEntityNotFound{};
  const storage::StringInterner& interner = graph_interner(graph);
  CodeEntity entity;
  entity.node_type = std::string(found.type);
  storage::PropertyRead id_read = storage::node_view_id(*view);
  // A missing id or title becomes an empty string, while the optional fields below stay unset, so
  // callers can tell absence only for the latter.
  entity.qualified_name = id_read.get() != nullptr ? datatypes::value_to_text(*id_read.get()) : std::string();
  const storage::PropertyRead title_read = storage::node_view_title(*view);
  entity.title = title_read.get() != nullptr ? datatypes::value_to_text(*title_read.get()) : std::string();
  entity.file_path = text_property(*view, interner, "file_path");
  entity.line_number = integer_property(*view, interner, "line_number");
  entity.end_line = integer_property(*view, interner, "end_line");
  entity.signature = text_property(*view, interner, "signature");
  return entity;
}

// Only a single match is described in full. The pointers refer into the caller's node list, which
// must stay in place until this returns.
CodeEntityLookup one_or_many(const dir_graph::DirGraph& graph, const std::vector<const Searched*>& matches) {
  if (matches.size() == 1) return describe(graph, *matches.front());
  if (matches.empty()) return CodeEntityNotFound{};
  CodeEntityAmbiguous ambiguous;
  for (const Searched* match : matches) {
    const auto id = storage::storage_node_id(graph_backend(graph), match->node);
    // A match without an id still adds an empty entry, so the number of candidates equals the
    // number of matches.
    ambiguous.candidates.push_back(id ? datatypes::value_to_text(*id) : std::string());
  }
  return ambiguous;
}

CodeEntityLookup searched_entity(const dir_graph::DirGraph& graph, std::string_view qualified_name,
                                 std::optional<std::string_view> node_type) {
  const std::vector<Searched> nodes = searched_nodes(graph, node_type);
  // Runs parallel to `nodes`: a node without a view keeps an empty slot so that the indexes stay
  // aligned, and each pass skips it.
  std::vector<std::optional<storage::NodeProperties>> views;
  views.reserve(nodes.size());
  for (const Searched& searched : nodes) views.push_back(storage::storage_node_view(graph_backend(graph), searched.node));

  storage::PropertyRead read = storage::PropertyRead::absent();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Returns at once, so a second node with the same id never makes an exact match ambiguous.
    if (views[i] && is_text(id_of(*views[i], read), qualified_name)) return describe(graph, nodes[i]);
  }
  std::vector<const Searched*> matches;
  if (qualified_name.find("::") != std::string_view::npos) {
    // The leading "::" makes the match begin at a whole segment: "b::c" finds "a::b::c" but not
    // "ab::c".
    const std::string suffix = "::" + std::string(qualified_name);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!views[i]) continue;
      const Value* id = id_of(*views[i], read);
      if (id != nullptr && id->is(ValueKind::String) && id->as_string().ends_with(suffix)) matches.push_back(&nodes[i]);
    }
    // Any suffix match settles the search, even an ambiguous one; names and titles are compared
    // only when there was none.
    if (!matches.empty()) return one_or_many(graph, matches);
  }
  // Resolved once for all nodes. When the name cannot be resolved, the pass still runs and
  // compares titles alone.
  const auto name_key = storage::property_name(graph_interner(graph), "name");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!views[i]) continue;
    const storage::PropertyRead name =
        name_key ? storage::node_properties_get_by_name(*views[i], *name_key) : storage::PropertyRead::absent();
    // The title is also compared when a `name` exists but differs. The two tests share one
    // condition, so a node matching on both is added once.
    if (is_text(name.get(), qualified_name) || is_text(storage::node_view_title(*views[i]).get(), qualified_name)) {
      matches.push_back(&nodes[i]);
    }
  }
  return one_or_many(graph, matches);
}

}  // namespace

std::expected<CodeEntityLookup, std::string> find_code_entity(const dir_graph::DirGraph& graph,
                                                              std::string_view qualified_name,
                                                              std::optional<std::string_view> node_type) {
  // The views the search takes lend the records they read until it ends: it is one reader throughout.
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  CodeEntityLookup lookup = searched_entity(graph, qualified_name, node_type);
  // Checked after the search so that it covers the reads just made; on failure the lookup is
  // dropped, since even a "not found" could rest on a bad read.
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return std::unexpected(intact.error().message());
  return lookup;
}

}  // namespace tessel::graph::engine
