#include "graph/languages/cypher/pattern/node_property_match.hpp"

#include "datatypes/single_list_text.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/languages/cypher/pattern/condition_match.hpp"
#include "graph/storage/column_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// Names that read the node's own fields or stand for something other than the stored property.
bool reserved_name(std::string_view name) noexcept {
  return name == "id" || name == "name" || name == "type" || name == "title" || name == "label" ||
         name == "node_type";
}

// The text of an Equals condition that may be compared as plain bytes; null otherwise.
const std::string* plain_text_equality(const ElementCondition& condition) {
  const auto* eq = std::get_if<condition::Equals>(&condition.v);
  if (eq == nullptr || !eq->value.is(ValueKind::String) || text_looks_like_date(eq->value.as_string())) return nullptr;
  return &eq->value.as_string();
}

}  // namespace

bool node_property_matches(const dir_graph::DirGraph& graph,
                           const storage::NodeProperties& view, std::string_view type_name,
                           const ResolvedPatternProperty& property, bool general_only) {
  const ElementCondition& condition = *property.condition;
  if (!general_only && property.name) {
    // 1. Plain text equality on an ordinary name: the cell or the map entry, compared in place.
    if (const std::string* text = plain_text_equality(condition); text != nullptr && !reserved_name(property.stored_name)) {
      if (view.store != nullptr) return storage::store_cell_matches(*view.store, view.row, property.key, *text).value_or(false);
      const storage::PropertyMap* map = view.record->property_map();
      if (map == nullptr) return false;
      const auto it = map->find(property.key);
      return it != map->end() && it->second.is(ValueKind::String) &&
             datatypes::str_eq_or_single_list(it->second.as_string(), *text);
    }
    // 2. Text predicates read the property's text without copying it.
    if (const ElementCondition* predicate = as_string_predicate(condition)) {
      const auto text = storage::node_text_property_str(view, *property.name, type_name);
      return text.is_text() && string_predicate_matches(*predicate, text.text());
    }
  }
  // 3. Anything else compares the property's value; an absent property reads as Null, which only a null-or
  // condition accepts.
  const Value stored = dir_graph::node_property_by_hash(graph, view, property.stored_name, property.key);
  return property_value_matches(stored, condition);
}

}  // namespace tessel::graph::languages::cypher::pattern
