#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"

// The indexed join of a MATCH that runs over many incoming rows: a pattern of one labelled node whose one
// inline property is set from the row, `UNWIND $names AS x MATCH (f:Function {name: x})`, would scan the label
// once per row. Instead the label is read once into a table from property value to nodes, and each row costs
// one lookup. The table answers only where its lookup is certain to agree with the matcher's value equality;
// where the engine's equality reaches across kinds in ways a hash key cannot (texts that spell dates or
// one-element lists, nodes against node references), the row goes to the matcher instead.
namespace tessel::graph::languages::cypher::pattern {

// Fewer incoming rows than this are cheaper to match one by one than to read the label into a table.
inline constexpr std::size_t kIndexedJoinMinRows = 64;

struct IndexedJoinTable {
  std::string variable;
  std::string label;
  // The inline property, and the row-dependent condition that sets it (`EqualsVar` or `EqualsNodeProp`).
  std::string property;
  const PropertyMatcher* condition = nullptr;
  // Normalised stored value -> the label's nodes holding it, ascending (the matcher's candidate order).
  hashing::FlatHashMap<datatypes::Value, std::vector<NodeIndex>, datatypes::ValueHashFx> nodes_by_value;
  bool has_strings = false;
  bool has_list_like_strings = false;
  // One bit per temporal instant kind stored (date, timestamp, zoned date-time).
  std::uint8_t temporal_kinds = 0;
};

// The nodes the table gives a row: the row must go to the matcher, no node, or these nodes.
struct IndexedJoinFallBack {};
using IndexedJoinAnswer = std::variant<IndexedJoinFallBack, std::span<const NodeIndex>>;

// The key a stored or probed value is filed under: a number that is a whole integer as that Int64 (so 3,
// 3.0 and a unique id 3 share a key, as the engine's equality makes them equal), any other value itself.
datatypes::Value indexed_join_key(const datatypes::Value& value);

// The table for one pattern of a MATCH run over `incoming_rows` rows; none when the pattern is not of the
// joinable shape, an index of the label answers the property already, the label is empty, a stored value is
// a list or a map, or the table's estimated bytes pass `max_bytes` (the statement's bound on what it
// materialises: the matcher then answers every row, as it would without the table). The table borrows
// `pattern` and must not outlive it.
std::optional<IndexedJoinTable> build_indexed_join_table(const dir_graph::DirGraph& graph, const Pattern& pattern,
                                                         std::size_t incoming_rows, std::uint64_t max_bytes);

// The nodes for the matcher's row (`m.row`), evaluated as the matcher evaluates the condition; an evaluation
// error is the matcher's error too. The span borrows the table.
Outcome<IndexedJoinAnswer> indexed_join_candidates(const IndexedJoinTable& table, const PatternMatcher& m);

}  // namespace tessel::graph::languages::cypher::pattern
