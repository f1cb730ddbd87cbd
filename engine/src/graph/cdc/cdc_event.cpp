/*
 * Names operations and element kinds, and turns the before and after images of a change into map
 * values, with the caller's fallback standing in for an absent image.
 */
#include "graph/cdc/cdc_event.hpp"

namespace tessel::graph::cdc {

using datatypes::PropMap;
using datatypes::Value;

namespace {

Value properties_value(const CdcProperties& properties) {
  // Property names arrive in whatever order the image holds them, hence `from_entries` and not the
  // variant for sorted input.
  PropMap::Entries entries(properties.begin(), properties.end());
  return Value::map(PropMap::from_entries(std::move(entries)));
}

}  // namespace

std::string_view cdc_operation_name(CdcOperation operation) noexcept {
  switch (operation) {
    case CdcOperation::Create: return "create";
    case CdcOperation::Update: return "update";
    case CdcOperation::Delete: return "delete";
  }
  // Reached only by a value outside the enumerators, which a cast could produce.
  return "create";
}

std::string_view CdcEvent::element_type() const noexcept { return node() != nullptr ? "node" : "relationship"; }

Value cdc_node_image_value(const std::optional<CdcNodeImage>& image, Value fallback) {
  if (!image) return fallback;
  Value::List labels;
  labels.reserve(image->labels.size());
  for (const std::string& label : image->labels) labels.push_back(Value::string(label));
  // `from_sorted_entries` relies on ascending keys: labels, properties, title. A new key has to be
  // added at its sorted place.
  PropMap::Entries entries;
  entries.emplace_back("labels", Value::list(std::move(labels)));
  entries.emplace_back("properties", properties_value(image->properties));
  entries.emplace_back("title", image->title);
  return Value::map(PropMap::from_sorted_entries(std::move(entries)));
}

Value cdc_relationship_image_value(const std::optional<CdcRelationshipImage>& image, Value fallback) {
  if (!image) return fallback;
  PropMap::Entries entries;
  entries.emplace_back("properties", properties_value(image->properties));
  return Value::map(PropMap::from_sorted_entries(std::move(entries)));
}

}  // namespace tessel::graph::cdc
