#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"

// One change of one node or relationship, as the change-data-capture log keeps it and its readers see it.
namespace tessel::graph::cdc {

enum class CdcOperation : std::uint8_t { Create = 0, Update = 1, Delete = 2 };

std::string_view cdc_operation_name(CdcOperation operation) noexcept;

using CdcProperties = std::vector<std::pair<std::string, datatypes::Value>>;

// A node as one side of a change: its secondary labels (its type is the event's `node_type`), its properties
// by name and its title.
struct CdcNodeImage {
  std::vector<std::string> labels;
  CdcProperties properties;
  datatypes::Value title;

  friend bool operator==(const CdcNodeImage&, const CdcNodeImage&) = default;
};

struct CdcRelationshipImage {
  CdcProperties properties;

  friend bool operator==(const CdcRelationshipImage&, const CdcRelationshipImage&) = default;
};

struct CdcNodeChange {
  std::string node_type;
  std::optional<CdcNodeImage> before;
  std::optional<CdcNodeImage> after;
  datatypes::Value node_id;
};

struct CdcRelationshipChange {
  std::string relationship_type;
  std::string src_type;
  std::string tgt_type;
  std::optional<CdcRelationshipImage> before;
  std::optional<CdcRelationshipImage> after;
  datatypes::Value src_id;
  datatypes::Value tgt_id;
};

// Invariants: a create has no `before`, a delete no `after`; `before` is present only when the log's
// enrichment was full while the statement ran.
struct CdcEvent {
  std::variant<CdcNodeChange, CdcRelationshipChange> element;
  CdcOperation operation = CdcOperation::Create;

  const CdcNodeChange* node() const noexcept { return std::get_if<CdcNodeChange>(&element); }
  const CdcRelationshipChange* relationship() const noexcept { return std::get_if<CdcRelationshipChange>(&element); }
  // "node" or "relationship".
  std::string_view element_type() const noexcept;
};

// An event with the sequence number the log gave it.
struct CdcEntry {
  CdcEvent event;
  std::uint64_t seq = 0;
};

// The image as a map value {labels, properties, title} (node) or {properties} (relationship); `fallback` when
// there is none.
datatypes::Value cdc_node_image_value(const std::optional<CdcNodeImage>& image, datatypes::Value fallback);
datatypes::Value cdc_relationship_image_value(const std::optional<CdcRelationshipImage>& image,
                                              datatypes::Value fallback);

}  // namespace tessel::graph::cdc
