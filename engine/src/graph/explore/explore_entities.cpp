/*
 * Ranks graph nodes against a search text, then gathers what surrounds the winners. The first pass
 * scans the listed labels, scores title, signature and docstring, sorts and cuts to a limit. The
 * second takes that result as the seeds of a breadth-first walk over a fixed set of edge types and
 * returns the listed-label nodes it reaches, without the seeds. Both build their results through
 * the same property readers, which turn absent or oddly typed values into empty fields instead of
 * errors.
 */
#include "graph/explore/explore_entities.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>

#include "graph/dir_graph/graph_reads.hpp"
#include "text/unicode_text.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::explore {

namespace {

using datatypes::Value;
using storage::InternedKey;

// Node types that are code entities, in the order they are scanned.
constexpr std::array<std::string_view, 8> kEntityLabels{"Function", "Class",    "Struct", "Mixin",
                                                        "Interface", "Trait", "Protocol", "Enum"};
// An edge of another type is not followed, so a node reachable only through such an edge never
// shows up as related.
constexpr std::array<InternedKey, 5> kWalkEdges{InternedKey::from_name("CALLS"), InternedKey::from_name("USES_TYPE"),
                                                InternedKey::from_name("HAS_METHOD"), InternedKey::from_name("DEFINES"),
                                                InternedKey::from_name("REFERENCES_FN")};
constexpr InternedKey kLineNumber = InternedKey::from_name("line_number");
constexpr InternedKey kEndLine = InternedKey::from_name("end_line");
constexpr InternedKey kFilePath = InternedKey::from_name("file_path");
constexpr InternedKey kSignature = InternedKey::from_name("signature");
constexpr InternedKey kDocstring = InternedKey::from_name("docstring");

// Strings as they are, null as nothing, everything else in its display form.
std::string plain_text(const Value* value) {
  if (value == nullptr || value->is_null()) return {};
  if (value->is(datatypes::ValueKind::String)) return value->as_string();
  return schema::value_display_text(*value);
}

// An absent property gives nullopt, while a value that is present but null gives an empty string.
std::optional<std::string> text_property(const storage::NodeProperties& view, InternedKey key) {
  const auto value = storage::node_properties_get(view, key);
  if (!value) return std::nullopt;
  return plain_text(&*value);
}

// A number kept as text or as a float counts as absent; such an entity still gets listed, but
// without that line number.
std::optional<std::int64_t> integer_property(const storage::NodeProperties& view, InternedKey key) {
  const auto value = storage::node_properties_get(view, key);
  if (!value || !value->is(datatypes::ValueKind::Int64)) return std::nullopt;
  return value->as_int64();
}

std::string lowered(std::string_view text) {
  std::string out;
  ::tessel::text::append_lower_case(out, text);
  return out;
}

// Leaves signature and score at their defaults; entry_points fills them in afterwards.
ExploreEntity entity_of(const storage::NodeProperties& view, std::uint32_t node, std::string label) {
  ExploreEntity entity;
  entity.node = node;
  entity.label = std::move(label);
  entity.id = plain_text(storage::node_view_id(view).get());
  entity.title = plain_text(storage::node_view_title(view).get());
  entity.file_path = text_property(view, kFilePath);
  entity.line_number = integer_property(view, kLineNumber);
  entity.end_line = integer_property(view, kEndLine);
  return entity;
}

// An exact title gives 100, a partial one 30 plus a bonus for shortness: "parse" in "parser" gives
// 30 + 40 / 6 = 36, and a title over 40 bytes gives 30. The division cannot meet an empty title,
// because that either equals the match or does not contain it, and both cases return earlier.
std::uint32_t title_score(std::string_view title, std::string_view match) {
  if (title == match) return 100;
  if (title.find(match) == std::string_view::npos) return 0;
  // Short titles that contain the question are closer to it than long ones.
  return 30 + (title.size() > 40 ? 0 : static_cast<std::uint32_t>(40 / title.size()));
}

// Lower-cases the text but not `match`, so a match with capitals would find nothing here.
bool contains_match(const std::optional<std::string>& text, std::string_view match) {
  return text && lowered(*text).find(match) != std::string::npos;
}

}  // namespace

std::vector<ExploreEntity> entry_points(const dir_graph::DirGraph& graph, std::string_view match_text,
                                        std::size_t max_entities) {
  std::vector<ExploreEntity> found;
  for (const std::string_view label : kEntityLabels) {
    dir_graph::for_each_type_index_node(graph, label, [&](storage::NodeIndex node) {
      const auto view = dir_graph::graph_node_view(graph, node);
      if (!view) return;
      const std::string title = lowered(plain_text(storage::node_view_title(*view).get()));
      const std::optional<std::string> signature = text_property(*view, kSignature);
      std::uint32_t score = title_score(title, match_text);
      // These bonuses add to the title score, so a node can qualify without a title hit. Together
      // they give at most 15, which keeps such nodes below any partial title match (30 or more),
      // and partial matches below an exact one.
      if (contains_match(signature, match_text)) score += 10;
      if (contains_match(text_property(*view, kDocstring), match_text)) score += 5;
      if (score == 0) return;
      ExploreEntity entity = entity_of(*view, node, std::string(label));
      entity.signature = signature;
      entity.score = score;
      found.push_back(std::move(entity));
    });
  }
  // Equal scores are ordered by id; if the ids are equal too, the stable sort keeps the scan order
  // of labels.
  std::stable_sort(found.begin(), found.end(), [](const ExploreEntity& a, const ExploreEntity& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.id < b.id;
  });
  // Cutting after the sort keeps the best matches, not the first ones scanned.
  if (found.size() > max_entities) found.resize(max_entities);
  return found;
}

std::vector<ExploreEntity> related_entities(const dir_graph::DirGraph& graph, const std::vector<ExploreEntity>& entries,
                                            std::size_t max_depth) {
  hashing::FlatHashSet<std::uint32_t> visited;
  std::vector<std::uint32_t> frontier;
  // Marking the entries as visited up front keeps them out of the result and drops repeated nodes.
  for (const ExploreEntity& entry : entries)
    if (visited.insert(entry.node).second) frontier.push_back(entry.node);
  std::vector<std::uint32_t> reached;
  for (std::size_t level = 1; level <= max_depth && !frontier.empty(); ++level) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t node : frontier) {
      // Both directions are walked, so callers are found as well as callees.
      for (const storage::Direction direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
        storage::NodeEdges edges = dir_graph::graph_node_edges(graph, node, direction);
        while (const auto edge = edges.next()) {
          if (std::find(kWalkEdges.begin(), kWalkEdges.end(), edge->connection_type) == kWalkEdges.end()) continue;
          const std::uint32_t peer = edge->peer(direction);
          // Marked when first seen, so a node reached along several paths, or through a cycle, is
          // queued once.
          if (visited.insert(peer).second) next.push_back(peer);
        }
      }
    }
    // Copies the level before the move below empties `next`.
    reached.insert(reached.end(), next.begin(), next.end());
    frontier = std::move(next);
  }
  std::vector<ExploreEntity> related;
  for (const std::uint32_t node : reached) {
    const auto view = dir_graph::graph_node_view(graph, node);
    if (!view) continue;
    const std::string_view type = dir_graph::graph_key_name(graph, view->record->node_type);
    // The filter comes after the walk, so a node of another type is not listed but still leads on
    // to the entities behind it.
    if (std::find(kEntityLabels.begin(), kEntityLabels.end(), type) == kEntityLabels.end()) continue;
    related.push_back(entity_of(*view, node, std::string(type)));
  }
  // Hop distance is not kept: near and far neighbours are mixed by id.
  std::stable_sort(related.begin(), related.end(),
                   [](const ExploreEntity& a, const ExploreEntity& b) { return a.id < b.id; });
  return related;
}

}  // namespace tessel::graph::explore
