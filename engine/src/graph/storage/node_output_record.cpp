/*
 * Builds what a path result carries for a node: just the index when records are deferred,
 * otherwise type name, title text, id and properties copied out of a storage view.
 */
#include "graph/storage/node_output_record.hpp"

#include "datatypes/value_text.hpp"
#include "graph/storage/node_view.hpp"
#include "text/float_text.hpp"

namespace tessel::graph::storage {

using datatypes::Value;
using datatypes::ValueKind;

std::string node_title_text(const Value& title) {
  switch (title.kind()) {
    case ValueKind::String:
      return title.as_string();
    case ValueKind::UniqueId:
      return std::to_string(title.as_unique_id());
    case ValueKind::Int64:
      return std::to_string(title.as_int64());
    case ValueKind::Float64:
      return text::shortest_float(title.as_float64());
    // Null lands here too, so a node without a title shows Null's debug form, not an empty string.
    default:
      return datatypes::value_debug(title);
  }
}

PathNodeRecord node_output_record(const GraphBackend& backend, const StringInterner& interner, bool defer_node_records,
                                  NodeIndex node) {
  // Returns before any storage read, so a deferred index is not checked for existence.
  if (defer_node_records) return DeferredNodeRecord{node};
  auto view = storage_node_view(backend, node);
  // The placeholder keeps the requested index, with a Null id and no properties.
  if (!view) return FullNodeRecord{"Unknown", "Unknown", Value::null(), {}, node};
  const PropertyRead title = node_view_title(*view);
  return FullNodeRecord{std::string(interner.resolve(view->record->node_type)),
                        node_title_text(title.present() ? *title.get() : Value::null()),
                        std::move(node_view_id(*view)).into_owned().value_or(Value::null()),
                        node_properties_to_map(*view, interner), node};
}

}  // namespace tessel::graph::storage
